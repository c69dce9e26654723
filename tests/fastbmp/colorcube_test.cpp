// The reduction of true-colour pixels to a palette.
#include <gtest/gtest.h>

#include <algorithm>

#include "fastbmp/colorcube.h"

namespace {

struct Rgb {
    int r, g, b;
};

// Blue-green-red pixel bytes.
std::vector<uint8_t> Pixels(const std::vector<Rgb>& colours)
{
    std::vector<uint8_t> out;
    for (const Rgb& c : colours) {
        out.push_back(uint8_t(c.b));
        out.push_back(uint8_t(c.g));
        out.push_back(uint8_t(c.r));
    }
    return out;
}

// A colour inside cell (r, g, b); `low` varies the bits below the cell.
Rgb InCell(int r, int g, int b, int low = 5) { return {r * 8 + low, g * 8 + (low ^ 3), b * 8 + (low & 6)}; }

std::array<BgrQuad, 256> MarkedPalette()
{
    std::array<BgrQuad, 256> p;
    for (size_t i = 0; i < 256; ++i)
        p[i] = BgrQuad{uint8_t(i), 0x55, 0xAA, 7};
    return p;
}

struct CutCase {
    const char* name;
    std::vector<Rgb> pixels;
    std::vector<Rgb> palette;      // the expected colours of the boxes, in creation order
    std::vector<uint8_t> indexes;  // the expected entry of each pixel
};

// Worked by hand. Cells (red, green, blue):
//  "four cells": A (0,0,0), B (31,0,0), C (0,5,0), D (2,0,7).
//   box 0 shrunk: r 0-31, g 0-5, b 0-7. Widest: red 31 -> cut at 15:
//     box 0 r 0-15 holds A, C, D -> r 0-2, g 0-5, b 0-7; box 1 r 16-31 holds B -> (31,0,0).
//   widest now blue 7 of box 0 -> cut at 3: box 0 holds A, C -> r 0, g 0-5, b 0; box 2 holds D.
//   widest green 5 of box 0 -> cut at 2: box 0 holds A; box 3 holds C. All extents 0: stop.
//   palette (min + max) * 4: 0 (0,0,0); 1 (248,0,0); 2 (16,0,56); 3 (0,40,0).
//  "neighbours": (3,0,0) and (4,0,0): red extent 1 is never cut: one box, red (3+4)*4 = 28.
//  "tie": (0,0,0), (4,0,0), (0,4,0): red and green both 4, red comes first and wins;
//   cut at 2: box 0 keeps (0,0,0) and (0,4,0), box 1 (4,0,0); then box 0 green cut at 2.
//   palette: 0 (0,0,0); 1 (32,0,0); 2 (0,32,0).
const CutCase kCutCases[] = {
    {"four cells",
     {InCell(0, 0, 0), InCell(31, 0, 0), InCell(0, 5, 0), InCell(2, 0, 7), InCell(0, 0, 0, 1)},
     {{0, 0, 0}, {248, 0, 0}, {16, 0, 56}, {0, 40, 0}},
     {0, 1, 3, 2, 0}},
    {"neighbours", {InCell(3, 0, 0), InCell(4, 0, 0), InCell(4, 0, 0, 2)}, {{28, 0, 0}}, {0, 0, 0}},
    {"tie", {InCell(0, 4, 0), InCell(4, 0, 0), InCell(0, 0, 0)}, {{0, 0, 0}, {32, 0, 0}, {0, 32, 0}}, {2, 1, 0}},
};

TEST(ColorCube, CutsAsWorkedByHand)
{
    for (const CutCase& c : kCutCases) {
        SCOPED_TRACE(c.name);
        auto palette = MarkedPalette();
        std::vector<uint8_t> indexes;
        int boxes = ColorCubeReduce(Pixels(c.pixels), palette, indexes);
        ASSERT_EQ(boxes, int(c.palette.size()));
        for (size_t t = 0; t < c.palette.size(); ++t) {
            EXPECT_EQ(palette[t].r, c.palette[t].r) << "entry " << t;
            EXPECT_EQ(palette[t].g, c.palette[t].g) << "entry " << t;
            EXPECT_EQ(palette[t].b, c.palette[t].b) << "entry " << t;
        }
        // Entries past the last box keep their values.
        EXPECT_EQ(palette[c.palette.size()].b, c.palette.size());
        EXPECT_EQ(palette[255].r, 0xAA);
        EXPECT_EQ(indexes, c.indexes);
    }
}

TEST(ColorCube, StopsAtTwoHundredFiftySixBoxesThatHoldTheirPixels)
{
    // 4096 occupied cells, far more than there are boxes.
    std::vector<Rgb> colours;
    for (int r = 0; r < 32; r += 2)
        for (int g = 0; g < 32; g += 2)
            for (int b = 0; b < 32; b += 2)
                colours.push_back(InCell(r, g, b));
    const auto bgr = Pixels(colours);
    const auto boxes = CutColorCube(bgr);
    ASSERT_EQ(boxes.size(), 256u);

    auto palette = MarkedPalette();
    std::vector<uint8_t> indexes;
    ASSERT_EQ(ColorCubeReduce(bgr, palette, indexes), 256);
    for (size_t i = 0; i < colours.size(); ++i) {
        const CubeBox& box = boxes[indexes[i]];
        const int cell[3] = {colours[i].r >> 3, colours[i].g >> 3, colours[i].b >> 3};
        for (size_t a = 0; a < 3; ++a) {
            ASSERT_GE(cell[a], box.min[a]) << "pixel " << i;
            ASSERT_LE(cell[a], box.max[a]) << "pixel " << i;
        }
    }
}

// The cut read word for word: occupancy over the whole cube, shrinking by
// scanning a box's volume, and a search over every box and axis.
std::vector<CubeBox> ReferenceCut(const std::vector<uint8_t>& bgr)
{
    std::vector<bool> occ(32 * 32 * 32);
    for (size_t i = 0; i + 2 < bgr.size(); i += 3)
        occ[size_t((bgr[i + 2] >> 3) << 10 | (bgr[i + 1] >> 3) << 5 | (bgr[i] >> 3))] = true;
    auto shrink = [&](CubeBox& b) {
        CubeBox s{{32, 32, 32}, {-1, -1, -1}};
        for (int r = b.min[0]; r <= b.max[0]; ++r)
            for (int g = b.min[1]; g <= b.max[1]; ++g)
                for (int bl = b.min[2]; bl <= b.max[2]; ++bl)
                    if (occ[size_t(r << 10 | g << 5 | bl)]) {
                        const int v[3] = {r, g, bl};
                        for (size_t a = 0; a < 3; ++a) {
                            s.min[a] = std::min(s.min[a], v[a]);
                            s.max[a] = std::max(s.max[a], v[a]);
                        }
                    }
        b = s;
    };
    std::vector<CubeBox> boxes{CubeBox{{0, 0, 0}, {31, 31, 31}}};
    shrink(boxes[0]);
    while (boxes.size() < 256) {
        int best = 1;
        size_t box = 0, axis = 3;
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t a = 0; a < 3; ++a)
                if (boxes[i].max[a] - boxes[i].min[a] > best) {
                    best = boxes[i].max[a] - boxes[i].min[a];
                    box = i;
                    axis = a;
                }
        if (axis == 3)
            break;
        CubeBox upper = boxes[box];
        const int mid = (boxes[box].min[axis] + boxes[box].max[axis]) / 2;
        boxes[box].max[axis] = mid;
        upper.min[axis] = mid + 1;
        shrink(boxes[box]);
        shrink(upper);
        boxes.push_back(upper);
    }
    return boxes;
}

