// Writing a WAL texture from an 8-bit palettised picture: the header, nine
// mip levels sampled nearest-neighbour from level 0, and the palette. Both
// the converter and the model importer's skins write WALs through it, so a
// picture becomes the same file either way.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The sides a picture may have to become a WAL: 2, 4, 8, ..., 256 only.
bool IsPowerOfTwoSide(int side);

struct WalPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::span<const uint8_t> pixels;                  // width x height, rows top first
    std::span<const std::array<uint8_t, 3>> palette;  // red, green, blue; at most 256 entries, the rest black
};

// The bytes of a WAL file whose name field holds `fileName`'s own name (its
// folder left out, cut to the field's size). A picture with fewer pixels
// than its sides need raises "Read beyond end of file"; a file too large for
// memory raises "Out of memory".
std::vector<uint8_t> WalFileBytes(const std::string& fileName, const WalPicture& picture);

// Level (w x h) of a picture, nearest neighbour in 16.16 fixed point.
void SampleWalLevel(const WalPicture& picture, int32_t w, int32_t h, std::vector<uint8_t>& out);
