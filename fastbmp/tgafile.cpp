#include "fastbmp/tgafile.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/bytereader.h"
#include "platform/ioerror.h"

namespace {

constexpr uint8_t kRightToLeft = 0x10;
constexpr uint8_t kTopFirst = 0x20;

[[noreturn]] void Unsupported(const std::string& what) { throw QorError("Unsupported TGA format (" + what + ")"); }
[[noreturn]] void Damaged(const std::string& what) { throw QorError("Damaged TGA file (" + what + ")"); }

TgaHeader ReadHeader(ByteReader& in)
{
    TgaHeader h;
    h.idLength = in.U8();
    h.colorMapType = in.U8();
    h.imageType = in.U8();
    h.colorMapFirst = in.U16();
    h.colorMapLength = in.U16();
    h.colorMapEntrySize = in.U8();
    h.xOrigin = in.U16();
    h.yOrigin = in.U16();
    h.width = in.U16();
    h.height = in.U16();
    h.bitsPerPixel = in.U8();
    h.descriptor = in.U8();
    return h;
}

bool KnownImageType(uint8_t type)
{
    switch (type) {
    case 1: case 2: case 3: case 9: case 10: case 11:
        return true;
    default:
        return false;
    }
}

enum class TgaKind { ColorMapped, TrueColor, Grey };

// The picture's pixel size in the file and in the result.
struct TgaLayout {
    TgaKind kind = TgaKind::TrueColor;
    bool rle = false;
    int fileBytes = 0;    // bytes of one pixel in the file
    int outBytes = 0;     // bytes of one pixel in the result (3 or 4)
    int mapBytes = 0;     // bytes of one colour-map entry in the file
};

// Raises the reason when the combination of type and depths is not one we read.
TgaLayout LayoutOf(const TgaHeader& h)
{
    TgaLayout out;
    switch (h.imageType) {
    case 1: case 9: out.kind = TgaKind::ColorMapped; break;
    case 2: case 10: out.kind = TgaKind::TrueColor; break;
    case 3: case 11: out.kind = TgaKind::Grey; break;
    case 0: Damaged("image type 0 holds no picture");
    default: Unsupported("image type " + std::to_string(h.imageType));
    }
    out.rle = h.imageType >= 9;
    if (h.colorMapType > 1)
        Damaged("colour map type " + std::to_string(h.colorMapType));
    if (h.colorMapType == 1) {
        // A map is skipped for the other types, so only its length must be sane.
        if (h.colorMapEntrySize == 0 || h.colorMapEntrySize > 32)
            Damaged("colour map entries of " + std::to_string(h.colorMapEntrySize) + " bits");
        out.mapBytes = (h.colorMapEntrySize + 7) / 8;
    }
    const std::string depth = std::to_string(h.bitsPerPixel) + " bits per pixel";
    switch (out.kind) {
    case TgaKind::ColorMapped:
        if (h.colorMapType != 1)
            Damaged("a colour-mapped picture without a colour map");
        if (h.bitsPerPixel != 8)
            Unsupported("colour-mapped, " + depth);
        if (h.colorMapEntrySize != 24 && h.colorMapEntrySize != 32)
            Unsupported("colour map of " + std::to_string(h.colorMapEntrySize) + "-bit entries");
        out.fileBytes = 1;
        out.outBytes = h.colorMapEntrySize / 8;
        break;
    case TgaKind::TrueColor:
        if (h.bitsPerPixel != 24 && h.bitsPerPixel != 32)
            Unsupported("true colour, " + depth);
        out.fileBytes = out.outBytes = h.bitsPerPixel / 8;
        break;
    case TgaKind::Grey:
        if (h.bitsPerPixel != 8)
            Unsupported("grey, " + depth);
        out.fileBytes = 1;
        out.outBytes = 3;
        break;
    }
    return out;
}

// Pixels as stored in the file (before colour-map lookup), in file order.
// The run-length form may let a packet run over a row end; a packet that runs
// past the last pixel is cut there.
std::vector<uint8_t> ReadStoredPixels(ByteReader& in, const TgaLayout& layout, uint64_t count)
{
    const uint64_t bpp = static_cast<uint64_t>(layout.fileBytes);
    if (!layout.rle) {
        auto bytes = in.Bytes(count * bpp);
        return RaiseOutOfMemoryFrom([&] { return std::vector<uint8_t>(bytes.begin(), bytes.end()); });
    }
    // A packet gives at most 128 pixels from one packet byte and one pixel, so
    // a file with fewer bytes left than that cannot hold the picture: refused
    // before the buffer is made.
    if (in.Remaining() < (count + 127) / 128 * (1 + bpp))
        RaiseReadBeyondEnd();
    std::vector<uint8_t> out = AllocateOrRaise<uint8_t>(count * bpp);
    uint64_t done = 0;
    while (done < count) {
        const uint8_t packet = in.U8();
        const uint64_t run = std::min<uint64_t>((packet & 0x7f) + 1u, count - done);
        uint8_t* dst = out.data() + done * bpp;
        if (packet & 0x80) {
            auto value = in.Bytes(bpp);
            for (uint64_t i = 0; i < run; ++i)
                std::memcpy(dst + i * bpp, value.data(), static_cast<size_t>(bpp));
        } else {
            in.Read(dst, run * bpp);
        }
        done += run;
    }
    return out;
}

} // namespace

