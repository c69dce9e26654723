// Runs a program of ours (or a tool) as a separate process for the tests of
// command lines: its exit status and what it wrote, with no display.
#pragma once

#include <string>
#include <vector>

struct ProgramResult {
    int status = -1;   // the exit status; 128 + N when signal N ended it
    std::string out;   // standard output
    std::string err;   // standard error
};

// Runs argv[0] (a path, or a name looked up in PATH) with the arguments that
// follow, in `workDir` when one is given, with DISPLAY and WAYLAND_DISPLAY
// unset, and waits for it to end.
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& workDir = {});
