// The triangles that the frame drawing draws, gathered for export: the
// model's command lists of each chosen frame turned into indexed triangles,
// one primitive per skin slot, in the axes of the view.
//
// Everything comes from the frame walk, so the export holds exactly what the
// view draws: vertices the walk skips are skipped, a list whose slot lies
// outside 0..32 goes into the primitive without a texture, and degenerate
// triangles stay as the lists make them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mvm/models.h"

// The slot of the primitive that holds the lists whose slot lies outside the
// table; it never has a texture.
inline constexpr int32_t kNoSkinSlot = -1;

struct ExportPrimitive {
    int32_t slot = kNoSkinSlot;      // skin slot 0..32, or kNoSkinSlot
    uint32_t firstVertex = 0;        // where its vertices start in each frame's arrays
    uint32_t vertexCount = 0;
    std::vector<int32_t> modelVertex;  // per vertex: its index in the frame
    std::vector<float> texCoords;    // per vertex: s, t as the lists hold them
    // Three per triangle, counted from firstVertex. Counter-clockwise for the
    // faces the view shows (it culls GL's front faces, so the lists' own order
    // is turned round).
    std::vector<uint32_t> indices;
};

struct ExportFrame {
    int32_t number = 0;
    std::string name;             // as stored (Latin-1 bytes)
    // Per vertex of all primitives (x, y, z): view x, y, z = model y, z, x.
    std::vector<float> positions;
    std::vector<float> normals;   // the table normal the drawing sends, same axes
};

struct ExportMesh {
    std::vector<ExportPrimitive> primitives;  // by slot, the one without texture last
    uint32_t vertexCount = 0;
    std::vector<ExportFrame> frames;

    size_t TriangleCount() const;
};

// Builds the mesh of `frames` (frame numbers of the model, in the order
// wanted). Raises a QorError when the model has no frames or a frame number
// is outside them, when the lists give no triangle, or when a position,
// normal or texture coordinate is not a finite number (an export file cannot
// hold one).
ExportMesh BuildExportMesh(const TModel& model, const std::vector<int32_t>& frames);

// All frames of the model, in order.
std::vector<int32_t> AllFrames(const TModel& model);

// Latin-1 bytes (frame and skin names) as UTF-8.
std::string Latin1ToUtf8(const std::string& latin1);
