// Blender files read through Blender, against a stand-in Blender (a shell
// script named by QOR_BLENDER) that records how it was started and plays
// Blender's part: the arguments that keep the file's scripts from running,
// the file as one argument whatever its name holds, the export read as the
// file's own, a clear message without Blender, Blender's last lines when it
// fails, the time limit, and no temporary file left on any path. The real
// Blender is tested by tests/blender.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

#include "importer/blendfile.h"
#include "importer/importer.h"
#include "importer/sourcebuild.h"
#include "platform/tempdir.h"
#include "tests/support/testsupport.h"

namespace fs = std::filesystem;

namespace {

const char* const kStandIn = R"SH(#!/bin/sh
# Records its arguments (one a line) and its TMPDIR, then does what
# STAND_IN_MODE says.
printf '%s\n' "$@" > "$STAND_IN_DIR/args"
printf '%s\n' "$TMPDIR" > "$STAND_IN_DIR/tmpdir"
ls "$TMPDIR" > "$STAND_IN_DIR/tmpfiles"
case $STAND_IN_MODE in
export)
    echo "Blender 3.4.1"
    while [ "$1" != "--" ]; do shift; done
    cp "$STAND_IN_GLB" "$2" ;;
fail)
    i=1
    while [ $i -le 20 ]; do echo "output line $i"; i=$((i + 1)); done
    echo "Error: something went wrong" >&2
    exit 1 ;;
hang)
    sleep 60 &
    echo $! > "$STAND_IN_DIR/child"
    echo "still working"
    wait ;;
nothing)
    exit 0 ;;
esac
)SH";

class BlendFile : public ::testing::Test {
protected:
    BlendFile() : dir_(ScratchDir("blendfile"))
    {
        standIn_ = dir_ + "/stand-in blender";
        WriteText(standIn_, kStandIn);
        ::chmod(standIn_.c_str(), 0755);
        // A name that a shell would split and expand, and that starts like an option.
        blend_ = dir_ + "/-my model $HOME;*.blend";
        WriteText(blend_, "BLENDER-v304 stands in for a Blender file");
        ::setenv("QOR_BLENDER", standIn_.c_str(), 1);
        ::setenv("STAND_IN_DIR", dir_.c_str(), 1);
        ::setenv("STAND_IN_GLB", (std::string(QOR_SOURCE_DIR) + "/tests/importer/blender/shapekeys.glb").c_str(), 1);
        ::unsetenv("QOR_BLENDER_TIMEOUT");
    }
    ~BlendFile() override
    {
        ::unsetenv("QOR_BLENDER");
        ::unsetenv("QOR_BLENDER_TIMEOUT");
    }

    static void Mode(const char* mode) { ::setenv("STAND_IN_MODE", mode, 1); }

    std::vector<std::string> Args() const
    {
        std::vector<std::string> lines;
        const std::string text = ReadText(dir_ + "/args");
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }

    // What the conversions left in the private temporary folder.
    static std::vector<std::string> LeftBehind()
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(PrivateTempDir()))
            if (entry.path().filename().string().starts_with("blend-"))
                names.push_back(entry.path().string());
        return names;
    }

    std::string dir_, standIn_, blend_;
};

TEST_F(BlendFile, TheSceneBlenderExportsIsReadAsTheFilesOwn)
{
    Mode("export");
    const ImportResult r = ImportModelFiles({blend_}, {});
    ASSERT_EQ(r.model.frames.size(), 11u) << "the shape-key action of the stand-in's glTF";
    EXPECT_EQ(r.model.frames.front().name, "wave01");
    const std::string read = "Read " + blend_ + " through Blender: 16 vertices, 11 frames from 1 animation";
    EXPECT_NE(std::find(r.log.begin(), r.log.end(), read), r.log.end()) << ::testing::PrintToString(r.log);
    // Skins are named after the file, not after the glTF in between.
    ASSERT_FALSE(r.model.skins.empty());
    EXPECT_EQ(r.model.skins[0].name, "models/-my model $HOME;*/skin0.wal");

    // In the background, factory settings, the file's scripts kept from
    // running (the option before the file), then our export script.
    const std::vector<std::string> args = Args();
    ASSERT_EQ(args.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 5),
              (std::vector<std::string>{"--background", "--factory-startup", "--disable-autoexec", "--python-exit-code", "3"}));
    EXPECT_EQ(args[5], blend_) << "the file is one argument, by its absolute path";
    EXPECT_EQ(args[6], "--python");
    EXPECT_EQ(args[8], "--");
    // Its script and its output lie in a folder of the private temporary
    // folder, which is also Blender's temporary folder; all of it is gone.
    const std::string tmp = ReadText(dir_ + "/tmpdir");
    EXPECT_TRUE(tmp.starts_with(PrivateTempDir() + "/blend-")) << tmp;
    EXPECT_EQ(args[7], tmp.substr(0, tmp.size() - 1) + "/export.py");
    EXPECT_EQ(ReadText(dir_ + "/tmpfiles"), "export.py\n");
    EXPECT_EQ(LeftBehind(), std::vector<std::string>{});

    // The viewer's open goes the same way.
    const SourceBuild built = BuildSourceFile(blend_);
    EXPECT_FALSE(built.bytes.empty());
}

