// The normal index of a direction: the entry of the frame drawing's normal
// table that lies nearest to it (largest dot product).
#pragma once

#include <cstdint>

#include "mvmbuild/sourcemodel.h"

// Entry 5 of the table is (0, 0, 1): what a vertex without a direction
// (a zero or non-finite vector) is given.
inline constexpr uint8_t kUpNormalIndex = 5;

// The index (0..161) of the table entry with the largest dot product with
// `direction`, which need not be of unit length; ties go to the lower index.
uint8_t NearestNormalIndex(const Vec3& direction);
