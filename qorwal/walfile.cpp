/*
 * Turns a 256-colour picture into the bytes of a WAL, BMP or PNG file, and a WAL file back into a
 * picture. Saving runs from SaveAs through SavedBytes, which picks the encoder, to one atomic
 * write; WriteWal is the same path with the format fixed. Loading runs from ReadWal to
 * ReadWalBytes, which finds the size and the level 0 offset in the header and changes the picture
 * only after the last read.
 */
#include "qorwal/walfile.h"

#include <algorithm>

#include "platform/bytereader.h"
#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "platform/paths.h"
#include "wal/wal.h"
#include "wal/walwrite.h"

std::vector<uint8_t> WalBytes(const std::string& fileName, const TFast256& picture)
{
    std::array<std::array<uint8_t, 3>, 256> palette;
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = {picture.Palette[i].r, picture.Palette[i].g, picture.Palette[i].b};
    return WalFileBytes(fileName, {picture.Width, picture.Height, picture.Pixels, palette});
}

void WriteWal(const std::string& fileName, const TFast256& picture) { SaveAs(SavedFormat::Wal, fileName, picture); }

void ReadWalBytes(const std::vector<uint8_t>& file, TFast256& picture)
{
    ByteReader r(file);
    const uint8_t* header = r.Bytes(kWalHeaderSize).data();
    const int32_t width = GetI32(header + kWalWidthOffset);
    const int32_t height = GetI32(header + kWalHeightOffset);
    const uint32_t level0 = GetU32(header + kWalOffsetsOffset);
    r.Seek(kWalPaletteOffset);
    auto palette = r.Bytes(kWalPaletteSize);

    if (width <= 0 || height <= 0)
        RaiseReadBeyondEnd();
    r.Seek(level0);
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32.
    auto indexes = r.Bytes(uint64_t(width) * uint64_t(height));

    // Everything is read and checked before the picture changes, so a file
    // that fails leaves the picture on show as it was.
    std::vector<uint8_t> pixels = AllocateOrRaise(indexes.size());
    std::copy(indexes.begin(), indexes.end(), pixels.begin());

    picture.Pixels = std::move(pixels);
    picture.Width = width;
    picture.Height = height;
    // Entry i comes from the three bytes at 3 * i, red first: entry 2 from bytes 6, 7 and 8. The
    // entry's fourth byte keeps its value.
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

SavedFormat PictureFormatOf(const std::string& fileName)
{
    return ExtractFileExt(fileName) == ".png" ? SavedFormat::Png : SavedFormat::Bmp;
}

std::vector<uint8_t> SavedBytes(SavedFormat format, const std::string& fileName, const TFast256& picture)
{
    switch (format) {
    case SavedFormat::Wal:
        return WalBytes(fileName, picture);
    case SavedFormat::Bmp:
        return picture.BmpBytes();
    case SavedFormat::Png:
        return picture.PngBytes();
    }
    // Reached only by a value outside the enumeration.
    return {};
}

void SaveAs(SavedFormat format, const std::string& fileName, const TFast256& picture)
{
    WriteFileAtomic(fileName, SavedBytes(format, fileName, picture));
}
