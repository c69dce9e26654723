// BMP reading and writing of TFast256.
//
// Reading takes uncompressed files of 1, 4, 8, 16, 24 and 32 bits per pixel
// with an info header of 40 bytes or more, stored either way up. Pictures of
// up to 8 bits keep their palette indexes and colour table; deeper ones are
// decoded to 24-bit colour and reduced to a palette (colorcube.h). Anything
// else raises a QorError and leaves the picture as it was.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>

#include "fastbmp/colorcube.h"
#include "fastbmp/fast256.h"
#include "platform/bytereader.h"
#include "platform/fileio.h"
#include "platform/ioerror.h"

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kSavedTableSize = 256 * 4;
constexpr uint32_t kSavedDataOffset = kFileHeaderSize + kInfoHeaderSize + kSavedTableSize;  // 1078

enum Compression : uint32_t {
    kBiRgb = 0,
    kBiRle8 = 1,
    kBiRle4 = 2,
    kBiBitfields = 3,
    kBiJpeg = 4,
    kBiPng = 5,
    kBiAlphaBitfields = 6,
};

const char* const kNotBmp = "Not a BMP file";
const char* const kCompressed = "Compressed BMP files are not supported";
const char* const kUnsupported = "Unsupported BMP format";
const char* const kDamaged = "Damaged BMP file";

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
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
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
    r.Skip(4);  // reserved
    h.offBits = r.U32();
    return h;
}

BmpInfoHeader ReadInfoHeader(ByteReader& r)
{
    BmpInfoHeader h;
    h.size = r.U32();
    // The 12-byte header of the oldest files has 16-bit sizes and 3-byte
    // colour entries; we do not read it.
    if (h.size < kInfoHeaderSize)
        Fail(kUnsupported);
    h.width = r.I32();
    h.height = r.I32();
    h.planes = r.U16();
    h.bitCount = r.U16();
    h.compression = r.U32();
    h.sizeImage = r.U32();
    h.xPelsPerMeter = r.I32();
    h.yPelsPerMeter = r.I32();
    h.clrUsed = r.U32();
    h.clrImportant = r.U32();
    return h;
}

// Where the rows are and how they are laid out.
struct PixelLayout {
    int32_t width = 0;
    int32_t height = 0;       // always positive
    bool topDown = false;     // rows stored top row first
    uint64_t rowSize = 0;     // bytes per stored row, padded to 4
    uint64_t offset = 0;      // first stored row

    // The stored row that holds picture row y (0 = top).
    std::span<const uint8_t> Row(std::span<const uint8_t> file, int32_t y, uint64_t bytes) const
    {
        uint64_t stored = topDown ? static_cast<uint64_t>(y) : static_cast<uint64_t>(height - 1 - y);
        return file.subspan(static_cast<size_t>(offset + stored * rowSize), static_cast<size_t>(bytes));
    }
};

PixelLayout CheckPixelLayout(std::span<const uint8_t> file, const BmpFileHeader& fh, const BmpInfoHeader& ih)
{
    if (ih.width <= 0 || ih.height == 0 || ih.height == INT32_MIN)
        Fail(kDamaged);
    PixelLayout p;
    p.width = ih.width;
    p.topDown = ih.height < 0;
    p.height = p.topDown ? -ih.height : ih.height;
    const uint64_t rowBits = static_cast<uint64_t>(p.width) * ih.bitCount;
    p.rowSize = (rowBits + 31) / 32 * 4;
    p.offset = fh.offBits;
    if (p.offset < kFileHeaderSize + ih.size)
        Fail(kDamaged);
    // Every row complete; the last stored row may miss its padding.
    const uint64_t need = p.rowSize * static_cast<uint64_t>(p.height - 1) + (rowBits + 7) / 8;
    if (p.offset > file.size() || need > file.size() - p.offset)
        RaiseReadBeyondEnd();
    return p;
}

