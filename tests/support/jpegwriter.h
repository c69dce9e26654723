// JPEG fixtures written through libjpeg: grey, RGB or CMYK pixels, any
// quality and chroma subsampling, baseline, progressive or arithmetic
// coding; and the place of the frame header, for files that claim another
// size.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct JpegLayout {
    int width = 0;
    int height = 0;
    int components = 3;        // 1 grey, 3 red-green-blue, 4 CMYK (stored inverted, as Adobe's writers do)
    std::vector<uint8_t> pixels;  // width x height x components, rows top first
    int quality = 95;
    bool subsampled = false;   // chroma at half size in both directions (4:2:0); 4:4:4 otherwise
    bool progressive = false;
    bool arithmetic = false;
    int restartInterval = 0;   // MCUs between restart markers; 0: none
};

std::vector<uint8_t> MakeJpeg(const JpegLayout& layout);

// An RGB picture whose pixel at (x, y from top) has colour(x, y) (0xRRGGBB).
JpegLayout RgbJpeg(int width, int height, const std::function<uint32_t(int x, int y)>& color);

// The offset of the frame header's height field (two bytes, big-endian,
// then the width), or 0 when the file has no frame header.
size_t JpegSizeFieldOffset(const std::vector<uint8_t>& file);
