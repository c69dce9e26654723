// Any picture a model or an artist brings (BMP, PNG, JPEG, TGA), told apart
// by its content, and read into 8-bit red-green-blue pixels. The converter's
// paletted reading of the same files is DecodePicture (fast256.h).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

enum class PictureFormat { Bmp, Png, Jpeg, Tga };

// The format of a picture file: the PNG, JPEG and BMP signatures first; a
// file with none of them is a TGA when its name ends in ".tga" or its header
// looks like one; otherwise the name's extension (".png", ".jpg", ".jpeg",
// ".jpe") picks the decoder whose error the file gets, and anything else is
// read as a BMP. Extensions compare without regard to case; `name` may be
// empty (a picture embedded in a model).
PictureFormat PictureFormatOf(std::span<const uint8_t> file, std::string_view name = {});

struct RgbImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;  // width x height x 3: red, green, blue; rows top first
};

// The picture's pixels as they look: a paletted file's indexes looked up in
// its palette (indexes past it are black), alpha dropped, grey repeated on
// the three channels. Raises the QorError of the format's decoder for a file
// that cannot be read.
RgbImage DecodeRgbPicture(std::span<const uint8_t> file, std::string_view name = {});
