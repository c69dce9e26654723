// TFastBMP: a 24-bit picture read from a BMP file, rows top first, pixels
// blue, green, red.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TFastBMP {
public:
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Bits;  // Width x Height x 3, rows top first

    // Raises a QorError for a missing or damaged file; the picture is then unchanged.
    void LoadFromFile(const std::string& fileName);
    void LoadFromBytes(const std::vector<uint8_t>& file);
    const uint8_t* Row(int32_t y) const { return Bits.data() + static_cast<size_t>(y) * static_cast<size_t>(Width) * 3; }
};
