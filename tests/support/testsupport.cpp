#include "tests/support/testsupport.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "converter/walfile.h"
#include "platform/ioerror.h"
#include "viewer/gamedata/qorwals.h"
#include "viewer/shell/logmessage.h"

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

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string ErrorTextOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const QorError& e) {
        return e.what();
    }
    return "no error";
}

ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& workDir,
                      const std::vector<std::string>& unset)
{
    int out[2], err[2];
    if (args.empty() || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("RunProgram: no pipes");
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("RunProgram: fork failed");
    if (pid == 0) {
        const int none = ::open("/dev/null", O_RDONLY);
        ::dup2(none, 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        for (const std::string& name : unset)
            ::unsetenv(name.c_str());
        if (!workDir.empty() && ::chdir(workDir.c_str()) != 0)
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    ProgramRun run;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, size_t(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

std::vector<uint8_t> BlankWal(int width, int height)
{
    TFast256 pic;
    pic.SetSize(width, height);
    return WalBytes("skin.wal", pic);
}

ScratchGameData::ScratchGameData(const std::string& scratchName, const std::string& folder)
    : dir_(ScratchDir(scratchName)), data_(dir_ + "/data")
{
    std::filesystem::create_directories(data_ + "/" + folder);
    SetDataDirSource([this] { return data_; });
    SetLogSink([this](const std::string& line) { log_.push_back(line); });
}

ScratchGameData::~ScratchGameData()
{
    SetDataDirSource({});
    SetLogSink({});
}