TEST(ColorCube, AgreesWithAWordForWordCut)
{
    uint32_t seed = 7;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // From a handful of clusters to colours all over the cube.
        const int count = 1 + round * 40;
        const uint32_t spread = 1u + uint32_t(round % 8) * 36u;
        std::vector<uint8_t> bgr;
        for (int i = 0; i < count; ++i) {
            const uint32_t centre = next();
            for (int c = 0; c < 3; ++c)
                bgr.push_back(uint8_t((centre >> (8 * c)) % 256u % spread + (next() >> 29)));
        }
        const auto want = ReferenceCut(bgr);
        const auto got = CutColorCube(bgr);
        ASSERT_EQ(got.size(), want.size());
        for (size_t t = 0; t < want.size(); ++t) {
            ASSERT_EQ(got[t].min, want[t].min) << "box " << t;
            ASSERT_EQ(got[t].max, want[t].max) << "box " << t;
        }
    }
}

TEST(ExactPalette, NumbersColoursInOrderOfFirstAppearance)
{
    auto palette = MarkedPalette();
    std::vector<uint8_t> indexes;
    const auto bgr = Pixels({{9, 8, 7}, {1, 2, 3}, {9, 8, 7}, {255, 0, 0}, {1, 2, 3}});
    ASSERT_EQ(ExactPalette(bgr, palette, indexes), 3);
    EXPECT_EQ(indexes, (std::vector<uint8_t>{0, 1, 0, 2, 1}));
    EXPECT_EQ(palette[0].r, 9);
    EXPECT_EQ(palette[0].b, 7);
    EXPECT_EQ(palette[0].reserved, 0);
    EXPECT_EQ(palette[2].r, 255);
    EXPECT_EQ(palette[3].b, 3);  // untouched
    EXPECT_EQ(palette[3].reserved, 7);
}

TEST(ExactPalette, GivesUpPastTwoHundredFiftySixColoursWithoutTouchingThePalette)
{
    std::vector<Rgb> colours;
    for (int i = 0; i < 257; ++i)
        colours.push_back({i & 255, i >> 8, 17});
    auto palette = MarkedPalette();
    std::vector<uint8_t> indexes;
    EXPECT_EQ(ExactPalette(Pixels(colours), palette, indexes), 0);
    EXPECT_EQ(palette[0].g, 0x55);
    colours.pop_back();
    EXPECT_EQ(ExactPalette(Pixels(colours), palette, indexes), 256);
    EXPECT_EQ(indexes[255], 255);
}

} // namespace
