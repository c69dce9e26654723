// TGA reading for the texture loaders. Plain byte work, no GL: the decoder is
// tested and fuzzed on its own.
//
// Accepted: image types 1 (colour-mapped), 2 (true colour) and 3 (grey) and
// their run-length-encoded forms 9, 10 and 11; true colour of 24 or 32 bits,
// 8-bit indexes into a colour map of 24- or 32-bit entries, 8-bit grey
// (expanded to 24 bits). Sides must be powers of two from 2 to 512.
#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/bytereader.h"
#include "platform/fileio.h"
#include "platform/tempdir.h"
#include "meshscope/gamedata/qorwals.h"
#include "meshscope/gamedata/textures.h"

namespace {

struct TgaHeader {
    uint8_t idLength = 0;
    uint8_t colorMapType = 0;
    uint8_t imageType = 0;
    uint16_t colorMapFirst = 0;
    uint16_t colorMapLength = 0;
    uint8_t colorMapEntrySize = 0;
    uint16_t xOrigin = 0;
    uint16_t yOrigin = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t bitsPerPixel = 0;
    uint8_t descriptor = 0;
};

constexpr uint64_t kTgaHeaderSize = 18;
constexpr uint8_t kRightToLeft = 0x10;
constexpr uint8_t kTopFirst = 0x20;

// The largest file a picture we accept can need: header, the longest ID
// field, the longest colour map (65535 entries of 4 bytes) and 512 x 512
// pixels of 4 bytes, each behind its own run-length packet byte.
constexpr uint64_t kLargestUsefulTga = kTgaHeaderSize + 255 + 65535ull * 4 + 512ull * 512 * 5;

TgaHeader ReadTgaHeader(ByteReader& in)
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

enum class TgaKind { ColorMapped, TrueColor, Grey };

// The picture's pixel size in the file and in the result; false when the
// combination of type and depths is not one we read.
struct TgaLayout {
    TgaKind kind = TgaKind::TrueColor;
    bool rle = false;
    int fileBytes = 0;    // bytes of one pixel in the file
    int outBytes = 0;     // bytes of one pixel in the result (3 or 4)
    int mapBytes = 0;     // bytes of one colour-map entry in the file
};

bool LayoutOf(const TgaHeader& h, TgaLayout& out)
{
    switch (h.imageType) {
    case 1: case 9: out.kind = TgaKind::ColorMapped; break;
    case 2: case 10: out.kind = TgaKind::TrueColor; break;
    case 3: case 11: out.kind = TgaKind::Grey; break;
    default: return false;
    }
    out.rle = h.imageType >= 9;
    if (h.colorMapType > 1)
        return false;
    if (h.colorMapType == 1) {
        // A map is skipped for the other types, so only its length must be sane.
        if (h.colorMapEntrySize == 0 || h.colorMapEntrySize > 32)
            return false;
        out.mapBytes = (h.colorMapEntrySize + 7) / 8;
    }
    switch (out.kind) {
    case TgaKind::ColorMapped:
        if (h.colorMapType != 1 || h.bitsPerPixel != 8)
            return false;
        if (h.colorMapEntrySize != 24 && h.colorMapEntrySize != 32)
            return false;
        out.fileBytes = 1;
        out.outBytes = h.colorMapEntrySize / 8;
        break;
    case TgaKind::TrueColor:
        if (h.bitsPerPixel != 24 && h.bitsPerPixel != 32)
            return false;
        out.fileBytes = out.outBytes = h.bitsPerPixel / 8;
        break;
    case TgaKind::Grey:
        if (h.bitsPerPixel != 8)
            return false;
        out.fileBytes = 1;
        out.outBytes = 3;
        break;
    }
    return true;
}

// Pixels as stored in the file (before colour-map lookup), in file order.
// The run-length form may let a packet run over a row end; a packet that runs
// past the last pixel is cut there.
bool ReadStoredPixels(ByteReader& in, const TgaLayout& layout, uint64_t count, std::vector<uint8_t>& out)
{
    const uint64_t bpp = static_cast<uint64_t>(layout.fileBytes);
    if (!layout.rle) {
        if (in.Remaining() < count * bpp)
            return false;
        auto bytes = in.Bytes(count * bpp);
        out.assign(bytes.begin(), bytes.end());
        return true;
    }
    // A packet gives at most 128 pixels from one packet byte and one pixel, so
    // a file with fewer bytes left than that cannot hold the picture: refused
    // before the buffer is made.
    if (in.Remaining() < (count + 127) / 128 * (1 + bpp))
        return false;
    out.resize(static_cast<size_t>(count * bpp));
    uint64_t done = 0;
    while (done < count) {
        if (in.Remaining() < 1)
            return false;
        const uint8_t packet = in.U8();
        const uint64_t run = std::min<uint64_t>((packet & 0x7f) + 1u, count - done);
        uint8_t* dst = out.data() + done * bpp;
        if (packet & 0x80) {
            if (in.Remaining() < bpp)
                return false;
            auto value = in.Bytes(bpp);
            for (uint64_t i = 0; i < run; ++i)
                std::memcpy(dst + i * bpp, value.data(), static_cast<size_t>(bpp));
        } else {
            if (in.Remaining() < run * bpp)
                return false;
            in.Read(dst, run * bpp);
        }
        done += run;
    }
    return true;
}

} // namespace

