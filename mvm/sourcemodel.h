// A model as an importer hands it over, before it becomes MVM bytes: every
// frame's positions in model space, triangles with their texture
// coordinates, and the skins. No format of its own: the importers fill it,
// BuildMvm (mvmwriter.h) turns it into a file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using Vec3 = std::array<float, 3>;

struct SourceCorner {
    int32_t position = 0;   // index into every frame's positions
    float u = 0, v = 0;     // 0..1 across the skin, v downwards (as glTF)
};

// Corners in the order in which a GL command list draws them (the viewer
// culls GL's front faces, so the faces it shows run clockwise in GL terms:
// the reverse of glTF's counter-clockwise front faces).
struct SourceTriangle {
    std::array<SourceCorner, 3> corners{};
    int32_t skin = 0;       // skin slot, index into SourceModel::skins
};

struct SourceFrame {
    std::string name;                 // as the importer names it; cut to 15 bytes when written
    std::vector<Vec3> positions;      // model x, y, z; the same count in every frame
    std::vector<Vec3> normals;        // per position, any length (taken as directions), or empty: area-weighted face normals
};

struct SourceSkin {
    std::string name;       // game path, at most 63 bytes written
    int32_t width = 0;      // skin picture size in pixels, for s = u x width
    int32_t height = 0;
};

struct SourceModel {
    std::vector<SourceFrame> frames;
    std::vector<SourceTriangle> triangles;
    std::vector<SourceSkin> skins;
};
