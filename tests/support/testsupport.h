// Helpers shared by the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A fresh empty folder below the test's private scratch folder.
std::string ScratchDir(const std::string& name);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);

// The text of the QorError that `call` raises, or "no error".
std::string ErrorTextOf(const std::function<void()>& call);

// A program run to its end: exit status (128 + N when killed by signal N)
// and everything it wrote on standard output and standard error.
struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};
// Runs `args` (args[0] is the program's path) in `workDir` (the current
// folder when empty), with the variables named in `unset` removed from its
// environment and standard input empty.
ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& workDir = "",
                      const std::vector<std::string>& unset = {});

// The bytes of a WAL file "skin.wal" of width x height pixels of index 0
// with a black palette.
std::vector<uint8_t> BlankWal(int width, int height);

// For fixtures to derive from: a game data directory of the test's own. A
// fresh scratch folder dir_ holds data_ (dir_ + "/data", with `folder` made
// below it), which the game-file lookup reads; the viewer's log lines are
// collected in log_. Both hooks are put back when the fixture goes.
class ScratchGameData {
protected:
    ScratchGameData(const std::string& scratchName, const std::string& folder);
    ~ScratchGameData();
    ScratchGameData(const ScratchGameData&) = delete;
    ScratchGameData& operator=(const ScratchGameData&) = delete;

    std::string dir_, data_;
    std::vector<std::string> log_;
};
