// glTF 2.0 files of an exported model: one mesh with one primitive per skin
// slot, frame 0's positions as the base, every frame a morph target, one
// weights animation per sequence at the game's 15 frames a second.
#pragma once

#include <string>
#include <vector>

#include "meshscope/export/exportfiles.h"
#include "meshscope/export/exportmesh.h"
#include "meshscope/export/exportskins.h"
#include "mvm/sequences.h"

inline constexpr float kExportFramesPerSecond = 15.0f;

struct GltfExport {
    const ExportMesh* mesh = nullptr;      // every frame of the model, in order
    const std::vector<ExportSkin>* skins = nullptr;  // one per textured primitive's slot
    std::vector<FrameSequence> sequences;
    std::string name;                       // the node's and mesh's name (UTF-8)
};

// A `.glb` at `path`: one file, buffer and pictures inside.
std::vector<ExportFile> BuildGlb(const GltfExport& what, const std::string& path);

// A `.gltf` at `path` with its buffer (`companionBase` + ".bin") and the skins
// (`companionBase` + "_skinN.png") in the same folder. `companionBase` is a
// path without extension.
std::vector<ExportFile> BuildGltf(const GltfExport& what, const std::string& path, const std::string& companionBase);
