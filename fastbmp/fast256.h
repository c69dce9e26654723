// TFast256: an 8-bit palettised picture (rows top first, 256-entry palette of
// blue, green, red, reserved), with BMP reading and writing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct BgrQuad {
    uint8_t b = 0, g = 0, r = 0, reserved = 0;
};

class TFast256 {
public:
    int32_t Width = 0;
    int32_t Height = 0;
    std::array<BgrQuad, 256> Palette{};

    // New size; pixels are undefined afterwards, the palette stays.
    // 0 x 0 (or any side <= 0) makes the picture empty.
    void SetSize(int32_t width, int32_t height);
    bool Empty() const { return Pixels.empty(); }

    uint8_t* Row(int32_t y) { return Pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(Width); }
    const uint8_t* Row(int32_t y) const { return Pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(Width); }

    // Replaces size, pixels and palette by a BMP file's picture. A file that
    // is not a BMP we can read raises a QorError and leaves the picture as it was.
    void LoadBmp(const std::string& fileName);
    // The same on the bytes of a file (fuzzed).
    void LoadBmpBytes(const std::vector<uint8_t>& file);
    // Writes the 8-bit BMP layout (atomic).
    void SaveBmp(const std::string& fileName) const;
    std::vector<uint8_t> BmpBytes() const;

    std::vector<uint8_t> Pixels;  // Width x Height, rows top first
};

// The nearest-neighbour sampling of a mip level from the full picture.
void SampleLevel(const TFast256& src, int32_t w, int32_t h, std::vector<uint8_t>& out);
