// The normal index of a direction: the entry of the frame drawing's normal
// table that lies nearest to it (largest dot product).
#pragma once

#include <array>
#include <cstdint>

#include "mvm/sourcemodel.h"

// Entry 5 of the table is (0, 0, 1): what a vertex without a direction
// (a zero or non-finite vector) is given.
inline constexpr uint8_t kUpNormalIndex = 5;

// The index (0..161) of the table entry with the largest dot product with
// `direction`, which need not be of unit length; ties go to the lower index.
uint8_t NearestNormalIndex(const Vec3& direction);

// NearestNormalIndex with a memory of recent directions, for the many
// searches of one build on one thread: models whose normals repeat (the
// table's own, as an export writes them) are answered without searching.
// Where directions hardly ever repeat, the memory stops being consulted.
class NearestNormals {
public:
    uint8_t operator()(const Vec3& direction);

private:
    struct Entry {
        std::array<uint32_t, 3> bits{};
        int16_t index = -1;  // -1: empty
    };
    std::array<Entry, 2048> memo_{};
    uint64_t asked_ = 0, found_ = 0;
};