// Pictures of 1, 4 and 8 bits: palette indexes and the colour table.
void ReadIndexed(std::span<const uint8_t> file, const BmpInfoHeader& ih, const PixelLayout& lay, TFast256& pic)
{
    const int bpp = ih.bitCount;
    uint32_t entries = ih.clrUsed == 0 ? (1u << bpp) : ih.clrUsed;
    if (entries > 256)
        entries = 256;
    ByteReader table(file, kFileHeaderSize + static_cast<uint64_t>(ih.size));
    auto bytes = table.Bytes(static_cast<uint64_t>(entries) * 4);
    for (uint32_t i = 0; i < entries; ++i)
        pic.Palette[i] = BgrQuad{bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2], bytes[4 * i + 3]};

    pic.SetSize(lay.width, lay.height);
    const uint64_t used = (static_cast<uint64_t>(lay.width) * static_cast<uint64_t>(bpp) + 7) / 8;
    const int perByte = 8 / bpp;
    const unsigned mask = (1u << bpp) - 1;
    for (int32_t y = 0; y < lay.height; ++y) {
        auto src = lay.Row(file, y, used);
        uint8_t* dst = pic.Row(y);
        if (bpp == 8) {
            std::copy(src.begin(), src.end(), dst);
            continue;
        }
        // Leftmost pixel in the high bits.
        for (int32_t x = 0; x < lay.width; ++x) {
            const auto ux = static_cast<size_t>(x);
            const int shift = 8 - bpp * (static_cast<int>(ux % static_cast<size_t>(perByte)) + 1);
            dst[ux] = static_cast<uint8_t>((src[ux / static_cast<size_t>(perByte)] >> shift) & mask);
        }
    }
}

// One channel of a bit-field pixel, widened or narrowed to 8 bits. A field
// of n < 8 bits is shifted up (v << (8 - n)), as the toolkit's own decoder
// does; a wider one keeps its top 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    explicit Channel(uint32_t m) : mask(m)
    {
        if (m == 0)
            return;
        shift = std::countr_zero(m);
        bits = std::bit_width(m >> shift);
    }

    uint8_t operator()(uint32_t v) const
    {
        if (bits == 0)
            return 0;
        uint32_t c = (v & mask) >> shift;
        return static_cast<uint8_t>(bits >= 8 ? c >> (bits - 8) : c << (8 - bits));
    }
};

// Pictures of 16, 24 and 32 bits, decoded to blue-green-red rows, top first.
std::vector<uint8_t> DecodeTrueColour(std::span<const uint8_t> file, const BmpInfoHeader& ih, const PixelLayout& lay)
{
    const int bpp = ih.bitCount;
    uint32_t masks[3] = {0, 0, 0};
    if (ih.compression == kBiBitfields || ih.compression == kBiAlphaBitfields) {
        // Red, green and blue masks directly after the first 40 bytes of the
        // info header: inside the longer headers, after the short one.
        ByteReader r(file, kFileHeaderSize + kInfoHeaderSize);
        for (auto& m : masks)
            m = r.U32();
    } else if (bpp == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else {
        masks[0] = 0xFF0000;
        masks[1] = 0x00FF00;
        masks[2] = 0x0000FF;
    }
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]);

    const uint64_t total = static_cast<uint64_t>(lay.width) * static_cast<uint64_t>(lay.height) * 3;
    std::vector<uint8_t> bgr;
    try {
        bgr.resize(static_cast<size_t>(total));
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
    const uint64_t used = static_cast<uint64_t>(lay.width) * static_cast<uint64_t>(bpp / 8);
    for (int32_t y = 0; y < lay.height; ++y) {
        auto src = lay.Row(file, y, used);
        uint8_t* dst = bgr.data() + static_cast<size_t>(y) * static_cast<size_t>(lay.width) * 3;
        const size_t w = static_cast<size_t>(lay.width);
        if (bpp == 24) {
            std::copy(src.begin(), src.end(), dst);
        } else if (bpp == 16) {
            for (size_t x = 0; x < w; ++x) {
                uint32_t v = uint32_t(src[2 * x]) | uint32_t(src[2 * x + 1]) << 8;
                dst[3 * x] = blue(v);
                dst[3 * x + 1] = green(v);
                dst[3 * x + 2] = red(v);
            }
        } else {
            for (size_t x = 0; x < w; ++x) {
                uint32_t v = GetU32(src.data() + 4 * x);
                dst[3 * x] = blue(v);
                dst[3 * x + 1] = green(v);
                dst[3 * x + 2] = red(v);
            }
        }
    }
    return bgr;
}

