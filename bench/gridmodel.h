// The benchmarks' model: a grid of 50 x 40 vertices that moves from frame to
// frame over 200 frames, one strip per pair of rows (3,822 triangles),
// texture coordinates from the grid, frame names in four sequences.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/mvmbuilder.h"

inline constexpr uint32_t kGridColumns = 50;
inline constexpr uint32_t kGridRows = 40;  // 2,000 vertices
inline constexpr int kGridFrames = 200;

inline std::vector<uint8_t> MovingGridModel(const std::string& skin)
{
    MvmBuilder b;
    b.Version(2).Skin(skin);
    const char* sequences[] = {"stand", "run", "attack", "death"};
    for (int f = 0; f < kGridFrames; ++f) {
        std::vector<MvmVertex> vs;
        for (uint32_t r = 0; r < kGridRows; ++r)
            for (uint32_t c = 0; c < kGridColumns; ++c)
                vs.push_back({(c * 40 + uint32_t(f)) % 2048, (r * 25) % 1024, (c * r + uint32_t(f) * 3) % 2048,
                              uint8_t((r * kGridColumns + c) % 162)});
        b.Frame(std::string(sequences[f / 50]) + std::to_string(f % 50 + 1), {0.05f, 0.1f, 0.05f}, {-50, -50, -50},
                std::move(vs));
    }
    for (uint32_t r = 0; r + 1 < kGridRows; ++r) {
        std::vector<MvmGlVertex> strip;
        for (uint32_t c = 0; c < kGridColumns; ++c)
            for (uint32_t row : {r, r + 1})
                strip.push_back({int32_t(row * kGridColumns + c), float(c) / kGridColumns, float(row) / kGridRows});
        b.Strip(0, strip);
    }
    return b.End().Bytes();
}
