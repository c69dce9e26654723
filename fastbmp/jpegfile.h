// JPEG pictures through libjpeg-turbo: decoding a whole JFIF/EXIF file
// (baseline, progressive or arithmetic-coded; grey, YCbCr, RGB, CMYK or
// YCCK) to 8-bit red-green-blue pixels, rows top first. No colour profile
// or orientation tag is applied: the pixels are the file's own.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct JpegPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;  // width x height x 3, rows top first
};

// True when the bytes start with a JPEG start-of-image marker.
bool IsJpeg(std::span<const uint8_t> file);

// The most pixels DecodeJpeg takes: 8192 x 8192.
inline constexpr uint64_t kMostJpegPixels = uint64_t(8192) * 8192;

// Decodes a whole JPEG file. Raises a QorError: "Not a JPEG file" for bytes
// without the start marker; "Read beyond end of file" for a file that ends
// before its picture does; "Damaged JPEG file (...)" with libjpeg's reason
// for a file it cannot decode or whose compressed data is corrupt; "Picture
// too large (...)" past kMostJpegPixels; "Out of memory".
JpegPicture DecodeJpeg(std::span<const uint8_t> file);