TgaHeader ReadTgaHeader(std::span<const uint8_t> file)
{
    ByteReader in(file);
    return ReadHeader(in);
}

bool LooksLikeTga(std::span<const uint8_t> file)
{
    if (file.size() < kTgaHeaderSize)
        return false;
    const TgaHeader h = ReadTgaHeader(file);
    if (!KnownImageType(h.imageType) || h.colorMapType > 1 || h.width == 0 || h.height == 0)
        return false;
    if ((h.imageType == 1 || h.imageType == 9) && h.colorMapType != 1)
        return false;
    if (h.colorMapType == 1 && (h.colorMapEntrySize == 0 || h.colorMapEntrySize > 32))
        return false;
    switch (h.bitsPerPixel) {
    case 8: case 15: case 16: case 24: case 32:
        return true;
    default:
        return false;
    }
}

TgaPicture DecodeTga(std::span<const uint8_t> file)
{
    ByteReader in(file);
    const TgaHeader h = ReadHeader(in);
    const TgaLayout layout = LayoutOf(h);
    if (h.width == 0 || h.height == 0)
        Damaged(std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels");
    const uint64_t pixelCount = uint64_t(h.width) * h.height;
    if (pixelCount > kMostTgaPixels)
        throw QorError("Picture too large (" + std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels)");

    const uint64_t mapSize = h.colorMapType == 1 ? uint64_t(h.colorMapLength) * uint64_t(layout.mapBytes) : 0;
    // What the file needs at least: every byte for an uncompressed picture,
    // one packet byte and one pixel for a run-length one (checked while decoding).
    const uint64_t pixelBytes = layout.rle ? 0 : pixelCount * uint64_t(layout.fileBytes);
    if (uint64_t(file.size()) < kTgaHeaderSize + h.idLength + mapSize + pixelBytes)
        RaiseReadBeyondEnd();

    in.Skip(h.idLength);
    std::span<const uint8_t> colorMap = in.Bytes(mapSize);
    std::vector<uint8_t> stored = ReadStoredPixels(in, layout, pixelCount);

    TgaPicture pic;
    pic.width = h.width;
    pic.height = h.height;
    pic.bitsPerPixel = layout.outBytes * 8;
    pic.topFirst = (h.descriptor & kTopFirst) != 0;
    const size_t outBytes = static_cast<size_t>(layout.outBytes);
    switch (layout.kind) {
    case TgaKind::TrueColor:
        pic.pixels = std::move(stored);
        break;
    case TgaKind::Grey:
        pic.pixels = AllocateOrRaise<uint8_t>(pixelCount * 3);
        for (size_t i = 0; i < stored.size(); ++i)
            std::memset(&pic.pixels[i * 3], stored[i], 3);
        break;
    case TgaKind::ColorMapped: {
        pic.pixels = AllocateOrRaise<uint8_t>(pixelCount * outBytes);
        const size_t mapStride = static_cast<size_t>(layout.mapBytes);
        for (size_t i = 0; i < stored.size(); ++i) {
            // Indexes count from the map's first entry; one outside the map
            // means the file is damaged.
            if (stored[i] < h.colorMapFirst || stored[i] - h.colorMapFirst >= h.colorMapLength)
                Damaged("colour index " + std::to_string(stored[i]) + " outside the colour map");
            const size_t entry = static_cast<size_t>(stored[i] - h.colorMapFirst);
            std::memcpy(&pic.pixels[i * outBytes], colorMap.data() + entry * mapStride, outBytes);
        }
        break;
    }
    }

    // Rows run right to left: mirror each row so that column 0 is the left edge.
    if (h.descriptor & kRightToLeft) {
        const size_t rowBytes = size_t(h.width) * outBytes;
        for (size_t y = 0; y < h.height; ++y) {
            uint8_t* row = pic.pixels.data() + y * rowBytes;
            for (size_t a = 0, b = h.width - 1u; a < b; ++a, --b)
                std::swap_ranges(row + a * outBytes, row + (a + 1) * outBytes, row + b * outBytes);
        }
    }
    return pic;
}

void TgaToTopFirstRgb(const TgaPicture& tga, uint8_t* out)
{
    const size_t bytes = static_cast<size_t>(tga.bitsPerPixel / 8);
    const size_t rowBytes = static_cast<size_t>(tga.width) * bytes;
    for (int y = 0; y < tga.height; ++y) {
        const int srcRow = tga.topFirst ? y : tga.height - 1 - y;
        const uint8_t* src = tga.pixels.data() + static_cast<size_t>(srcRow) * rowBytes;
        uint8_t* dst = out + static_cast<size_t>(y) * rowBytes;
        for (size_t x = 0; x < rowBytes; x += bytes) {
            dst[x] = src[x + 2];
            dst[x + 1] = src[x + 1];
            dst[x + 2] = src[x];
            if (bytes == 4)
                dst[x + 3] = src[x + 3];
        }
    }
}
