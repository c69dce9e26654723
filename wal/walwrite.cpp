/*
 * Builds a complete WAL file in memory from an 8-bit picture. WalFileBytes sizes the buffer once,
 * then fills header, levels and palette at fixed offsets, calling SampleWalLevel for each level
 * that is not a filler. Each level is sampled from the full picture, not from the level before it.
 */
#include "wal/walwrite.h"

#include <algorithm>

#include "platform/bytereader.h"
#include "platform/ioerror.h"
#include "platform/paths.h"
#include "wal/wal.h"

bool IsPowerOfTwoSide(int side)
{
    // A power of two has one set bit, so the mask gives 0: 64 & 63 is 0, but 96 & 95 is 64.
    return side >= 2 && side <= 256 && (side & (side - 1)) == 0;
}

void SampleWalLevel(const WalPicture& picture, int32_t w, int32_t h, std::vector<uint8_t>& out)
{
    if (w <= 0 || h <= 0 || picture.width <= 0 || picture.height <= 0) {
        out.clear();
        return;
    }
    out.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    if (w == picture.width && h == picture.height) {
        std::copy_n(picture.pixels.begin(), out.size(), out.begin());
        return;
    }
    // The steps are 64-bit so that a side of 32768 or more cannot overflow
    // into a column outside the picture; below that the result is the same
    // as with 32-bit steps.
    const uint64_t stepX = (uint64_t(picture.width) << 16) / uint64_t(w);
    const uint64_t stepY = (uint64_t(picture.height) << 16) / uint64_t(h);
    // Source columns are worked out once and reused for each row. From width 256 to 64 stepX is 4
    // << 16, so x = 3 reads column 12.
    std::vector<uint32_t> columns(static_cast<size_t>(w));
    for (int32_t x = 0; x < w; ++x)
        columns[size_t(x)] = static_cast<uint32_t>((uint64_t(x) * stepX) >> 16);
    uint8_t* dst = out.data();
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row =
            picture.pixels.data() + ((uint64_t(y) * stepY) >> 16) * static_cast<uint64_t>(picture.width);
        for (int32_t x = 0; x < w; ++x)
            *dst++ = row[columns[size_t(x)]];
    }
}

std::vector<uint8_t> WalFileBytes(const std::string& fileName, const WalPicture& picture)
{
    const int32_t W = picture.width;
    const int32_t H = picture.height;
    // The filler test comes first because such a picture reads no pixels, and it keeps negative
    // sides out of the unsigned product.
    if (!WalLevelIsFiller(W, H) && picture.pixels.size() < uint64_t(W) * uint64_t(H))
        RaiseReadBeyondEnd();  // a picture whose size and pixels disagree

    std::vector<uint8_t> file = AllocateOrRaise(WalFileSize(W, H));
    file[0] = kWalVersion;
    const std::string name = ExtractFileName(fileName);
    std::copy_n(name.begin(), std::min<size_t>(name.size(), kWalNameSize), file.begin() + kWalNameOffset);
    PutI32(file.data() + kWalWidthOffset, W);
    PutI32(file.data() + kWalHeightOffset, H);

    uint64_t at = kWalDataOffset;
    std::vector<uint8_t> level;
    for (int k = 0; k < kWalLevels; ++k) {
        const int32_t w = WalLevelSide(W, k);
        const int32_t h = WalLevelSide(H, k);
        PutU32(file.data() + kWalOffsetsOffset + 4 * k, static_cast<uint32_t>(at));
        // A 64 x 16 picture has sampled levels up to k = 3 (8 x 2); from k = 4 the height is below
        // 2.
        if (WalLevelIsFiller(w, h)) {
            PutU32(file.data() + at, kWalFillerValue);
        } else {
            SampleWalLevel(picture, w, h, level);
            std::copy(level.begin(), level.end(), file.begin() + static_cast<ptrdiff_t>(at));
        }
        // Must advance by the same sizes that WalFileSize added up, or later levels would overrun
        // the buffer.
        at += WalLevelBytes(w, h);
    }
    const size_t colours = std::min<size_t>(picture.palette.size(), 256);
    for (size_t i = 0; i < colours; ++i)
        std::copy_n(picture.palette[i].begin(), 3, file.begin() + kWalPaletteOffset + static_cast<ptrdiff_t>(3 * i));
    return file;
}
