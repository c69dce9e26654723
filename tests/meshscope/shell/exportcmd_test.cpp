// `meshscope --export` run as a process with no display: exit statuses,
// messages, warnings, and nothing left behind when it fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/glbreader.h"
#include "tests/support/mvmbuilder.h"
#include "tests/support/pakbuilder.h"
#include "tests/support/testsupport.h"

namespace fs = std::filesystem;

namespace {

// A small model with one triangle for each of its two skins. The fixture supplies a picture for
// the first skin and none for the second, so an export with the data directory has both a texture
// to write and a warning to give.
MvmBuilder TwoFrames()
{
    MvmBuilder b;
    b.Skin("models/c/skin.pcx").Skin("models/c/gone.pcx");
    b.Frame("stand1", {1, 1, 1}, {0, 0, 0}, {{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}});
    b.Frame("jump1", {1, 1, 1}, {0, 0, 5}, {{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}});
    b.Strip(0, {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}});
    // The second strip uses the same three vertices in the opposite order and belongs to skin 1,
    // so the missing picture really affects a triangle.
    b.Strip(1, {{0, 0, 0}, {2, 0, 1}, {1, 1, 0}});
    return b.End();
}

// Lists the names in one folder without descending into subfolders, so a test can compare
// everything an export left there.
std::vector<std::string> FilesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // The directory iterator gives names in no set order; without the sort the comparisons could
    // fail by chance.
    std::sort(names.begin(), names.end());
    return names;
}

class ExportCommandLine : public ::testing::Test {
protected:
    // Runs before each test. The tests compare the full contents of out_, so it has to start
    // empty, and the model and data are kept outside it.
    void SetUp() override
    {
        dir_ = ScratchDir("export_cli");
        data_ = dir_ + "/data";
        out_ = dir_ + "/out";
        fs::create_directories(data_ + "/models/c");
        fs::create_directories(out_);
        // The pak holds skin.wal although the model asks for skin.pcx. The export still gets a
        // texture for skin 0, so the lookup must accept the .wal in place of the .pcx.
        PakBuilder().AddCompressed("models/c/skin.wal", BlankWal(8, 8)).Write(data_ + "/pak1.pak");
        TwoFrames().WriteTo(dir_ + "/model.mvm");
    }

    // Runs the built program with out_ as its working directory, which is why a relative name such
    // as "m.glb" ends up there. The arguments are taken by value, so putting the program's path in
    // front leaves the caller's list alone.
    ProcessResult Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), QOR_MESHSCOPE_PATH);
        return RunProgram(args, {"DISPLAY", "WAYLAND_DISPLAY"}, out_);
    }

    std::string dir_, data_, out_;
};

TEST_F(ExportCommandLine, ExportsWithoutADisplay)
{
    const std::string model = dir_ + "/model.mvm";
    const auto glb = Run({"--export", "m.glb", "--data", data_, model});
    EXPECT_EQ(glb.status, 0) << glb.err;
    // The missing second skin is a warning; the export goes on.
    EXPECT_EQ(glb.err, "meshscope: warning: skin 1 (models/c/gone.pcx) was not found; its triangles have no texture\n");
    EXPECT_EQ(glb.out, "");
    const GltfRead g = ReadGlb(ReadBytes(out_ + "/m.glb"));
    EXPECT_EQ(g.json["nodes"][0]["name"], "model");
    // Two skins are named but one image is stored, since the missing skin contributes none.
    EXPECT_EQ(g.json["images"].size(), 1u);
    // The frames stand1 and jump1 differ in more than their number, and each gives an animation of
    // its own.
    EXPECT_EQ(g.json["animations"].size(), 2u);

    const auto obj = Run({"--export", "m.obj", "--frame", "jump1", "--data", data_, "--verbose", model});
    EXPECT_EQ(obj.status, 0) << obj.err;
    // With --verbose the progress lines share the error stream with the warning, so the test
    // searches for them instead of comparing the whole text.
    EXPECT_NE(obj.err.find("Loading: " + model + "\n"), std::string::npos) << obj.err;
    EXPECT_NE(obj.err.find("Exported: m.obj\n"), std::string::npos) << obj.err;
    // Frames count from 0, so jump1, the second one, is frame 1.
    EXPECT_NE(ReadText(out_ + "/m.obj").find("# meshscope export: frame 1 \"jump1\""), std::string::npos);
    // m.glb is still there from the first run. The single picture belongs to skin 0.
    EXPECT_EQ(FilesIn(out_), (std::vector<std::string>{"m.glb", "m.mtl", "m.obj", "m_skin0.png"}));
}

