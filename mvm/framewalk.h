// The walk over one frame's GL command lists, without OpenGL: it decodes each
// referenced vertex and hands lists and vertices to a visitor. DrawModelFrame
// turns the visits into GL calls; tests and the fuzz target use it directly.
//
// Whatever the file holds, the walk reads nothing outside the model's buffers
// and the normal and shade tables:
//   - a frame number outside 0..numFrames-1, a frameSize smaller than the
//     40-byte frame header, or a frame section too short for the frame: no lists;
//   - a command list whose header or vertices run past the end of glCommands
//     ends the walk before that list;
//   - a texture slot outside 0..32 gives texture 0 (no texture);
//   - lists that name slot 0 draw with the chosen skin's texture while the
//     chosen skin (1..32) holds one, so that choosing a skin shows it;
//   - a vertex index outside the frame's vertices skips that vertex (its
//     texture coordinates are not sent either);
//   - a normal index of 162 or more sends the straight-up normal (table
//     entry 5); its shade comes from the shade row, which covers every byte value.
#pragma once

#include <cstdint>

#include "mvm/models.h"

struct UnpackedVertex {
    int32_t x, y, z;
};

// x = bits 21..31, y = bits 11..20, z = bits 0..10.
UnpackedVertex UnpackVertex(uint32_t word);

// One decoded vertex of a command list, in model space.
struct WalkVertex {
    int32_t index;      // the vertex's index in the frame, as the list names it
    float s, t;         // texture coordinates from the command list
    float x, y, z;      // stored integer x scale + translate, per axis
    uint8_t normalIndex;
    const float* normal;  // 3 floats (x, y, z) from VertexNormals
    float shade;          // ShadeDots[0][normalIndex]
};

class FrameWalkVisitor {
public:
    virtual ~FrameWalkVisitor() = default;
    // fan: a triangle fan, else a strip. slot: the skin slot the list names,
    // as stored (it may lie outside 0..32). texture: that slot's texture name
    // (0 = none, and always 0 for a slot outside the table).
    virtual void BeginList(bool fan, int32_t slot, uint32_t texture) = 0;
    virtual void Vertex(const WalkVertex& v) = 0;
    virtual void EndList() = 0;
};

// The texture that a list naming `slot` draws with. A slot outside 0..32
// gives 0. While `currentSkin` (1..32) holds a texture, lists naming slot 0
// take that texture: every list binds its own slot, so a skin bound before
// the lists would never show. Skin 0, or a chosen slot without a texture,
// leaves every list with its own slot.
uint32_t ListTexture(const TModel& model, int32_t slot, int32_t currentSkin = 0);

// Walks frame `frame` of `model`; returns the number of lists visited.
// `currentSkin` is the skin chosen in the skin list (see ListTexture).
int WalkModelFrame(const TModel& model, int32_t frame, FrameWalkVisitor& visitor, int32_t currentSkin = 0);
