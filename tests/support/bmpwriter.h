// A small BMP writer for test fixtures: states the header fields that a test
// cares about and lays out the rest the plain way.
#pragma once

#include <cstdint>
#include <vector>

struct BmpLayout {
    int32_t width = 0;
    int32_t height = 0;             // negative: rows stored top row first
    uint16_t bitCount = 8;
    uint32_t compression = 0;
    uint32_t infoSize = 40;          // header bytes past 40 are written as zeros
    uint32_t colorsUsed = 0;
    std::vector<uint32_t> table;     // colour table entries 0xAARRGGBB, written b, g, r, a
    std::vector<uint32_t> masks;     // red, green, blue: inside a long header, after a 40-byte one
    uint32_t gap = 0;                // bytes between the colour table and the pixel data
    // Pixels, top row first: palette indexes, or the stored value of a deeper
    // pixel (0xRRGGBB for 24 bits, the 16- or 32-bit word otherwise).
    std::vector<uint32_t> pixels;
};

std::vector<uint8_t> MakeBmp(const BmpLayout& layout);

// Stored bytes of a 24-bit picture given as 0xRRGGBB values, top row first.
std::vector<uint8_t> MakeBmp24(int32_t width, int32_t height, const std::vector<uint32_t>& rgb);

