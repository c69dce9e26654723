// SourceModel -> MVM file bytes: seam vertices welded (hard edges kept
// apart), normals chosen from the table, frames packed, triangles, texture
// coordinates and GL command lists (strips and fans) laid out, header filled.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mvm/sourcemodel.h"

enum class BoundsMode { Frame, Shared };

struct BuildOptions {
    int32_t version = 1;                 // 1: bytes, 2: 11/10/11 bits
    BoundsMode bounds = BoundsMode::Frame;
    int32_t threads = 0;                 // frames packed at once; 0: one per core (the bytes are the same)
    // Where the file gives normals, positions at one place weld only when
    // their normals choose the same table entry in every frame, so hard
    // edges stay hard; smoothed, they weld by place alone and their
    // normals are averaged.
    bool smooth = false;
};

struct BuildStats {
    int32_t vertices = 0;
    int32_t keptApart = 0;               // vertices at a place they share with others, apart for their normals
    int32_t triangles = 0;
    int32_t frames = 0;
    int32_t lists = 0;                   // strips and fans
    double verticesSentPerTriangle = 0;
    double largestError = 0;             // model units
    double largestErrorSteps = 0;        // in steps of the packing
};

struct BuiltModel {
    std::vector<uint8_t> bytes;          // the whole .mvm file
    BuildStats stats;
    std::vector<std::string> notes;      // log lines: names cut or told apart, ...
};

// Raises QorError with a clear text when the model cannot be written (no
// triangles, no frames, a count or index past what the format's fields hold,
// a position that is not finite).
BuiltModel BuildMvm(const SourceModel& source, const BuildOptions& options);

// The same, calling `progress` after each frame is packed with the frames
// done and all of them (for a progress bar); `progress` may be empty.
using BuildProgress = std::function<void(int32_t done, int32_t total)>;
BuiltModel BuildMvm(const SourceModel& source, const BuildOptions& options, const BuildProgress& progress);

// The summary line of a build: "N vertices, N triangles, N frames, N lists,
// X vertices sent per triangle, largest error X (X steps)", the vertices
// followed by "(N kept apart for their normals)" where there are any.
std::string BuildSummary(const BuildStats& stats);
