// TFastBMP: any uncompressed BMP read into 24-bit rows, top row first.
//
// Read: 1, 4 and 8 bits per pixel through the colour table; 16 and 32 bits as
// 5-5-5 / 8-8-8-x or through the bit masks of a BI_BITFIELDS file; 24 bits as
// they are. Rows stored bottom-up (positive height) or top-down (negative).
// Info headers of 12 bytes (the old core layout) and of 40 bytes or more.
// Everything is checked against the file's length before it is read or
// allocated; a file we cannot read raises a QorError and the picture keeps
// what it had.
#include "fastbmp/fastbmp.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/bytereader.h"
#include "platform/fileio.h"
#include "platform/ioerror.h"

namespace {

constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;

const char* const kNotBmp = "Not a BMP file";
const char* const kCompressed = "Compressed BMP files are not supported";
const char* const kUnsupported = "Unsupported BMP format";

[[noreturn]] void Fail(const char* text) { throw QorError(text); }

struct BmpFileHeader {
    uint16_t type = 0;
    uint32_t size = 0;
    uint32_t offBits = 0;
};

struct BmpInfoHeader {
    uint32_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t compression = kBiRgb;
    uint32_t clrUsed = 0;
    std::array<uint32_t, 3> masks{};  // red, green, blue (bit fields only)
};

BmpFileHeader ReadFileHeader(ByteReader& r)
{
    if (r.Size() < 2)
        Fail(kNotBmp);
    BmpFileHeader h;
    h.type = r.U16();
    if (h.type != 0x4D42)  // "BM"
        Fail(kNotBmp);
    h.size = r.U32();
    r.Skip(4);
    h.offBits = r.U32();
    return h;
}

BmpInfoHeader ReadInfoHeader(ByteReader& r)
{
    BmpInfoHeader h;
    const uint64_t start = r.Pos();
    h.size = r.U32();
    if (h.size == kCoreHeaderSize) {
        h.width = r.U16();
        h.height = r.U16();
        h.planes = r.U16();
        h.bitCount = r.U16();
        return h;
    }
    if (h.size < kInfoHeaderSize)
        Fail(kUnsupported);
    h.width = r.I32();
    h.height = r.I32();
    h.planes = r.U16();
    h.bitCount = r.U16();
    h.compression = r.U32();
    r.Skip(12);  // image size, resolution
    h.clrUsed = r.U32();
    r.Skip(4);   // important colours
    if (h.compression == kBiBitfields || h.compression == kBiAlphaBitfields) {
        // Masks follow a 40-byte header, or sit inside a longer one at the same place.
        h.masks[0] = r.U32();
        h.masks[1] = r.U32();
        h.masks[2] = r.U32();
    }
    if (r.Pos() < start + h.size)
        r.Seek(start + h.size);
    return h;
}

// One colour channel described by a bit mask, scaled to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    explicit Channel(uint32_t m) : mask(m)
    {
        if (m) {
            shift = std::countr_zero(m);
            bits = std::popcount(m >> shift);
        }
    }
    uint8_t Of(uint32_t pixel) const
    {
        if (!mask)
            return 0;
        uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8)
            return static_cast<uint8_t>(v >> (bits - 8));
        // Repeat the bits to fill 8, so a full channel reads 255.
        uint32_t out = 0;
        for (int filled = 0; filled < 8; filled += bits)
            out = (out << bits) | v;
        return static_cast<uint8_t>(out >> (((8 + bits - 1) / bits) * bits - 8));
    }
};

struct Decoded {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bits;
};

