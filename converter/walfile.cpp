/*
 * Turns a TFast256 picture into the bytes of a WAL file and back. Writing builds the whole file in
 * memory: the header, then each level with its offset recorded in the header, and the palette at
 * its fixed place. The smaller levels are sampled from the full picture, not from one another.
 * Reading needs only the sides, the palette and the first level; the other levels are ignored.
 */
#include "converter/walfile.h"

#include <algorithm>
#include <new>

#include "platform/bytereader.h"
#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "platform/paths.h"
#include "wal/wal.h"

namespace {

std::vector<uint8_t> AllocateBytes(uint64_t size)
{
    // A vector refuses sizes above about SIZE_MAX / 2 with std::length_error, which the handler
    // below does not catch, so they are turned away first.
    if (size > SIZE_MAX / 2)
        RaiseOutOfMemory();
    try {
        return std::vector<uint8_t>(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
}

// The 80-byte header without its level offsets.
void PutWalHeader(uint8_t* header, const std::string& fileName, const TFast256& picture)
{
    header[0] = kWalVersion;
    std::string name = ExtractFileName(fileName);
    // A longer name is cut to the field; a shorter one leaves the zeros that WalBytes allocated.
    std::copy_n(name.begin(), std::min<size_t>(name.size(), kWalNameSize), header + kWalNameOffset);
    PutI32(header + kWalWidthOffset, picture.Width);
    PutI32(header + kWalHeightOffset, picture.Height);
}

void PutWalPalette(uint8_t* palette, const TFast256& picture)
{
    for (size_t i = 0; i < picture.Palette.size(); ++i) {
        palette[3 * i] = picture.Palette[i].r;
        palette[3 * i + 1] = picture.Palette[i].g;
        palette[3 * i + 2] = picture.Palette[i].b;
    }
}

} // namespace

void SampleLevel(const TFast256& src, int32_t w, int32_t h, std::vector<uint8_t>& out)
{
    if (w <= 0 || h <= 0 || src.Width <= 0 || src.Height <= 0) {
        // An empty level is the answer for impossible sides, which also keeps zero out of the
        // divisions below.
        out.clear();
        return;
    }
    out.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    if (w == src.Width && h == src.Height) {
        std::copy_n(src.Pixels.begin(), out.size(), out.begin());
        return;
    }
    // Nearest neighbour in 16.16 fixed point. The steps are 64-bit so that a
    // side of 32768 or more cannot overflow into a column outside the picture;
    // below that the result is the same as with 32-bit steps.
    const uint64_t stepX = (uint64_t(src.Width) << 16) / uint64_t(w);
    const uint64_t stepY = (uint64_t(src.Height) << 16) / uint64_t(h);
    // The source columns are the same for every row, so they are worked out once. With Width 5 and
    // w 2, stepX is 163840, and x = 0 and 1 read columns 0 and 2. The steps round down, so no
    // column reaches Width.
    std::vector<uint32_t> columns(static_cast<size_t>(w));
    for (int32_t x = 0; x < w; ++x)
        columns[size_t(x)] = static_cast<uint32_t>((uint64_t(x) * stepX) >> 16);
    uint8_t* dst = out.data();
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = src.Row(static_cast<int32_t>((uint64_t(y) * stepY) >> 16));
        for (int32_t x = 0; x < w; ++x)
            *dst++ = row[columns[size_t(x)]];
    }
}

std::vector<uint8_t> WalBytes(const std::string& fileName, const TFast256& picture)
{
    const int32_t W = picture.Width;
    const int32_t H = picture.Height;
    if (!WalLevelIsFiller(W, H) && picture.Pixels.size() < uint64_t(W) * uint64_t(H))
        RaiseReadBeyondEnd();  // a picture whose size and pixels disagree

    std::vector<uint8_t> file = AllocateBytes(WalFileSize(W, H));
    PutWalHeader(file.data(), fileName, picture);

    uint64_t at = kWalDataOffset;
    std::vector<uint8_t> level;
    for (int k = 0; k < kWalLevels; ++k) {
        const int32_t w = WalLevelSide(W, k);
        const int32_t h = WalLevelSide(H, k);
        // Offsets count from the start of the file, which is how ReadWalBytes seeks to the first
        // level.
        PutU32(file.data() + kWalOffsetsOffset + 4 * k, static_cast<uint32_t>(at));
        if (WalLevelIsFiller(w, h)) {
            PutU32(file.data() + at, kWalFillerValue);
        } else {
            SampleLevel(picture, w, h, level);
            std::copy(level.begin(), level.end(), file.begin() + static_cast<ptrdiff_t>(at));
        }
        // WalLevelBytes must count exactly what this pass wrote, filler included, or the next
        // level lands in the wrong place.
        at += WalLevelBytes(w, h);
    }
    PutWalPalette(file.data() + kWalPaletteOffset, picture);
    return file;
}

void WriteWal(const std::string& fileName, const TFast256& picture)
{
    // The bytes are complete before the file is touched, so an error in WalBytes leaves an
    // existing file unchanged.
    WriteFileAtomic(fileName, WalBytes(fileName, picture));
}

void ReadWalBytes(const std::vector<uint8_t>& file, TFast256& picture)
{
    ByteReader r(file);
    // The header, palette and indexes are views into file, so file must stay alive until the
    // palette is copied at the end.
    const uint8_t* header = r.Bytes(kWalHeaderSize).data();
    const int32_t width = GetI32(header + kWalWidthOffset);
    const int32_t height = GetI32(header + kWalHeightOffset);
    const uint32_t level0 = GetU32(header + kWalOffsetsOffset);
    r.Seek(kWalPaletteOffset);
    auto palette = r.Bytes(kWalPaletteSize);

    // Tested before the product below, where a negative side would turn into a huge uint64_t.
    if (width <= 0 || height <= 0)
        RaiseReadBeyondEnd();
    r.Seek(level0);
    auto indexes = r.Bytes(uint64_t(width) * uint64_t(height));

    // Everything is read and checked before the picture changes, so a file
    // that fails leaves the picture on show as it was.
    std::vector<uint8_t> pixels = AllocateBytes(indexes.size());
    std::copy(indexes.begin(), indexes.end(), pixels.begin());

    picture.Pixels = std::move(pixels);
    picture.Width = width;
    picture.Height = height;
    for (size_t i = 0; i < picture.Palette.size(); ++i) {
        picture.Palette[i].r = palette[3 * i];
        picture.Palette[i].g = palette[3 * i + 1];
        picture.Palette[i].b = palette[3 * i + 2];
    }
}

void ReadWal(const std::string& fileName, TFast256& picture)
{
    ReadWalBytes(ReadFileBytes(fileName), picture);
}
