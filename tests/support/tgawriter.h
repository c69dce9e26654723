// A small TGA writer for test fixtures: a test states the header fields that
// matter and the picture; the writer lays out ID field, colour map and pixels
// (run-length encoded for image types 9, 10 and 11).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TgaLayout {
    uint8_t imageType = 2;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 24;
    uint8_t descriptor = 0;           // 0x20: rows stored top row first
    std::string id;                   // the image ID field
    bool colorMap = false;            // colour-map type 1
    uint16_t mapFirst = 0;
    uint16_t mapLength = 0;
    uint8_t mapEntrySize = 24;
    std::vector<uint8_t> mapBytes;    // as stored (blue, green, red[, alpha] per entry)
    std::vector<uint8_t> pixels;      // as stored in file order, before any run-length coding
};

std::vector<uint8_t> MakeTga(const TgaLayout& layout);

// The colour of the picture's pixel at column x of row y counted from the TOP.
using TgaColorFn = std::function<uint32_t(int x, int y)>;  // 0xAARRGGBB

// A true-colour (24/32-bit) picture in the row order the descriptor asks for.
TgaLayout TrueColorTga(int width, int height, int bitsPerPixel, bool topFirst, const TgaColorFn& color);

// Quadrants: top-left red, top-right green, bottom-left blue, bottom-right white.
uint32_t QuadrantColor(int x, int y, int width, int height);
