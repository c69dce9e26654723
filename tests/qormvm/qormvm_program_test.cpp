// The qormvm program as a shell runs it: without a display, its exit
// statuses, check's lines and info's text and JSON.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "mvm/mvmwriter.h"
#include "tests/mvm/sourcemeshes.h"
#include "tests/support/mvmbuilder.h"
#include "tests/support/testsupport.h"

namespace {

// Starts the qormvm program as a process of its own and checks its status, standard output and
// standard error. The fixture writes five small models into a scratch folder: two built from
// source meshes, one that earns only a warning, one whose header promises more frames than it
// holds, and one of an unsupported version. Each run takes place in that folder, so the models are
// named without a path and the expected lines can be written out in full.
const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

ProcessResult Qormvm(const std::vector<std::string>& args, const std::string& dir)
{
    // The program's own path comes first, as argv[0]; the arguments follow it unchanged.
    std::vector<std::string> argv = {QOR_QORMVM_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, kNoDisplay, dir);
}

class QormvmProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder's name holds a space, so each run also has a working folder with one in its
        // path.
        dir_ = ScratchDir("qormvm program");
        SourceModel tube = TubeModel(8, 3, 12, 4);
        // Names the 12 frames idle1 to idle5 and run1 to run7: f = 5 gives 5 - 4 = 1, f = 11 gives
        // 7. The info test expects two sequences of 5 and 7 frames from these names.
        for (size_t f = 0; f < tube.frames.size(); ++f)
            tube.frames[f].name = (f < 5 ? "idle" : "run") + std::to_string(f < 5 ? f + 1 : f - 4);
        WriteBytes(dir_ + "/built.mvm", BuildMvm(tube, {2, BoundsMode::Frame}).bytes);
        WriteBytes(dir_ + "/flatcube.mvm", BuildMvm(CubeModel(true), {}).bytes);
        // OneTriangle already brings a frame of this name, so the added one repeats it while the
        // file stays readable.
        WriteBytes(dir_ + "/repeats.mvm", MvmBuilder::OneTriangle(2).Frame("frame1", {1, 1, 1}, {0, 0, 0}, {{0, 0, 0, 0}}).Bytes());
        // Only the count in the header changes; the frame data stays as it was, so the section
        // runs past the end of the file.
        WriteBytes(dir_ + "/broken.mvm", MvmBuilder::OneTriangle(2).Patch([](TModelHeader& h) { h.numFrames = 5; }).Bytes());
        WriteBytes(dir_ + "/v3.mvm", MvmBuilder::OneTriangle(2).Version(3).Bytes());
    }
    std::string dir_;
};

TEST_F(QormvmProgram, ExitStatuses)
{
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--help"}, 0},
        {{"check", "built.mvm"}, 0},
        {{"check", "built.mvm", "repeats.mvm"}, 0},          // a warning alone
        {{"check", "--strict", "repeats.mvm"}, 1},          // ... unless strict
        {{"check", "built.mvm", "broken.mvm"}, 1},
        {{"check", "missing.mvm"}, 1},
        {{"check"}, 2},
        {{"check", "--data"}, 2},
        {{"check", "--data", "no such folder", "built.mvm"}, 2},
        {{"check", "--frobnicate", "built.mvm"}, 2},
        {{"info", "built.mvm"}, 0},
        {{"info", "v3.mvm"}, 1},
        {{"info", "broken.mvm"}, 1},
        {{"info"}, 2},
        {{"info", "built.mvm", "repeats.mvm"}, 2},
        {{}, 2},
        {{"frobnicate"}, 2},
    };
    for (const Case& c : cases) {
        const ProcessResult run = Qormvm(c.args, dir_);
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        EXPECT_EQ(run.status, c.status) << line << ": " << run.out << run.err;
        // Only wrong usage points to the help; status 1 is about a file, and its text is checked
        // elsewhere.
        if (c.status == 2) {
            EXPECT_NE(run.err.find("(see 'qormvm --help')"), std::string::npos) << line;
        }
    }
}

