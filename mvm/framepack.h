// Frame packing: how each model-space position becomes the integers a frame
// stores, with the frame's scale and translate. A stored integer q on an
// axis is drawn at q x scale + translate (float arithmetic), so every
// position is given the q whose drawn value lies nearest to it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "mvm/sourcemodel.h"

struct PositionBox {
    Vec3 lo{}, hi{};
};

struct FramePacking {
    std::array<float, 3> scale{1, 1, 1};
    std::array<float, 3> translate{};
};

using PackedVertex = std::array<uint32_t, 3>;

struct PackedPositions {
    FramePacking packing;
    std::vector<PackedVertex> steps;  // per position
    double largestError = 0;          // largest difference on one axis, model units
    double largestErrorSteps = 0;     // the same in steps of that axis
};

// The largest integer each axis can hold: version 1 stores bytes, version 2
// 11, 10 and 11 bits.
std::array<uint32_t, 3> PackLevels(int32_t version);

// The box around `positions` (at least one); several sets give one box around all.
PositionBox BoxAround(std::span<const Vec3> positions);
PositionBox BoxAround(std::span<const std::span<const Vec3>> sets);

// Where a float drawn from q lands: q x scale + translate in float arithmetic,
// as the frame drawing computes it.
inline float DrawnValue(uint32_t q, float scale, float translate)
{
    return static_cast<float>(q) * scale + translate;
}

// The packing of `box`: translate its low corner, scale its extent over the
// levels. When the positions of `sets` lie exactly on the grid of a scale
// within the rounding of the box's corners (they were unpacked from a frame
// with that box), that scale is taken, so that they come back to the very
// same scale and integers.
FramePacking PackingFor(const PositionBox& box, int32_t version, std::span<const std::span<const Vec3>> sets);

// The integer of `value` on an axis: the one of 0..most drawn nearest to it.
uint32_t NearestStep(float value, float scale, float translate, uint32_t most);

// Packs `positions` with `packing`, measuring the largest error.
PackedPositions PackPositions(std::span<const Vec3> positions, const FramePacking& packing, int32_t version);
// The same into `out`, whose storage is reused from frame to frame.
void PackPositions(std::span<const Vec3> positions, const FramePacking& packing, int32_t version, PackedPositions& out);

// One frame packed on its own box: PackingFor(BoxAround(positions)) and
// PackPositions in one, with the same result. Where every value lies
// exactly on the grid chosen, the steps found while choosing it are taken.
void PackFrame(std::span<const Vec3> positions, int32_t version, PackedPositions& out);
