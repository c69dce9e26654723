// Drawing one animation frame through OpenGL 1.1 immediate mode.
#pragma once

#include <cstdint>

#include "viewer/model/models.h"

struct UnpackedVertex {
    int32_t x, y, z;
};

// x = bits 21..31, y = bits 11..20, z = bits 0..10.
UnpackedVertex UnpackVertex(uint32_t word);

// Needs a current GL context. Leaves the matrix stack as it found it.
void DrawModelFrame(const TModel& model, int32_t frame);