bool IsPowerOfTwo(int value)
{
    return value >= 2 && value <= 512 && (value & (value - 1)) == 0;
}

bool DecodeTga(const std::vector<uint8_t>& file, TgaPicture& out)
{
    if (file.size() < kTgaHeaderSize)
        return false;
    ByteReader in(file);
    const TgaHeader h = ReadTgaHeader(in);
    TgaLayout layout;
    if (!LayoutOf(h, layout))
        return false;
    if (!IsPowerOfTwo(h.width) || !IsPowerOfTwo(h.height))
        return false;

    const uint64_t pixelCount = uint64_t(h.width) * h.height;
    const uint64_t mapSize = h.colorMapType == 1 ? uint64_t(h.colorMapLength) * uint64_t(layout.mapBytes) : 0;
    // What the file needs at least: every byte for an uncompressed picture,
    // one packet byte and one pixel for a run-length one (checked while decoding).
    const uint64_t pixelBytes = layout.rle ? 0 : pixelCount * uint64_t(layout.fileBytes);
    if (uint64_t(file.size()) < kTgaHeaderSize + h.idLength + mapSize + pixelBytes)
        return false;

    in.Skip(h.idLength);
    std::span<const uint8_t> colorMap = in.Bytes(mapSize);

    std::vector<uint8_t> stored;
    if (!ReadStoredPixels(in, layout, pixelCount, stored))
        return false;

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
        pic.pixels.resize(static_cast<size_t>(pixelCount) * 3);
        for (size_t i = 0; i < stored.size(); ++i)
            std::memset(&pic.pixels[i * 3], stored[i], 3);
        break;
    case TgaKind::ColorMapped: {
        pic.pixels.resize(static_cast<size_t>(pixelCount) * outBytes);
        const size_t mapStride = static_cast<size_t>(layout.mapBytes);
        for (size_t i = 0; i < stored.size(); ++i) {
            // Indexes count from the map's first entry; one outside the map
            // means the file is damaged.
            if (stored[i] < h.colorMapFirst || stored[i] - h.colorMapFirst >= h.colorMapLength)
                return false;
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
    out = std::move(pic);
    return true;
}

bool LoadTGA(const std::string& name, TgaPicture& out)
{
    // Only a name the user chose (an absolute path) is read from the file
    // system as it stands; a name from a model or a sky is a game path and is
    // never looked up relative to the current directory.
    std::string path;
    std::optional<PrivateTempLock> lock;  // another viewer writes the same file name
    if (!name.empty() && name[0] == '/' && FileExists(name)) {
        path = name;
    } else {
        lock.emplace();
        path = TempFilePath("qortemp.tga");
        if (ExtractGameFile(name, path) != 0)
            return false;
    }
    const uint64_t size = FileSizeOf(path);
    // Whatever follows the largest picture we accept is never needed.
    const std::vector<uint8_t> file = ReadFileRange(path, 0, std::min(size, kLargestUsefulTga));
    return DecodeTga(file, out);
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
