// `meshscope --export` and `--render` on 3D files: the model is built as the
// window builds it, and a file that cannot be built fails with its name.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/mvmbuilder.h"
#include "tests/support/testsupport.h"

namespace fs = std::filesystem;

namespace {

// Runs the real program on a small two-frame model and checks its exit status, its error text and
// the files it leaves. SetUp writes the model and an empty data directory, and Run completes each
// command line. The test first exports the model to glb, then uses that glb as the input of both
// modes.
class SourceFilesCommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = ScratchDir("source_cli");
        fs::create_directories(dir_ + "/data");
        MvmBuilder b;
        b.Skin("models/c/skin.wal");
        b.Frame("stand1", {1, 1, 1}, {0, 0, 0}, {{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}});
        b.Frame("stand2", {1, 1, 1}, {0, 0, 5}, {{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}});
        b.Strip(0, {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}});
        b.End().WriteTo(dir_ + "/model.mvm");
    }

    ProcessResult Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), QOR_MESHSCOPE_PATH);
        // The options go in before the last argument, so callers must put the input file last.
        args.insert(args.end() - 1, {"--data", dir_ + "/data"});
        return RunProgram(args, {"DISPLAY", "WAYLAND_DISPLAY"}, dir_);
    }

    std::string dir_;
};

TEST_F(SourceFilesCommandLine, RenderAndExportTakeA3DFile)
{
    // The two commands after this read m.glb, so a failure ends the test here.
    ASSERT_EQ(Run({"--export", "m.glb", dir_ + "/model.mvm"}).status, 0);
    const ProcessResult obj = Run({"--export", "again.obj", "--frame", "stand2", dir_ + "/m.glb"});
    EXPECT_EQ(obj.status, 0) << obj.err;
    EXPECT_TRUE(fs::exists(dir_ + "/again.obj"));
    const ProcessResult png = Run({"--render", "m.png", "--size", "64", "--frame", "stand2", dir_ + "/m.glb"});
    EXPECT_EQ(png.status, 0) << png.err;
    EXPECT_TRUE(fs::exists(dir_ + "/m.png"));

    WriteBytes(dir_ + "/bad.obj", {'n', 'o', 't', '\n'});
    for (const char* out : {"bad.png", "bad.glb"}) {
        const ProcessResult bad = Run({std::string(out).ends_with(".png") ? "--render" : "--export", out, dir_ + "/bad.obj"});
        EXPECT_EQ(bad.status, 1) << out;
        // rfind from position 0 matches only at the start, so this is a prefix test.
        EXPECT_EQ(bad.err.rfind("meshscope: " + dir_ + "/bad.obj: ", 0), 0u) << bad.err;
        EXPECT_FALSE(fs::exists(dir_ + "/" + out));
    }
}

} // namespace
