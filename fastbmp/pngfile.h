// PNG pictures through libpng: encoding true-colour and paletted pictures to
// the bytes of a PNG file. Rows are top row first.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

enum class PngColor {
    Rgb,      // 3 bytes a pixel: red, green, blue
    Rgba,     // 4 bytes a pixel: red, green, blue, alpha
    Indexed,  // 1 byte a pixel: an index into `palette`
};

struct PngPicture {
    int32_t width = 0;
    int32_t height = 0;
    PngColor color = PngColor::Rgb;
    std::vector<uint8_t> pixels;                      // width x height x bytes a pixel, rows top first
    std::vector<std::array<uint8_t, 3>> palette;      // Indexed: 1 to 256 entries, red, green, blue
};

// The bytes of a PNG file of `picture` (8 bits a sample, no interlace).
// Raises a QorError when the picture's sizes and buffers disagree or
// memory runs out.
std::vector<uint8_t> EncodePng(const PngPicture& picture);
