// Turning a true-colour picture into palette indexes: an exact palette when
// the picture holds at most 256 distinct colours, otherwise the colour-cube
// cut into at most 256 boxes. No dithering.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fastbmp/fast256.h"

// Pixels are 3 bytes each in the order blue, green, red.

// Gives each distinct colour the next palette entry in the order of first
// appearance. Returns the number of colours, or 0 when there are more than
// 256 (the palette is then untouched, the indexes undefined). Filled entries
// get a zero fourth byte; the others keep their values.
int ExactPalette(std::span<const uint8_t> bgr, std::array<BgrQuad, 256>& palette, std::vector<uint8_t>& indexes);

// One box of the colour cube: inclusive cell ranges on the red, green and
// blue axes (cells are colour >> 3, 0 to 31).
struct CubeBox {
    std::array<int, 3> min{};
    std::array<int, 3> max{};
};

// Cuts the occupied cells of the 32 x 32 x 32 cube into boxes, in creation
// order. At most 256 boxes; none for no pixels.
std::vector<CubeBox> CutColorCube(std::span<const uint8_t> bgr);

// The cube reduction: palette entry t becomes box t's colour
// ((min + max) * 4 on each axis); each pixel takes the box that holds its
// cell. Entries past the last box keep their values. Returns the box count.
int ColorCubeReduce(std::span<const uint8_t> bgr, std::array<BgrQuad, 256>& palette, std::vector<uint8_t>& indexes);

// The exact palette when it fits, else the cube reduction. Returns the
// number of palette entries filled (from entry 0).
int ReduceToPalette(std::span<const uint8_t> bgr, std::array<BgrQuad, 256>& palette, std::vector<uint8_t>& indexes);
