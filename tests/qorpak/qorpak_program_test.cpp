// The qorpak program as a shell runs it: without a display, its exit
// statuses, and entry bytes on standard output unchanged.
#include <gtest/gtest.h>

#include <random>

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
