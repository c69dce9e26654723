// BMP reading and writing of TFast256.
//
// Reading takes uncompressed files of 1, 4, 8, 16, 24 and 32 bits per pixel
// with an info header of 40 bytes or more, stored either way up. Pictures of
// up to 8 bits keep their palette indexes and colour table; deeper ones are
// decoded to 24-bit colour and reduced to a palette (colorcube.h). Anything
// else raises a QorError and leaves the picture as it was.
#include <algorithm>
#include <cstdint>
#include <new>

#include "fastbmp/bmpdecode.h"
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

constexpr BmpReadRules kReadRules{
    .coreHeader = false,
    .detailedChecks = true,
    .paddedLastRow = false,
    .tableBeforePixels = false,  // the colour table fills the palette as far as the file says
    .repeatChannelBits = false,  // narrow channels as the toolkit's own decoder widens them
};

} // namespace

DecodedPicture DecodeBmpPicture(std::span<const uint8_t> file)
{
    const BmpImage image = ReadBmpHeaders(file, kReadRules);
    DecodedPicture decoded;
    if (image.Indexed()) {
        decoded.paletteHead = ReadBmpColourTable(image);
        decoded.pixels = DecodeBmpIndexes(image);
    } else {
        std::array<BgrQuad, 256> palette{};
        const int filled = ReduceToPalette(DecodeBmpBgr(image), palette, decoded.pixels);
        decoded.paletteHead.assign(palette.begin(), palette.begin() + filled);
    }
    decoded.width = image.width;
    decoded.height = image.height;
    return decoded;
}

void TFast256::LoadBmp(const std::string& fileName)
{
    LoadBmpBytes(ReadFileBytes(fileName));
}

// Decoded apart from the picture, so a failure leaves this one as it was.
void TFast256::LoadBmpBytes(const std::vector<uint8_t>& file)
{
    Assign(DecodeBmpPicture(file));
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

    std::vector<uint8_t> out = AllocateOrRaise(fileSize);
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
