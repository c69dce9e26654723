// Wavefront OBJ files of one exported frame: the `.obj` (v, vt, vn, one
// usemtl group per skin slot), its `.mtl` and the skins as PNG pictures.
#pragma once

#include <string>
#include <vector>

#include "meshscope/export/exportfiles.h"
#include "meshscope/export/exportmesh.h"
#include "meshscope/export/exportskins.h"

struct ObjExport {
    const ExportMesh* mesh = nullptr;               // exactly one frame
    const std::vector<ExportSkin>* skins = nullptr;
    std::string name;                               // the object's name
};

// The `.obj` at `path`, `companionBase` + ".mtl" and + "_skinN.png" beside it
// (`companionBase` is a path without extension).
std::vector<ExportFile> BuildObj(const ObjExport& what, const std::string& path, const std::string& companionBase);
