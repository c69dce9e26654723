// PNG fixtures written through libpng: any colour type, bit depth and
// interlace, a short palette, transparency; and a chunk-level editor for
// damaged files (the chunk checksums are made right again, so a test shows
// the fault it means rather than a checksum error).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct PngLayout {
    int32_t width = 0;
    int32_t height = 0;
    int colorType = 2;   // PNG_COLOR_TYPE_*: 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    int bitDepth = 8;
    bool interlaced = false;
    // Samples top row first, channel by channel, each in 0 .. 2^bitDepth - 1
    // (palette indexes for colour type 3).
    std::vector<uint16_t> samples;
    std::vector<std::array<uint8_t, 3>> palette;  // red, green, blue
    // tRNS: the alpha of the first palette entries (type 3), or the one
    // transparent grey (type 0) or red, green, blue (type 2).
    std::vector<uint16_t> trns;
};

std::vector<uint8_t> MakePng(const PngLayout& layout);

// A PNG file taken apart into its chunks and put together again.
struct PngChunk {
    std::string type;
    std::vector<uint8_t> data;
};
std::vector<PngChunk> SplitPng(const std::vector<uint8_t>& file);
std::vector<uint8_t> JoinPng(const std::vector<PngChunk>& chunks);
