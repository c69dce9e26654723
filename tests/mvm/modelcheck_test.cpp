// The model check finds each fault planted in a small model, and passes
// every model the writer builds, the demo model and the test models.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "mvm/modelcheck.h"
#include "mvm/mvmwriter.h"
#include "tests/mvm/sourcemeshes.h"
#include "tests/support/mvmbuilder.h"
#include "tests/support/pakbuilder.h"
#include "tests/support/testsupport.h"

namespace {

// Most tests start from the small model made by Sound, plant one fault in it and look for the line
// that CheckModelBytes reports. Header fields are changed through Patch, while bad lists, frames
// and skins are added with the builder's own calls. A problem is either an error or a warning, and
// the tests check which of the two it is. The tests for good models work the other way round:
// Lines turns the problems into text that must be empty, so a failure prints what was found.
std::string Lines(const std::vector<ModelProblem>& problems)
{
    std::string out;
    for (const auto& p : problems)
        out += (p.warning ? "warning: " : "") + p.text + "\n";
    return out;
}

// Two frames of four vertices; vertex 3 is used by the fan only. Without
// `end` the lists wait for more and the end word.
MvmBuilder Sound(int32_t version = 2, bool end = true)
{
    // The strip and the fan fill the first 24 words of the GL commands, which is why a list added
    // by a test is reported at word 24. A frame takes 40 + 4 x 5 = 60 bytes in version 2 and 40 +
    // 4 x 4 = 56 in version 1.
    MvmBuilder b;
    b.Version(version)
        .Skin("models/test/skin.wal")
        .TexCoord(0, 0)
        .TexCoord(63, 0)
        .TexCoord(0, 63)
        .Triangle(0, 0, 1, 2)
        .Triangle(0, 0, 2, 1);
    // Both frames share these vertices. The normal indexes stay below 162, so they raise no
    // warning of their own.
    const std::vector<MvmVertex> v = {{0, 0, 0, 0}, {10, 0, 0, 5}, {0, 10, 0, 7}, {10, 10, 5, 9}};
    b.Frame("stand1", {1, 1, 1}, {0, 0, 0}, v).Frame("stand2", {0.5f, 1, 1}, {1, 2, 3}, v);
    // Between them the two lists use all four vertices, with three different corners each and
    // texture coordinates from 0 to 1. A change to any of this could add a warning to every test
    // that starts from here.
    b.Strip(0, {{0, 0.f, 0.f}, {1, 1.f, 0.f}, {2, 0.f, 1.f}}).Fan(0, {{0, 0.f, 0.f}, {2, 0.f, 1.f}, {3, 1.f, 1.f}});
    // The end word closes the lists, so a test that adds another list passes false and calls End
    // itself afterwards.
    if (end)
        b.End();
    return b;
}

TEST(ModelCheck, FindsEachPlantedFault)
{
    // `problem` holds only the start of a line where the rest depends on offsets the builder works
    // out. The numbers follow from Sound: it has two triangles, two frames and one skin, so an
    // added one is reported as triangle 2, frame 2 or skin 1. Lowering numGlCommands by one cuts
    // off just the closing zero.
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>()> bytes;
        std::string problem;  // the start of the one line expected
        bool warning;
    } cases[] = {
        {"shorter than a header", [] { return std::vector<uint8_t>(50, 0); },
         "the file is 50 bytes long, shorter than the 80-byte header", false},
        {"cut short", [] { auto b = Sound().Bytes(); b.resize(b.size() - 10); return b; },
         "the GL command section (", false},
        {"version 3", [] { return Sound().Patch([](TModelHeader& h) { h.version = 3; }).Bytes(); },
         "version 3: the viewer reads versions 1 and 2 only", false},
        {"frames past the end", [] { return Sound().Patch([](TModelHeader& h) { h.numFrames = 9; }).Bytes(); },
         "the frame section (9 x 60 bytes at offset ", false},
        {"a negative count", [] { return Sound().Patch([](TModelHeader& h) { h.numTriangles = -2; }).Bytes(); },
         "numTriangles is negative (-2)", false},
        {"an offset before the file", [] { return Sound().Patch([](TModelHeader& h) { h.offsetTexCos = -4; }).Bytes(); },
         "the texture coordinate section (3 x 4 bytes at offset -4) starts before the file", false},
        {"more skins than slots",
         [] {
             MvmBuilder b = Sound();
             // Together with the skin from Sound this makes 34, one more than the 33 slots.
             for (int i = 0; i < 33; ++i)
                 b.Skin("models/test/more.wal");
             return b.Bytes();
         },
         "numSkins is 34; the viewer has slots for 33 skins", false},
        {"a frameSize that is not 40 + vertices x 5",
         [] { return Sound().Patch([](TModelHeader& h) { h.numVertices = 5; }).Bytes(); },
         "frameSize 60 is not 40 + 5 vertices x 5 = 65", false},
        {"a version 1 frameSize of version 2", [] { return Sound(1).FrameSize(60).Bytes(); },
         "frameSize 60 is not 40 + 4 vertices x 4 = 56", false},
        {"a list past its section",
         [] { return Sound(2, false).GlWords({7, 0, 5, 0, 0, 0}).Bytes(); },
         "GL command list at word 24 (7 vertices) runs past the end of its section (30 words)", false},
        {"no end word",
         [] { auto b = Sound(); return b.Patch([](TModelHeader& h) { h.numGlCommands -= 1; }).Bytes(); },
         "the GL commands do not end with 0", false},
        {"a vertex index past the frame",
         [] { return Sound(2, false).Strip(0, {{0, 0, 0}, {4, 0, 0}, {1, 0, 0}}).End().Bytes(); },
         "GL command list at word 24: vertex index 4 is not one of the frame's 4 vertices", false},
        {"a skin slot past the table",
         [] { return Sound(2, false).Fan(40, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}).End().Bytes(); },
         "GL command list at word 24 uses skin slot 40, outside 0..32", false},
        {"a texture coordinate index past its section",
         [] { return Sound().Triangle(0, 0, 1, 3).Bytes(); },
         "triangle 2: texture coordinate index 3 is not one of the 3 texture coordinates", false},
        {"a scale that is not finite",
         [] { return Sound().Frame("stand3", {1, NAN, 1}, {0, 0, 0}, {{0, 0, 0, 0}}).Bytes(); },
         "frame 2 (\"stand3\"): its scale is not a finite number", false},
        {"a translate that is infinite",
         [] { return Sound().Frame("stand3", {1, 1, 1}, {0, 0, INFINITY}, {{0, 0, 0, 0}}).Bytes(); },
         "frame 2 (\"stand3\"): its translate is not a finite number", false},
        {"a skin name without NUL", [] { return Sound().Skin(std::string(64, 'k')).Bytes(); },
         "skin 1 has no NUL in its 64 bytes", false},
        {"a texture coordinate that is not a number",
         [] { return Sound(2, false).Strip(0, {{0, NAN, 0}, {1, 0, 0}, {2, 0, 0}}).End().Bytes(); },
         "GL command list at word 24: a texture coordinate is not a finite number", false},

