/*
 * Cuts the bytes of a WAL file into its levels and writes those levels out as PNG files.
 * LevelsOfPicture serialises a picture and sends the bytes back through ReadWalLevels, so a
 * picture in memory and a file on disk end in the same structure. ExportMipLevels takes that
 * structure, skips the levels without pixels, and commits the rest together.
 */
#include "qorwal/miplevels.h"

#include <optional>

#include "qorwal/walfile.h"
#include "platform/bytereader.h"
#include "platform/fileio.h"
#include "platform/paths.h"

WalLevels ReadWalLevels(std::span<const uint8_t> file)
{
    ByteReader r(file);
    const uint8_t* header = r.Bytes(kWalHeaderSize).data();
    WalLevels result;
    result.width = GetI32(header + kWalWidthOffset);
    result.height = GetI32(header + kWalHeightOffset);
    for (int k = 0; k < kWalLevels; ++k) {
        WalLevel& level = result.levels[static_cast<size_t>(k)];
        level.offset = GetU32(header + kWalOffsetsOffset + 4 * k);
        if (result.width <= 0 || result.height <= 0) {
            level.state = WalLevel::State::Filler;
            continue;
        }
        level.width = WalLevelSide(result.width, k);
        level.height = WalLevelSide(result.height, k);
        if (WalLevelIsFiller(level.width, level.height)) {
            level.state = WalLevel::State::Filler;
            continue;
        }
        // In 64 bits: an offset near 4 GiB plus a large level cannot wrap
        // round to a place inside the file.
        const uint64_t bytes = uint64_t(level.width) * uint64_t(level.height);
        // The offset test must come first: the subtraction is unsigned and would wrap for an
        // offset past the end. In a file of 1000 bytes, a 4 x 4 level at offset 990 needs 16 bytes
        // where 10 are left, so it is Missing.
        if (uint64_t(level.offset) > file.size() || bytes > file.size() - level.offset) {
            level.state = WalLevel::State::Missing;
            continue;
        }
        const auto indexes = file.subspan(level.offset, static_cast<size_t>(bytes));
        level.pixels = AllocateOrRaise(bytes);
        std::copy(indexes.begin(), indexes.end(), level.pixels.begin());
        level.state = WalLevel::State::Picture;
    }
    return result;
}

WalLevels LevelsOfPicture(const TFast256& picture)
{
    // The zeroed header reads as 0 x 0, which turns every level into a filler.
    if (picture.Empty())
        return ReadWalLevels(std::vector<uint8_t>(kWalHeaderSize, 0));
    return ReadWalLevels(WalBytes(std::string(), picture));
}

std::string MipLevelFileName(const std::string& base, int level)
{
    // Other extensions stay in the name: "skin.bmp" at level 3 gives "skin.bmp_mip3.png".
    const std::string stem = ExtractFileExt(base) == ".png" ? base.substr(0, base.size() - 4) : base;
    return stem + "_mip" + std::to_string(level) + ".png";
}

std::vector<std::string> ExportMipLevels(const std::string& base, const WalLevels& levels,
                                         const std::array<BgrQuad, 256>& palette)
{
    std::vector<PendingFileWrite> writes;
    std::vector<std::string> names;
    TFast256 picture;
    picture.Palette = palette;
    for (int k = 0; k < kWalLevels; ++k) {
        const WalLevel& level = levels.levels[static_cast<size_t>(k)];
        if (!level.HasPicture())
            continue;
        picture.Width = level.width;
        picture.Height = level.height;
        picture.Pixels = level.pixels;
        names.push_back(MipLevelFileName(base, k));
        writes.emplace_back(names.back(), picture.PngBytes());
    }
    // Every level has been encoded by now, so an encoding error leaves before the first commit.
    PendingFileWrite::CommitAll(writes);
    return names;
}