TEST_F(ExportCommandLine, TheDataDirectoryComesFromTheSettingsWithoutData)
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(config, nullptr);
    fs::create_directories(std::string(config) + "/meshscope");
    // The settings file takes over the part of --data, which the command below leaves out. The
    // picture s_skin0.png among the results proves that the folder was used.
    WriteText(std::string(config) + "/meshscope/qormdl.ini", "[Misc]\nQorPath=" + data_ + "\n");
    const auto r = Run({"--export", "s.gltf", dir_ + "/model.mvm"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FilesIn(out_), (std::vector<std::string>{"s.bin", "s.gltf", "s_skin0.png"}));
    // The configuration folder is shared with other tests, which must not find this data directory
    // in it.
    fs::remove(std::string(config) + "/meshscope/qormdl.ini");
}

TEST_F(ExportCommandLine, FailuresExitNonZeroAndLeaveNothingBehind)
{
    WriteBytes(dir_ + "/v3.mvm", MvmBuilder::OneTriangle().Version(3).Bytes());
    auto shortFile = TwoFrames().Bytes();
    // Dropping the last 10 bytes leaves the header whole, so loading starts normally and fails
    // when it reaches the end.
    shortFile.resize(shortFile.size() - 10);
    WriteBytes(dir_ + "/short.mvm", shortFile);
    WriteBytes(dir_ + "/empty.mvm", MvmBuilder().Frame("f", {1, 1, 1}, {0, 0, 0}, {}).End().Bytes());
    const std::string model = dir_ + "/model.mvm";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        // Status 2 stands for a command line that was refused, and 1 for a failure while loading
        // or exporting.
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"an unknown extension", {"--export", "m.fbx", model}, 2,
         "meshscope: option '--export' takes a name ending in .glb, .gltf or .obj, not 'm.fbx' (see 'meshscope --help')\n"},
        {"a frame for glTF", {"--export", "m.glb", "--frame", "1", model}, 2,
         "meshscope: option '--frame' goes only with an .obj export (see 'meshscope --help')\n"},
        {"data that is no folder", {"--export", "m.obj", "--data", model, model}, 2,
         "meshscope: option '--data': '" + model + "' is not a folder (see 'meshscope --help')\n"},
        {"no model", {"--export", "m.obj"}, 2,
         "meshscope: option '--export' needs a MODEL to export (see 'meshscope --help')\n"},
        {"a render choice", {"--export", "m.obj", "--size", "64", model}, 2,
         "meshscope: option '--size' goes only with --render (see 'meshscope --help')\n"},
        {"a missing model", {"--export", "m.glb", dir_ + "/none.mvm"}, 1,
         "meshscope: " + dir_ + "/none.mvm: File not found\n"},
        {"a folder as model", {"--export", "m.glb", dir_}, 1, "meshscope: " + dir_ + ": File not found\n"},
        {"a wrong version", {"--export", "m.glb", dir_ + "/v3.mvm"}, 1,
         "meshscope: " + dir_ + "/v3.mvm: Wrong model version: 3\n"},
        {"a model cut short", {"--export", "m.glb", dir_ + "/short.mvm"}, 1,
         "meshscope: " + dir_ + "/short.mvm: Read beyond end of file\n"},
        {"a model without triangles", {"--export", "m.obj", dir_ + "/empty.mvm"}, 1,
         "meshscope: m.obj: The model has no triangles to export\n"},
        {"a frame not in the model", {"--export", "m.obj", "--frame", "2", model}, 1,
         "meshscope: " + model + ": frame 2 is out of range (the model has 2 frames, 0 to 1)\n"},
        {"a frame name not in the model", {"--export", "m.obj", "--frame", "fly1", model}, 1,
         "meshscope: " + model + ": the model has no frame named \"fly1\"\n"},
        {"an output folder that is missing", {"--export", "none/m.glb", "--data", data_, model}, 1,
         "meshscope: warning: skin 1 (models/c/gone.pcx) was not found; its triangles have no texture\n"
         "meshscope: none/m.glb: File not found\n"},
    };
    for (const Case& c : cases) {
        // The rows share one output folder. This works because each must leave it empty; a file
        // left by one row would also show up in the rows after it.
        const ProcessResult r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << c.what;
        // The whole error text is compared, so its order counts too: for the missing output folder
        // the skin warning comes before the error, as the skins are looked up before the file is
        // opened.
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(FilesIn(out_), std::vector<std::string>{}) << c.what;
    }
}

} // namespace
