// `qormvm build`: the importer and the writer behind one command.
#pragma once

#include <string>
#include <vector>

// Runs `qormvm build ARGS...` (the words after "build"). Returns the exit
// status: 0 written, 1 failed (told on standard error, nothing written),
// 2 usage.
int RunBuildCommand(const std::vector<std::string>& args);
