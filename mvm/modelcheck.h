// The model check: what in an MVM file would make the viewer or the game
// draw it wrongly. The file is read as the viewer reads it (its header
// reader and loader), then each section is looked through.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct ModelProblem {
    bool warning = false;  // drawn, but likely not as meant
    std::string text;      // one line, without the file's name
};

struct CheckOptions {
    // The game data directory whose loose files and pak1.pak, pak2.pak, ...
    // should hold the skins; empty: skins are not looked up.
    std::string dataDir;
};

// Errors: a header the viewer refuses, sections or frames past the end of
// the file, counts that do not fit their sections, a frameSize other than
// 40 + vertices x (4 or 5), GL command lists that run past their section or
// do not end with 0, vertex or texture-coordinate indices out of range, skin
// slots outside the viewer's 33, scales or translates that are not finite,
// skin names without a NUL.
// Warnings: degenerate triangles, lists on a skin slot the model has no skin
// for, vertices no list uses, frame names that repeat, texture coordinates
// outside their skin, lists too short to draw, normal indices past the
// table, skins the data directory does not hold.
// Many problems of one kind give one line that says how many there are.
std::vector<ModelProblem> CheckModelBytes(std::span<const uint8_t> bytes, const CheckOptions& options = {});

// The same on a file; a file that cannot be read is one error.
std::vector<ModelProblem> CheckModelFile(const std::string& path, const CheckOptions& options = {});

bool HasErrors(const std::vector<ModelProblem>& problems);

// Whether the game data directory holds `gamePath`: a loose file below it,
// or an entry of one of its packages pak1.pak, pak2.pak, ... (up to the first
// number missing).
bool DataDirHolds(const std::string& dataDir, const std::string& gamePath);
