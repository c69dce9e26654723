// Exporting the model on show (or one loaded for the command line) to glTF
// 2.0 (`.glb`, or `.gltf` with its `.bin` and PNG skins beside it) or to OBJ
// (`.obj` with its `.mtl` and PNG skins). No Qt, no OpenGL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "meshscope/export/exportskins.h"
#include "mvm/models.h"

enum class ExportFormat { Glb, Gltf, Obj };

// The format that an output name asks for by its extension (".glb", ".gltf",
// ".obj", compared exactly); false for any other.
bool ExportFormatOf(const std::string& path, ExportFormat& format);

struct ExportOptions {
    int32_t frame = 0;        // the frame of an OBJ export
    std::string name;         // the object's name in the file; default: the output's file name
    ExportWarning warn;       // skins that are missing (the export goes on)
};

// Writes every file of the export, all or none, and logs each one written;
// returns their paths. Raises a QorError for a name without a known
// extension, a model that has nothing to export, and a failed write.
std::vector<std::string> ExportModel(const TModel& model, const std::string& path, const ExportOptions& options);

// The path, without extension, of the files written beside `path`: its
// folder and its name with characters that other tools trip over in file
// names and OBJ lines (spaces, quotes, "#", "%" ...) turned into "_".
std::string CompanionBase(const std::string& path);
