// qormvm, the model tool: builds MVM models from 3D files (`build`, see
// buildcmd.h), checks them and prints what they hold. No Qt and no display.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

inline constexpr int kQormvmDone = 0;
inline constexpr int kQormvmFailed = 1;  // check: problems found (errors; warnings with --strict)
inline constexpr int kQormvmUsage = 2;

struct QormvmStreams {
    std::ostream& out;  // check's findings, info
    std::ostream& err;  // messages
};

// Runs one command; `args` are the arguments after the program name.
// Returns the exit status. `build` goes to RunBuildCommand.
int RunQormvm(const std::vector<std::string>& args, QormvmStreams streams);

std::string QormvmUsageText();