TEST_F(QormvmProgram, CheckTellsEachFileItsProblems)
{
    const ProcessResult run = Qormvm({"check", "built.mvm", "repeats.mvm", "broken.mvm", "v3.mvm"}, dir_);
    // The lines follow the order of the arguments, and a sound file gets none. Five frames would
    // end at 172 + 5 * 55 = 447, beyond the 279 bytes there are.
    EXPECT_EQ(run.out, "repeats.mvm: warning: frame name \"frame1\" repeats (frames 0 and 1)\n"
                       "broken.mvm: the frame section (5 x 55 bytes at offset 172) runs past the end of the file "
                       "(279 bytes)\n"
                       "v3.mvm: version 3: the viewer reads versions 1 and 2 only\n");
    // The findings are the command's result and go to standard output; standard error stays empty
    // even though two files fail.
    EXPECT_EQ(run.err, "");
}

TEST_F(QormvmProgram, InfoAsTextAndJson)
{
    const ProcessResult text = Qormvm({"info", "built.mvm"}, dir_);
    ASSERT_EQ(text.status, 0) << text.err;
    // Each line is looked for on its own, so other lines may come between them. Sequence ranges
    // count from 0 and include their last frame.
    for (const char* line : {"magic: MVM2\n", "version: 2\n", "numFrames: 12\n", "sequences: 2\n",
                             "  idle (5): frames 0 to 4\n", "  run (7): frames 5 to 11\n", "skins: 2\n",
                             "  1 models/tube/skin1.wal\n", "numSurfaces: 0\n"})
        EXPECT_NE(text.out.find(line), std::string::npos) << line << "in\n" << text.out;

    const ProcessResult json = Qormvm({"info", "--json", "built.mvm"}, dir_);
    ASSERT_EQ(json.status, 0) << json.err;
    const auto doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["header"]["numFrames"], 12);
    EXPECT_EQ(doc["frames"].size(), 12u);
    // Frame 5 is the first after the five idle frames.
    EXPECT_EQ(doc["frames"][5]["name"], "run1");
    EXPECT_EQ(doc["sequences"][1]["label"], "run (7)");
    EXPECT_EQ(doc["skins"][0], "models/tube/skin0.wal");
    int triangles = 0;
    for (const auto& list : doc["lists"])
        triangles += list["triangles"].get<int>();
    // Summed over all the lists, because how triangles are divided among them may vary while the
    // total may not: 8 * 3 quads of two triangles each, 48.
    EXPECT_EQ(triangles, 8 * 3 * 2);
    // The boxes are those of the frames as drawn.
    const auto& box = doc["frames"][0];
    for (int a = 0; a < 3; ++a)
        EXPECT_LE(box["min"][a].get<double>(), box["max"][a].get<double>());
    EXPECT_NE(text.out.find("\nvertices: 32, 0 kept apart for their normals\n"), std::string::npos) << text.out;

    // A flat-shaded cube: three vertices at each corner, one per face.
    const ProcessResult cube = Qormvm({"info", "flatcube.mvm"}, dir_);
    // 24 vertices at 8 corners leave 24 - 8 = 16 that differ only in their normals; the JSON of
    // the second run must give the same number.
    EXPECT_NE(cube.out.find("\nvertices: 24, 16 kept apart for their normals\n"), std::string::npos) << cube.out;
    const auto cubeDoc = nlohmann::json::parse(Qormvm({"info", "--json", "flatcube.mvm"}, dir_).out);
    EXPECT_EQ(cubeDoc["vertices"]["keptApartForNormals"], 16);
}

TEST_F(QormvmProgram, VersionAndHelp)
{
    const ProcessResult version = Qormvm({"--version"}, dir_);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("qormvm ", 0), 0u) << version.out;
    const ProcessResult help = Qormvm({"--help"}, dir_);
    // Checks only that these words occur, so the help can be reworded around them.
    for (const char* word : {"qormvm build", "qormvm check", "qormvm info", "Exit status"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
}

} // namespace