Decoded Decode(const std::vector<uint8_t>& file)
{
    ByteReader r(file);
    const BmpFileHeader fh = ReadFileHeader(r);
    const BmpInfoHeader ih = ReadInfoHeader(r);

    const int bpp = ih.bitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        Fail(kUnsupported);
    const bool bitfields = ih.compression == kBiBitfields || ih.compression == kBiAlphaBitfields;
    if (ih.compression != kBiRgb && !(bitfields && (bpp == 16 || bpp == 32)))
        Fail(kCompressed);
    if (ih.width <= 0 || ih.height == 0)
        Fail(kUnsupported);

    const int64_t width = ih.width;
    const bool topDown = ih.height < 0;
    const int64_t height = topDown ? -int64_t(ih.height) : int64_t(ih.height);
    if (height > INT32_MAX)
        Fail(kUnsupported);

    // The colour table sits right after the info header (and the masks of a
    // 40-byte bit-field header); its entries are 3 bytes in the core layout.
    std::array<std::array<uint8_t, 3>, 256> table{};
    if (bpp <= 8) {
        const uint32_t entryBytes = ih.size == kCoreHeaderSize ? 3 : 4;
        const uint32_t maxEntries = 1u << bpp;
        uint32_t entries = (ih.clrUsed == 0 || ih.clrUsed > maxEntries) ? maxEntries : ih.clrUsed;
        // A table that the pixel data starts inside is read only up to the
        // pixels; the indexes it lacks are black.
        const uint64_t tableStart = r.Pos();
        if (fh.offBits >= tableStart)
            entries = static_cast<uint32_t>(std::min<uint64_t>(entries, (fh.offBits - tableStart) / entryBytes));
        for (uint32_t i = 0; i < entries; ++i) {
            auto e = r.Bytes(entryBytes);
            table[i] = {e[0], e[1], e[2]};
        }
    }

    const uint64_t stride = ((uint64_t(width) * uint64_t(bpp) + 31) / 32) * 4;
    const uint64_t dataBytes = stride * uint64_t(height);
    if (fh.offBits > file.size() || dataBytes > file.size() - fh.offBits)
        RaiseReadBeyondEnd();

    Decoded out;
    out.width = static_cast<int32_t>(width);
    out.height = static_cast<int32_t>(height);
    out.bits.resize(static_cast<size_t>(uint64_t(width) * uint64_t(height) * 3));

    uint32_t rm = 0x7C00, gm = 0x03E0, bmask = 0x001F;  // 16-bit default: 5-5-5
    if (bpp == 32) {
        rm = 0x00FF0000;
        gm = 0x0000FF00;
        bmask = 0x000000FF;
    }
    if (bitfields) {
        rm = ih.masks[0];
        gm = ih.masks[1];
        bmask = ih.masks[2];
    }
    const Channel red(rm), green(gm), blue(bmask);

    const size_t w = static_cast<size_t>(width);
    for (int64_t y = 0; y < height; ++y) {
        const int64_t fileRow = topDown ? y : height - 1 - y;
        const uint8_t* src = file.data() + fh.offBits + static_cast<size_t>(uint64_t(fileRow) * stride);
        uint8_t* dst = out.bits.data() + static_cast<size_t>(y) * w * 3;
        for (size_t x = 0; x < w; ++x, dst += 3) {
            switch (bpp) {
            case 1:
            case 4:
            case 8: {
                const size_t bit = x * size_t(bpp);
                const unsigned index = (src[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                std::memcpy(dst, table[index].data(), 3);
                break;
            }
            case 24:
                std::memcpy(dst, src + x * 3, 3);
                break;
            case 16:
            case 32: {
                const uint8_t* p = src + x * size_t(bpp / 8);
                const uint32_t v = bpp == 16 ? uint32_t(p[0]) | uint32_t(p[1]) << 8 : GetU32(p);
                dst[0] = blue.Of(v);
                dst[1] = green.Of(v);
                dst[2] = red.Of(v);
                break;
            }
            }
        }
    }
    return out;
}

} // namespace

void TFastBMP::LoadFromBytes(const std::vector<uint8_t>& file)
{
    Decoded d = Decode(file);
    Width = d.width;
    Height = d.height;
    Bits = std::move(d.bits);
}

void TFastBMP::LoadFromFile(const std::string& fileName)
{
    LoadFromBytes(ReadFileBytes(fileName));
}
