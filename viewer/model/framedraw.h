// Drawing one animation frame through OpenGL 1.1 immediate mode.
#pragma once

#include <cstdint>

#include "viewer/model/framewalk.h"  // UnpackedVertex, UnpackVertex
#include "viewer/model/models.h"

// Needs a current GL context. Leaves the matrix stack as it found it, 2D
// texturing enabled and the last list's texture bound. Out-of-range frames,
// slots and indexes are handled as described in framewalk.h.
void DrawModelFrame(const TModel& model, int32_t frame);
