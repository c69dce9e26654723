// The qorpak program as a shell runs it: without a display, its exit
// statuses, entry bytes on standard output unchanged, and an extraction
// stopped by Ctrl+C.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/pakbuilder.h"
#include "tests/support/testsupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Noise(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b)
        v = static_cast<uint8_t>(rng());
    return b;
}

// A program started in the background, its standard error going to a file.
class Background {
public:
    Background(const std::vector<std::string>& argv, const std::string& errFile)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Background()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
    }
    bool Running() const { return pid_ > 0; }
    void Signal(int signal) const { ::kill(pid_, signal); }
    // The wait status.
    int Wait()
    {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
};

} // namespace

TEST(QorpakProgram, RunsWithoutADisplay)
{
    const std::string dir = ScratchDir("qorpak program");
    const Bytes binary = Noise(100000, 9);
    PakBuilder().Add("bin", binary).AddCompressed("zeros", Bytes(20000, 0)).Write(dir + "/p.pak");
    const std::vector<std::string> noDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--help"}, 0}, {{"list", "p.pak"}, 0}, {{"cat", "p.pak", "missing"}, 1}, {{"frobnicate"}, 2},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {QOR_QORPAK_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ProcessResult run = RunProgram(argv, noDisplay, dir);
        EXPECT_EQ(run.status, c.status) << c.args[0] << ": " << run.err;
    }
    ProcessResult cat = RunProgram({QOR_QORPAK_PATH, "cat", "p.pak", "bin"}, noDisplay, dir);
    EXPECT_EQ(cat.status, 0);
    EXPECT_EQ(Bytes(cat.out.begin(), cat.out.end()), binary);
    ProcessResult zeros = RunProgram({QOR_QORPAK_PATH, "cat", "p.pak", "zeros"}, noDisplay, dir);
    EXPECT_EQ(zeros.out, std::string(20000, '\0'));
}

// Ctrl+C half-way through a large extraction over an older one: the program
// stops between two entries, leaves no temporary file, keeps every entry it
// put in place, says how many, and exits 130. Every file is the old one or
// the new one, whole; a second run replaces them all.
TEST(QorpakProgram, AnExtractionStoppedByCtrlCLeavesOnlyWholeEntries)
{
    namespace fs = std::filesystem;
    const std::string dir = ScratchDir("qorpak interrupted");
    constexpr size_t kEntries = 30000;
    std::vector<std::string> names;
    std::vector<Bytes> contents;
    std::mt19937 rng(29);
    PakBuilder pak;
    for (size_t k = 0; k < kEntries; ++k) {
        names.push_back("textures/set" + std::to_string(k / 60) + "/tex" + std::to_string(k) + ".wal");
        Bytes bytes(200 + rng() % 301);
        for (auto& b : bytes)
            b = static_cast<uint8_t>(k % 5 == 0 ? (k + bytes.size()) % 3 : rng());  // some compress well
        if (k % 5 == 0)
            pak.AddCompressed(names.back(), bytes);
        else
            pak.Add(names.back(), bytes);
        contents.push_back(std::move(bytes));
    }
    pak.Write(dir + "/big.pak");
    // An older extraction holds every third entry, with other bytes.
    const std::string out = dir + "/out";
    std::map<std::string, Bytes> old;
    for (size_t k = 0; k < kEntries; k += 3) {
        old[names[k]] = Bytes(100 + k % 700, static_cast<uint8_t>(k));
        fs::create_directories(fs::path(out + "/" + names[k]).parent_path());
        WriteBytes(out + "/" + names[k], old[names[k]]);
    }

    // The signal comes once the first entries are in place.
    Background run({QOR_QORPAK_PATH, "extract", dir + "/big.pak", "-C", out}, dir + "/err.txt");
    ASSERT_TRUE(run.Running());
    const std::string first = out + "/" + names[1];  // not there before
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    struct stat st {};
    while (::stat(first.c_str(), &st) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    run.Signal(SIGINT);
    const int status = run.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 130);
    const std::string err = ReadText(dir + "/err.txt");
    std::smatch said;
    ASSERT_TRUE(std::regex_match(err, said, std::regex("qorpak: interrupted: ([0-9]+) of 30000 entries written below " +
                                                       out + "\n")))
        << err;
    const size_t written = std::stoul(said[1]);
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, kEntries);

    std::map<std::string, size_t> index;
    for (size_t k = 0; k < kEntries; ++k)
        index[names[k]] = k;
    size_t fresh = 0, older = 0, freshOverOld = 0;
    for (const auto& e : fs::recursive_directory_iterator(out)) {
        if (!e.is_regular_file())
            continue;
        const std::string name = fs::relative(e.path(), out).generic_string();
        auto k = index.find(name);
        ASSERT_NE(k, index.end()) << "a file that is no entry (a temporary one?): " << name;
        const Bytes bytes = ReadBytes(e.path().string());
        if (bytes == contents[k->second]) {
            ++fresh;
            freshOverOld += old.count(name);
        }
        else if (old.count(name) && bytes == old[name])
            ++older;
        else
            ADD_FAILURE() << name << " is neither the old file nor the new one";
    }
    EXPECT_EQ(fresh, written);
    EXPECT_EQ(older + freshOverOld, old.size());  // no older file went missing

    // Run again to its end, over what the first run left: every entry, whole.
    ProcessResult again = RunProgram({QOR_QORPAK_PATH, "extract", dir + "/big.pak", "-C", out});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "");
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(out))
        files += e.is_regular_file();
    EXPECT_EQ(files, kEntries);
    for (size_t k = 0; k < kEntries; k += 97)
        EXPECT_EQ(ReadBytes(out + "/" + names[k]), contents[k]) << names[k];
}