        {"a degenerate triangle",
         [] { return Sound(2, false).Strip(0, {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}).End().Bytes(); },
         "GL command list at word 24: triangle 0 is degenerate (two corners at vertex 1)", true},
        {"a vertex no list uses",
         [] {
             // Sound cannot serve here, because its fan uses vertex 3. This model has a single
             // strip over vertices 0, 1 and 2, which leaves 3 unused.
             MvmBuilder b;
             b.Skin("s.wal").Frame("a", {1, 1, 1}, {0, 0, 0}, {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 1, 0}});
             return b.Strip(0, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}).End().Bytes();
         },
         "1 of the 4 vertices are used by no list (the first: 3)", true},
        {"a frame name that repeats",
         [] { return Sound().Frame("stand1", {1, 1, 1}, {0, 0, 0}, {{0, 0, 0, 0}}).Bytes(); },
         "frame name \"stand1\" repeats (frames 0 and 2)", true},
        {"a texture coordinate outside its skin",
         [] { return Sound(2, false).Strip(0, {{0, 1.5f, 0}, {1, 0, 0}, {2, 0, 0}}).End().Bytes(); },
         "GL command list at word 24: texture coordinates (1.500000, 0.000000) lie outside the skin", true},
        {"a negative pixel coordinate", [] { return Sound().TexCoord(-3, 5).Bytes(); },
         "texture coordinate 3 (-3, 5) lies outside its skin", true},
        {"a list of two vertices", [] { return Sound(2, false).Strip(0, {{0, 0, 0}, {1, 0, 0}}).End().Bytes(); },
         "GL command list at word 24 has 2 vertices, too few to draw a triangle", true},
        {"a skin slot without a skin", [] { return Sound(2, false).Fan(1, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}).End().Bytes(); },
         "GL command list at word 24 uses skin slot 1, but the model has 1 skins (drawn without a texture)", true},
        {"a normal past the table",
         [] { return Sound().Frame("stand3", {1, 1, 1}, {0, 0, 0}, {{0, 0, 0, 0}, {0, 0, 0, 200}}).Bytes(); },
         "frame 2 (\"stand3\"): vertex 1 has normal index 200, past the table's 162", true},
    };
    for (const Case& c : cases) {
        const auto problems = CheckModelBytes(c.bytes());
        const auto found = std::find_if(problems.begin(), problems.end(), [&](const ModelProblem& p) {
            // Calling rfind with position 0 can match only at the start of the text, so this is a
            // prefix test. The kind must agree as well: the right words reported as a warning do
            // not satisfy an error case.
            return p.text.rfind(c.problem, 0) == 0 && p.warning == c.warning;
        });
        // Other lines may come along with the expected one, as a single bad header field can upset
        // several checks.
        EXPECT_NE(found, problems.end()) << c.name << ": got\n" << Lines(problems);
        // A warning case must stay free of errors, which shows that the planted oddity does not
        // make the model count as broken.
        if (c.warning)
            EXPECT_FALSE(HasErrors(problems)) << c.name << ": got\n" << Lines(problems);
        else
            EXPECT_TRUE(HasErrors(problems)) << c.name;
    }
}