TEST_F(BlendFile, WithoutBlenderTheMessageSaysWhatToDo)
{
    const std::string expected = blend_ +
                                 ": Blender files are read through Blender, which is not installed; install it, or "
                                 "export glTF 2.0 from Blender (File > Export > glTF 2.0)";
    const char* oldPath = std::getenv("PATH");
    const std::string kept = oldPath ? oldPath : "";
    const std::string emptyDir = ScratchDir("blendfile-nothing");
    struct Case {
        const char* what;
        std::string blender, path;
    } cases[] = {
        {"no QOR_BLENDER, no blender on PATH", "", emptyDir},
        {"QOR_BLENDER names a program that is not there", dir_ + "/no-blender", kept},
        {"QOR_BLENDER names a name not on PATH", "no-such-blender", emptyDir},
    };
    for (const Case& c : cases) {
        if (c.blender.empty())
            ::unsetenv("QOR_BLENDER");
        else
            ::setenv("QOR_BLENDER", c.blender.c_str(), 1);
        ::setenv("PATH", c.path.c_str(), 1);
        EXPECT_EQ(ErrorTextOf([&] { ImportModelFiles({blend_}, {}); }), expected) << c.what;
        EXPECT_EQ(ErrorTextOf([&] { BuildSourceFile(blend_); }), expected.substr(blend_.size() + 2)) << c.what;
    }
    ::setenv("PATH", kept.c_str(), 1);
    EXPECT_EQ(LeftBehind(), std::vector<std::string>{});
}

TEST_F(BlendFile, FailuresNameTheFileAndShowBlendersLastLines)
{
    Mode("fail");
    const std::string failed = ErrorTextOf([&] { ImportModelFiles({blend_}, {}); });
    EXPECT_TRUE(failed.starts_with(blend_ + ": Blender could not export the scene (exit status 1):\n")) << failed;
    EXPECT_TRUE(failed.ends_with("output line 19\noutput line 20\nError: something went wrong")) << failed;
    EXPECT_EQ(failed.find("output line 12\n"), std::string::npos) << "only the last lines: " << failed;

    Mode("nothing");
    EXPECT_EQ(ErrorTextOf([&] { ImportModelFiles({blend_}, {}); }),
              blend_ + ": Blender could not export the scene (exit status 0)");

    // A missing file is told as such; Blender is not started for it.
    fs::remove(dir_ + "/args");
    EXPECT_EQ(ErrorTextOf([&] { ImportModelFiles({dir_ + "/missing.blend"}, {}); }),
              dir_ + "/missing.blend: File not found");
    EXPECT_FALSE(fs::exists(dir_ + "/args"));
    EXPECT_EQ(LeftBehind(), std::vector<std::string>{});
}

TEST_F(BlendFile, BlenderIsStoppedAtTheTimeLimit)
{
    Mode("hang");
    ::setenv("QOR_BLENDER_TIMEOUT", "1", 1);
    EXPECT_EQ(ErrorTextOf([&] { ImportModelFiles({blend_}, {}); }),
              blend_ + ": Blender did not export the scene within 1 second (QOR_BLENDER_TIMEOUT) and was stopped:\n"
                       "still working");
    // What it started went with it.
    const pid_t child = std::atoi(ReadText(dir_ + "/child").c_str());
    ASSERT_GT(child, 0);
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i) {
        ended = ::kill(child, 0) != 0 || ReadText("/proc/" + std::to_string(child) + "/stat").find(") Z ") != std::string::npos;
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(LeftBehind(), std::vector<std::string>{});
}

TEST_F(BlendFile, BlendBytesInMemoryAreHandedToBlenderAsAFile)
{
    Mode("export");
    const std::vector<uint8_t> bytes = ReadBytes(blend_);
    ImportInput input;
    input.path = "package/model.blend";
    input.bytes = bytes;
    input.inMemory = true;
    const ImportResult r = ImportModel({input}, {});
    EXPECT_EQ(r.model.frames.size(), 11u);
    const std::vector<std::string> args = Args();
    ASSERT_EQ(args.size(), 10u);
    EXPECT_TRUE(args[5].starts_with(PrivateTempDir() + "/blend-")) << args[5];
    EXPECT_EQ(LeftBehind(), std::vector<std::string>{});
}

TEST(BlendFileNames, OnlyBlendEndingsGoThroughBlender)
{
    struct Case {
        const char* path;
        bool blend;
    } cases[] = {
        {"model.blend", true}, {"/a/b/MODEL.BLEND", true}, {".blend", false},
        {"model.blend1", false}, {"model.blend.glb", false}, {"blend", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsBlendFile(c.path), c.blend) << c.path;
    // The viewer's open dialog, drops and command line take them as 3D files.
    EXPECT_TRUE(IsImportableModelFile("model.blend"));
    EXPECT_NE(ImportableModelPatterns().find("*.blend"), std::string::npos);
}

} // namespace
