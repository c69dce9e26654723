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
// A text file's bytes as a string; WriteText makes the file's folder first.
std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);

// The text of the QorError that `call` raises, or "no error".
std::string ErrorTextOf(const std::function<void()>& call);

// The bytes of a WAL file "skin.wal" of width x height pixels of index 0
// with a black palette.
std::vector<uint8_t> BlankWal(int width, int height);

// A program run to its end: its exit status (-1 when it did not exit
// normally) and everything it wrote.
struct ProcessResult {
    int status = -1;
    std::string out, err;
};
// Runs `argv` (argv[0] a path) in `workDir` (when not empty) with this
// process's environment less the variables in `unset` (e.g. "DISPLAY"),
// standard input closed.
ProcessResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& unset = {},
                         const std::string& workDir = {});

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
