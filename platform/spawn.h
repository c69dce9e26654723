// Running another program to its end and collecting what it printed, for
// conversions done by programs of others (Blender). No Qt, no shell: the
// program gets an argument list as it is, and a time limit.
#pragma once

#include <chrono>
#include <string>
#include <vector>

struct ChildRun {
    int exitStatus = -1;     // the program's exit status; -1 when it did not exit by itself
    int signal = 0;          // the signal that ended it, 0 for none
    bool timedOut = false;   // it was still running at the time limit and was killed
    std::string output;      // the end of what it wrote on standard output and error, together
};

struct ChildOptions {
    std::chrono::milliseconds timeLimit{60000};
    // Variables set for the program on top of ours ("NAME=VALUE"; a name
    // given here replaces ours).
    std::vector<std::string> environment;
    // How much of the end of its output is kept.
    size_t keptOutput = 16384;
};

// The path of `program`: a name that holds a "/" as it is, any other name
// looked up on PATH. Empty when there is no executable file of that name.
std::string FindProgram(const std::string& program);

// Starts `program` (a path) with `args` and waits for it: its standard input
// reads nothing, its output and errors are collected together. At the time
// limit it is killed with everything it started (its own process group).
// Raises a QorError with the standard text when it cannot be started.
ChildRun RunChild(const std::string& program, const std::vector<std::string>& args, const ChildOptions& options = {});

// The last `count` lines of `output` that hold more than white space, each
// cut to 300 bytes, joined by newlines.
std::string LastLines(const std::string& output, int count);
