// The nine mip levels of a WAL file as the file itself places them: each
// level is read at its own offset from the header, as the game reads it,
// never at the place where the writer would have put it. No Qt, so the
// window's level view and the level export rest on code tested without a
// display.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fastbmp/fast256.h"
#include "wal/wal.h"

struct WalLevel {
    enum class State {
        Picture,  // width x height indexes, read from the file
        Filler,   // under 2 pixels in a side: the file holds no picture for it
        Missing,  // its pixels would lie (partly) outside the file: not read
    };
    State state = State::Missing;
    int32_t width = 0;    // W >> k
    int32_t height = 0;   // H >> k
    uint32_t offset = 0;  // from the header
    std::vector<uint8_t> pixels;  // width x height, rows top first (Picture only)

    bool HasPicture() const { return state == State::Picture; }
};

struct WalLevels {
    int32_t width = 0;   // level 0, from the header
    int32_t height = 0;
    std::array<WalLevel, kWalLevels> levels;
};

// Reads the header's size and nine level offsets and each level's pixels.
// The header (80 bytes) must be there, or "Read beyond end of file" is
// raised; a level is never read past the end of `file`, whatever its offset
// or size says. A side of 0 or less makes every level a filler.
WalLevels ReadWalLevels(std::span<const uint8_t> file);

// The levels that the writer makes for `picture`: what Save... would write.
WalLevels LevelsOfPicture(const TFast256& picture);

// The file name of level k of an export named `base` ("dir/skin.png" or
// "dir/skin" gives "dir/skin_mip3.png").
std::string MipLevelFileName(const std::string& base, int level);

// Writes every level that holds a picture as an 8-bit paletted PNG with
// `palette`, NAME_mipN.png beside `base`, all or none: when any of them
// cannot be written, none is left changed and the I/O error is raised.
// Returns the files written, level 0 first.
std::vector<std::string> ExportMipLevels(const std::string& base, const WalLevels& levels,
                                         const std::array<BgrQuad, 256>& palette);