TEST(ModelCheck, ManyFaultsOfOneKindGiveOneLine)
{
    // Indexes 9, 7 and 8 are all past the four vertices. The line names the first one met in the
    // list, not the lowest, and counts the other two.
    const auto problems = CheckModelBytes(
        Sound(2, false).Strip(0, {{9, 0, 0}, {1, 0, 0}, {7, 0, 0}, {8, 0, 0}}).End().Bytes());
    // This has to stop the test on failure, since the next line reads the first element.
    ASSERT_EQ(problems.size(), 1u) << Lines(problems);
    EXPECT_EQ(problems[0].text, "GL command list at word 24: vertex index 9 is not one of the frame's 4 vertices (and 2 more like it)");
}

TEST(ModelCheck, SkinsMissingFromTheDataDirectory)
{
    const std::string dir = ScratchDir("check data");
    // The three skins cover the three outcomes: slot 0 is a loose file, slot 1 is found only
    // inside the pak, and slot 2 is nowhere. Each slot is used by some list, and End comes after
    // the added fans.
    const auto bytes = Sound(2, false).Skin("models/test/packed.wal").Skin("models/test/nowhere.wal").Fan(1, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}).Fan(2, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}).End().Bytes();
    std::filesystem::create_directories(dir + "/models/test");
    WriteBytes(dir + "/models/test/skin.wal", BlankWal(8, 8));
    PakBuilder().Add("models/test/packed.wal", BlankWal(8, 8)).Write(dir + "/pak1.pak");
    // Skins are looked up only when a data directory is given. The sound models below are checked
    // without one, and their skin names cause no warning.
    const auto problems = CheckModelBytes(bytes, {dir});
    EXPECT_EQ(Lines(problems), "warning: skin \"models/test/nowhere.wal\" is not in " + dir + "\n");
    EXPECT_TRUE(DataDirHolds(dir, "models/test/packed.wal"));
    // The name climbs out of the directory with ".." and must be refused for that, even though it
    // goes on to a skin.wal path like the one written above.
    EXPECT_FALSE(DataDirHolds(dir, "../check data/models/test/skin.wal")) << "no loose file outside the directory";
}

TEST(ModelCheck, PassesSoundModels)
{
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"the small model, version 1", Sound(1).Bytes()},
        {"the small model, version 2", Sound(2).Bytes()},
        {"the builder's triangle", MvmBuilder::OneTriangle(2).Bytes()},
        {"the builder's box", BoxModel({{"a1", {0, 0, 0}}, {"a2", {1, 0, 0}}}, 8, {"models/box/skin.wal"}).Bytes()},
    };
    // The builds cover both file versions and both ways of setting the bounds, from a small 8 x 3
    // tube to a 40 x 30 one.
    struct Build {
        int32_t version;
        BoundsMode bounds;
        int columns, rows, frames;
    } builds[] = {{1, BoundsMode::Frame, 8, 3, 3}, {2, BoundsMode::Shared, 12, 6, 4}, {2, BoundsMode::Frame, 40, 30, 2}};
    for (const Build& b : builds)
        cases.push_back({"built " + std::to_string(b.columns) + "x" + std::to_string(b.rows) + " version " +
                             std::to_string(b.version),
                         BuildMvm(TubeModel(b.columns, b.rows, b.frames, 11), {b.version, b.bounds}).bytes});
    // Empty text means no warnings either, so the writer may not leave unused vertices or
    // degenerate triangles behind.
    for (const Case& c : cases)
        EXPECT_EQ(Lines(CheckModelBytes(c.bytes)), "") << c.name;
}

TEST(ModelCheck, PassesTheDemoModel)
{
    // QOR_BINARY_DIR has to be a string literal, because the compiler joins it to the one after
    // it.
    const std::string makedemo = QOR_BINARY_DIR "/tools/makedemo";
    // The tool is not part of every build, so the test is skipped when it is absent.
    if (!std::filesystem::exists(makedemo))
        GTEST_SKIP() << "this build has no makedemo";
    const std::string dir = ScratchDir("check demo");
    // The single quotes keep a path with a space, such as one holding "check demo", together as
    // one argument. The test stops here on failure because the next check reads the file this
    // command writes.
    ASSERT_EQ(std::system(("'" + makedemo + "' '" + dir + "' >/dev/null").c_str()), 0);
    // The directory is passed as well, so the skins the demo names must be found there.
    EXPECT_EQ(Lines(CheckModelFile(dir + "/demo.mvm", {dir})), "");
    // A file that cannot be opened comes back as an ordinary problem, and the missing "warning: "
    // prefix shows that it counts as an error.
    EXPECT_EQ(Lines(CheckModelFile(dir + "/missing.mvm")), "cannot be read: File not found\n");
}

} // namespace
