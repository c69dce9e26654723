/*
 * Runs a program with its output and errors on one pipe and gathers the end of what it prints.
 * RunChild prepares the pipe, signals, arguments and environment, spawns, then loops over poll
 * until the output ends, the program ends or the deadline passes. After that it reaps the process
 * and turns the wait status into the result. FindProgram supplies the path that RunChild needs,
 * and LastLines shortens the output for display.
 */
#include "platform/spawn.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ioerror.h"

extern char** environ;

namespace {

bool IsExecutableFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Our environment with `changes` ("NAME=VALUE") put over it.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes)
{
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> out;
    // Our entry is left out when a change has the same name, so that the child does not get two
    // values for one variable.
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& change : changes)
            replaced = replaced || nameOf(change) == nameOf(entry);
        if (!replaced)
            out.push_back(entry);
    }
    out.insert(out.end(), changes.begin(), changes.end());
    return out;
}

// The pointers lead into the given strings, which must stay alive and unchanged until the spawn
// has returned. The closing null marks the end of the array, as posix_spawn requires.
std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// The spawn's file actions and attributes, released on every path.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Owns one file descriptor. Close sets it to -1, so an early Close followed by the destructor does
// not close a number that may have been given out again.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    void Close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// With 16384 bytes kept, nothing is cut until the text passes 36864 bytes, then it drops back to
// 16384. The text may therefore be longer than asked for in between, and RunChild makes the exact
// cut at the end.
void KeepTail(std::string& output, size_t kept)
{
    // Trimmed now and then rather than at every read: a chatty program
    // costs a copy per `kept` bytes, not per read.
    if (output.size() > 2 * kept + 4096)
        output.erase(0, output.size() - kept);
}

} // namespace

std::string FindProgram(const std::string& program)
{
    if (program.empty())
        return "";
    if (program.find('/') != std::string::npos)
        return IsExecutableFile(program) ? program : "";
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The comparison includes dirs.size() so that an empty entry after a last colon is seen too.
    // An empty entry means the current directory: "/bin:" tries /bin and then ".".
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = end == start ? std::string(".") : dirs.substr(start, end - start);
        const std::string candidate = dir + "/" + program;
        if (IsExecutableFile(candidate))
            return candidate;
        start = end + 1;
    }
    return "";
}

ChildRun RunChild(const std::string& program, const std::vector<std::string>& args, const ChildOptions& options)
{
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the programs we start; the copies made by dup2
    // below do not carry the flag, so the child still has its output and errors.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        RaiseIoError(errno);
    Descriptor readEnd(fds[0]), writeEnd(fds[1]);

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, writeEnd.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, writeEnd.Get(), STDERR_FILENO);
    // A group of its own, so that a time limit ends whatever it started too;
    // signals as a fresh program has them, whatever ours are.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Group 0 makes the child's own pid its group number, which the kill of -pid below relies on.
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    // Ignored signals would otherwise stay ignored across the exec.
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    posix_spawnattr_setflags(&setup.attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<std::string> envStrings = ChildEnvironment(options.environment);
    std::vector<char*> argv = Pointers(argStrings);
    std::vector<char*> envp = Pointers(envStrings);

    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), envp.data());
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (spawned != 0)
        RaiseIoError(spawned);
    // Our write end has to go before reading starts: while it is open, the pipe never reports end
    // of output.
    writeEnd.Close();

    ChildRun run;
    const auto deadline = std::chrono::steady_clock::now() + options.timeLimit;
    bool reaped = false;
    int status = 0;
    char buffer[8192];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Whatever was read before the deadline stays in the result; the killed program is reaped
        // after the loop.
        if (left.count() <= 0) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            run.timedOut = true;
            break;
        }
        pollfd p{readEnd.Get(), POLLIN, 0};
        // Waits in slices of at most 200 ms, so that the waitpid below gets its turn even when the
        // pipe stays silent but open.
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 200)));
        if (ready < 0 && errno != EINTR)
            RaiseIoError(errno);
        if (ready > 0) {
            const ssize_t n = ::read(readEnd.Get(), buffer, sizeof buffer);
            if (n > 0) {
                run.output.append(buffer, size_t(n));
                KeepTail(run.output, options.keptOutput);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // End of output: the program has closed it, and normally ended.
            break;
        }
        // A program that has ended while something it started still holds
        // the pipe open is not waited for past its own end.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            // The status is collected now, so the loop after this one must not wait again.
            // Non-blocking reads then take what is left in the pipe without hanging on a process
            // that still holds it open.
            reaped = true;
            ::fcntl(readEnd.Get(), F_SETFL, O_NONBLOCK);
            ssize_t n;
            // The bound, 73728 bytes with the default of 16384 kept, stops the draining when a
            // surviving process goes on writing.
            for (size_t drained = 0; drained < 4 * options.keptOutput + sizeof buffer &&
                                     (n = ::read(readEnd.Get(), buffer, sizeof buffer)) > 0;
                 drained += size_t(n)) {
                run.output.append(buffer, size_t(n));
                KeepTail(run.output, options.keptOutput);
            }
            break;
        }
    }
    readEnd.Close();
    // Reached unreaped after end of output or a kill; an interrupted wait is tried again, while
    // another error gives up and leaves exitStatus and signal at their defaults.
    while (!reaped) {
        if (::waitpid(pid, &status, 0) == pid)
            reaped = true;
        else if (errno != EINTR)
            break;
    }
    if (run.output.size() > options.keptOutput)
        run.output.erase(0, run.output.size() - options.keptOutput);
    if (reaped && WIFEXITED(status))
        run.exitStatus = WEXITSTATUS(status);
    else if (reaped && WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    return run;
}

std::string LastLines(const std::string& output, int count)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < output.size()) {
        // A carriage return ends a line too, so each state of a progress line redrawn in place
        // counts by itself. "\r\n" yields an empty line in between, which the white space test
        // drops.
        size_t end = output.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(start, end - start);
        if (line.find_first_not_of(" \t") != std::string::npos)
            lines.push_back(line.size() > 300 ? line.substr(0, 300) + "..." : line);
        start = end + 1;
    }
    std::string out;
    // Five lines with a count of 2 start at index 3; the comparison first keeps the unsigned
    // subtraction from wrapping when there are fewer lines than asked for.
    const size_t first = lines.size() > size_t(count) ? lines.size() - size_t(count) : 0;
    for (size_t i = first; i < lines.size(); ++i) {
        if (!out.empty())
            out += '\n';
        out += lines[i];
    }
    return out;
}
