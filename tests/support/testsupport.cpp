/*
 * Gives tests scratch folders, whole-file reading and writing, the text of a raised error, a game
 * data directory and a way to run programs. The file helpers build on each other: text goes
 * through the byte functions, and ScratchGameData places its data directory inside a ScratchDir
 * folder.
 */
#include "tests/support/testsupport.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qorwal/walfile.h"
#include "platform/ioerror.h"
#include "meshscope/gamedata/qorwals.h"
#include "platform/logmessage.h"

// The base folder is QOR_TEST_SCRATCH, or the system's temporary folder when that is unset or
// empty. What an earlier call left under the same name is deleted, so two users of one name at the
// same time would wipe each other's files.
std::string ScratchDir(const std::string& name)
{
    const char* base = std::getenv("QOR_TEST_SCRATCH");
    std::filesystem::path dir = std::filesystem::path(base && *base ? base : std::filesystem::temp_directory_path().string()) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty result, just as an empty file does.
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    // In one read rather than a byte at a time: the sanitizer build runs the
    // tests unoptimised, where large files took seconds.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    // The stream was opened at its end, so tellg is the size; its failure value -1 becomes 0.
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max<std::streamoff>(0, in.tellg())));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Keeps only what was really read, should that be less than the size promised.
    bytes.resize(static_cast<size_t>(std::max<std::streamsize>(0, in.gcount())));
    return bytes;
}

std::string ReadText(const std::string& path)
{
    const auto bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Catches QorError alone; any other exception passes on to the test.
std::string ErrorTextOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const QorError& e) {
        return e.what();
    }
    return "no error";
}

std::vector<uint8_t> BlankWal(int width, int height)
{
    TFast256 pic;
    pic.SetSize(width, height);
    return WalBytes("skin.wal", pic);
}

// data_ is built from dir_, so dir_ must stay declared before it. The hooks capture this object,
// and the first reads data_ anew at each call.
ScratchGameData::ScratchGameData(const std::string& scratchName, const std::string& folder)
    : dir_(ScratchDir(scratchName)), data_(dir_ + "/data")
{
    std::filesystem::create_directories(data_ + "/" + folder);
    SetDataDirSource([this] { return data_; });
    SetLogSink([this](const std::string& line) { log_.push_back(line); });
}

// The hooks refer to members of this object, so they must go before the members do.
ScratchGameData::~ScratchGameData()
{
    SetDataDirSource({});
    SetLogSink({});
}

// The status stays -1 when a pipe or the fork fails or a signal ends the child; a folder or
// program that cannot be used gives 127. execv does not search PATH.
ProcessResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& unset,
                         const std::string& workDir)
{
    ProcessResult result;
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0)
        return result;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(out[0]);
        ::close(err[0]);
        ::close(0);
        // Done after the fork, so the test's own environment stays as it was.
        for (const auto& name : unset)
            ::unsetenv(name.c_str());
        if (!workDir.empty() && ::chdir(workDir.c_str()) != 0)
            ::_exit(127);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // Both pipes are drained together, so a child that fills one never blocks.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0 && ::poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(got));
            } else {
                ::close(fds[i].fd);
                // A negative descriptor is skipped by poll and by the check above, while the other
                // pipe is read on.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    // After a failed fork pid is -1, which waitpid would take to mean any child.
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}
