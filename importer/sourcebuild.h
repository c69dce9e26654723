// A 3D file opened where a model is expected (the viewer's open, its
// --render and --export): built in memory as `qormvm build` builds it with
// the default options, with the material pictures as WALs for the skins the
// game data does not hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SourceBuild {
    std::vector<uint8_t> bytes;                   // the model file
    std::vector<std::vector<uint8_t>> skinWals;   // per skin slot: its material's picture as a WAL, or empty
    std::vector<std::string> log;                 // what was read, the writer's notes, the summary line
};

// Raises a QorError when the file cannot be read or built; its text does
// not name the file (the callers do).
SourceBuild BuildSourceFile(const std::string& path);
