// PNG pictures through libpng: encoding true-colour and paletted pictures to
// the bytes of a PNG file, and decoding any PNG file to a paletted or an
// 8-bit red-green-blue picture. Rows are top row first.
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

// True when the bytes start with the PNG signature.
bool IsPng(std::span<const uint8_t> file);

// Decodes a whole PNG file. A paletted file (1, 2, 4 or 8 bits) gives
// PngColor::Indexed: one byte a pixel holding the file's index as it
// stands (even one past the end of the palette) and the palette as the
// file lists it. Every other kind gives PngColor::Rgb, 8 bits a sample:
// grey is repeated on the three channels (1, 2 and 4-bit grey widened to
// 8 bits by repeating its bits), 16-bit samples keep their top 8 bits, alpha
// and transparency are dropped; no gamma or colour correction is applied.
// A file that ends early raises "Read beyond end of file"; any other fault
// "Not a PNG file" or "Damaged PNG file (...)" with libpng's reason.
PngPicture DecodePng(std::span<const uint8_t> file);