void CheckFormat(const BmpInfoHeader& ih)
{
    switch (ih.compression) {
    case kBiRgb:
        break;
    case kBiBitfields:
    case kBiAlphaBitfields:
        if (ih.bitCount != 16 && ih.bitCount != 32)
            Fail(kDamaged);
        break;
    case kBiRle8:
    case kBiRle4:
    case kBiJpeg:
    case kBiPng:
        Fail(kCompressed);
    default:
        Fail(kUnsupported);
    }
    switch (ih.bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        Fail(kUnsupported);
    }
}

} // namespace

void TFast256::LoadBmp(const std::string& fileName)
{
    LoadBmpBytes(ReadFileBytes(fileName));
}

void TFast256::LoadBmpBytes(const std::vector<uint8_t>& file)
{
    std::span<const uint8_t> bytes(file);
    ByteReader r(bytes);
    const BmpFileHeader fh = ReadFileHeader(r);
    const BmpInfoHeader ih = ReadInfoHeader(r);
    CheckFormat(ih);
    const PixelLayout lay = CheckPixelLayout(bytes, fh, ih);

    // Decoded into a picture of its own, so a failure leaves this one as it was.
    TFast256 loaded;
    loaded.Palette = Palette;
    if (ih.bitCount <= 8) {
        ReadIndexed(bytes, ih, lay, loaded);
    } else {
        std::vector<uint8_t> bgr = DecodeTrueColour(bytes, ih, lay);
        std::vector<uint8_t> indexes;
        ReduceToPalette(bgr, loaded.Palette, indexes);
        loaded.Width = lay.width;
        loaded.Height = lay.height;
        loaded.Pixels = std::move(indexes);
    }
    *this = std::move(loaded);
}

std::vector<uint8_t> TFast256::BmpBytes() const
{
    const bool empty = Empty();
    const uint32_t width = empty ? 0 : static_cast<uint32_t>(Width);
    const uint32_t height = empty ? 0 : static_cast<uint32_t>(Height);
    if (Pixels.size() < static_cast<uint64_t>(width) * height)
        RaiseReadBeyondEnd();  // a size that its pixels do not fill
    const uint64_t rowSize = (static_cast<uint64_t>(width) + 3) / 4 * 4;
    const uint64_t fileSize = kSavedDataOffset + rowSize * height;

    std::vector<uint8_t> out;
    try {
        out.assign(static_cast<size_t>(fileSize), 0);
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
    uint8_t* p = out.data();
    p[0] = 'B';
    p[1] = 'M';
    PutU32(p + 2, static_cast<uint32_t>(fileSize));
    PutU32(p + 10, kSavedDataOffset);
    PutU32(p + 14, kInfoHeaderSize);
    PutU32(p + 18, width);
    PutU32(p + 22, height);
    PutU16(p + 26, 1);
    PutU16(p + 28, 8);
    // Compression, image size, resolutions and colour counts stay 0.
    for (size_t i = 0; i < 256; ++i) {
        uint8_t* e = p + kFileHeaderSize + kInfoHeaderSize + 4 * i;
        e[0] = Palette[i].b;
        e[1] = Palette[i].g;
        e[2] = Palette[i].r;
        e[3] = Palette[i].reserved;
    }
    // Bottom row first; the padding after each row stays zero.
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* src = Row(static_cast<int32_t>(height - 1 - y));
        std::copy(src, src + width, p + kSavedDataOffset + y * rowSize);
    }
    return out;
}

void TFast256::SaveBmp(const std::string& fileName) const
{
    WriteFileAtomic(fileName, BmpBytes());
}
