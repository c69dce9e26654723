// Drawing one animation frame through OpenGL 1.1: immediate mode, call by
// call as the frame walk goes (the reference drawing), and from vertex
// arrays decoded once per frame (what the view paints with).
#pragma once

#include <cstdint>

#include "mvm/framearrays.h"
#include "mvm/framewalk.h"  // UnpackedVertex, UnpackVertex
#include "mvm/models.h"

// Needs a current GL context. Leaves the matrix stack as it found it, 2D
// texturing enabled and the last list's texture bound. Out-of-range frames,
// slots and indexes are handled as described in framewalk.h; `currentSkin`
// chooses the texture of lists naming slot 0 (ListTexture).
void DrawModelFrame(const TModel& model, int32_t frame, int32_t currentSkin = 0);

// The same picture from decoded arrays: the lists' triangles with their
// textures, colours, normals and texture coordinates, a few calls for the
// whole frame. The same state is left behind, except that the current
// colour, normal and texture coordinates are not set (vertex arrays leave
// them undefined); the client arrays are disabled again. With `blended`,
// its positions, normals and shades replace those of `arrays`.
void DrawFrameArrays(const TModel& model, const FrameArrays& arrays, int32_t currentSkin = 0,
                     const BlendedVertices* blended = nullptr);

// Frame `frame` through the cache of decoded frames. Returns a box around
// what was drawn.
FrameBounds DrawModelFrameCached(const TModel& model, int32_t frame, int32_t currentSkin = 0);

// Positions, normals and shades `t` of the way (0..1) from frame `frame` to
// frame `next`; with t = 0, or a `next` that is not drawn, frame `frame` as
// it is. Returns a box around what was drawn.
FrameBounds DrawModelFrameBetween(const TModel& model, int32_t frame, int32_t next, float t,
                                  int32_t currentSkin = 0);

// The cache that the two functions above draw from.
FrameArrayCache& DrawingCache();
