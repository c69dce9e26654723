// The sky box against the recording GL stand-in: which pictures a level
// asks for, which textures it keeps or deletes, and the exact drawing calls.
#include <GL/gl.h>
#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <gtest/gtest.h>

#include "tests/support/glrecorder.h"
#include "tests/support/testsupport.h"
#include "meshscope/gamedata/qorwals.h"
#include "platform/logmessage.h"
#include "meshscope/view/skybox.h"

namespace {

// An uncompressed 4 x 4 TGA, 24 or 32 bits per pixel.
std::vector<uint8_t> SmallTga(int bits)
{
    // The 18 header bytes start as zero and only the needed ones are set: the image type, the low
    // bytes of width and height, and the bits per pixel.
    std::vector<uint8_t> file(18, 0);
    file[2] = 2;
    file[12] = 4;
    file[14] = 4;
    file[16] = uint8_t(bits);
    // Resizing fills only the added bytes, so the header stays as set. The 16 pixels take 48 bytes
    // at 24 bits, 66 in all with the header, or 64 bytes at 32 bits, where the alpha is 0x80 too.
    file.resize(18 + 16 * size_t(bits / 8), 0x80);
    return file;
}

// The order is that of SkyTextures and of the lookups: the index of a suffix is the index of its
// texture, with the six faces at 0 to 5 and the tile at 6.
const char* const kSuffixes[7] = {"lf", "ft", "rt", "bk", "up", "dn", "tile"};

// The sky's textures, switches and scroll are globals, so each test starts from no sky. The data
// directory is a scratch folder, and the log is caught in a list, from which the tests learn which
// pictures were asked for.
class SkyBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        data = ScratchDir("skybox");
        SetDataDirSource([this]() { return data; });
        SetLogSink([this](const std::string& line) { log.push_back(line); });
        // Drops the textures an earlier test may have left. It does not touch SkyTileEnabled,
        // which is therefore set separately below, and the record is cleared last so that these
        // deletions are not counted.
        LoadSkyBox("none");
        SkyTileEnabled = false;
        SkyTileScroll = 0;
        ClearGlCalls();
    }
    void TearDown() override
    {
        // Both callbacks hold a pointer to this fixture, so they must be gone before it is
        // destroyed.
        SetLogSink({});
        SetDataDirSource({});
    }
    // Writes the level's pictures, leaving out those named in `missing`.
    void WriteLevel(const std::string& level, std::vector<std::string> missing = {})
    {
        std::filesystem::create_directories(data + "/env/32bit");
        for (const char* suffix : kSuffixes)
            if (std::find(missing.begin(), missing.end(), suffix) == missing.end())
                WriteBytes(data + "/env/32bit/" + level + suffix + ".tga",
                           SmallTga(std::string(suffix) == "tile" ? 32 : 24));
    }
    // The log lines that mention a game path of the sky, in order.
    std::vector<std::string> AskedFor(const std::string& level)
    {
        // One lookup may be mentioned on several log lines, so a path equal to the last one noted
        // is skipped. A path that returns after another one is noted again, which keeps a wrong
        // order visible. The log is not cleared here: a test that loads twice clears it in
        // between.
        std::vector<std::string> asked;
        for (const auto& line : log)
            for (const char* suffix : kSuffixes) {
                std::string path = "env/32bit/" + level + suffix + ".tga";
                if (line.find(path) != std::string::npos &&
                    (asked.empty() || asked.back() != path))
                    asked.push_back(path);
            }
        return asked;
    }
    void ExpectNames(std::initializer_list<bool> loaded)
    {
        // A name of 0 stands for no texture. Only as many textures are checked as the list has
        // entries, so callers pass all seven.
        size_t i = 0;
        for (bool on : loaded) {
            EXPECT_EQ(SkyTextures[i].name != 0, on) << "texture " << i;
            ++i;
        }
    }

    std::string data;
    std::vector<std::string> log;
};

std::vector<std::string> FacePaths(const std::string& level)
{
    std::vector<std::string> paths;
    // Stops at six to leave out the tile, which a test adds itself where it expects that lookup.
    for (int i = 0; i < 6; ++i)
        paths.push_back("env/32bit/" + level + kSuffixes[i] + ".tga");
    return paths;
}

} // namespace

TEST_F(SkyBox, LevelLoadsSixClampedFacesThenTheTileLayer)
{
    WriteLevel("e1m1");
    LoadSkyBox("e1m1");
    EXPECT_TRUE(SkyEnabled);
    EXPECT_TRUE(SkyTileEnabled);
    ExpectNames({true, true, true, true, true, true, true});
    auto expected = FacePaths("e1m1");
    expected.push_back("env/32bit/e1m1tile.tga");
    EXPECT_EQ(AskedFor("e1m1"), expected);
    // Faces clamp at their edges; the tile repeats.
    int clamps = 0;
    // The third argument is the value set, and each comparison adds 0 or 1. Six faces with two
    // wrap directions each make 12; a clamped tile would make 14.
    for (const auto& c : GlCallsNamed("glTexParameteri"))
        clamps += c.args[2] == GL_CLAMP;
    EXPECT_EQ(clamps, 12);
}

// A sky stays on when some of its pictures are missing: a missing face just has no texture, while
// a missing tile also switches the tile layer off.
TEST_F(SkyBox, LevelsWithoutTileLayerAndMissingPictures)
{
    for (const std::string level : {"e2m2", "e3m5", "e4m2"}) {
        SCOPED_TRACE(level);
        WriteLevel(level);  // tile picture present, yet never used
        // The log would otherwise still hold the lookups of the level before.
        log.clear();
        LoadSkyBox(level);
        EXPECT_TRUE(SkyEnabled);
        EXPECT_FALSE(SkyTileEnabled);
        ExpectNames({true, true, true, true, true, true, false});
        EXPECT_EQ(AskedFor(level), FacePaths(level));
    }

    WriteLevel("e1m2", {"tile", "lf"});
    LoadSkyBox("e1m2");
    EXPECT_TRUE(SkyEnabled);
    EXPECT_FALSE(SkyTileEnabled);
    ExpectNames({false, true, true, true, true, true, false});

    // The caption is used as it is: another case is another game path.
    log.clear();
    LoadSkyBox("E1M2");
    EXPECT_EQ(AskedFor("E1M2"), FacePaths("E1M2"));
    // No picture exists under the upper-case path, and the textures of "e1m2" are gone as well: a
    // load that finds nothing does not keep the old sky.
    ExpectNames({false, false, false, false, false, false, false});
}

TEST_F(SkyBox, NoneDeletesAllSevenTexturesAndReloadMakesNewOnes)
{
    WriteLevel("e1m1");
    LoadSkyBox("e1m1");
    // A copy, since the deletion sets the names in SkyTextures to 0 and they are needed below for
    // comparison.
    std::array<TextureInfo, 7> first = SkyTextures;
    ClearGlCalls();
    LoadSkyBox("none");
    EXPECT_FALSE(SkyEnabled);
    EXPECT_TRUE(SkyTileEnabled);  // left as it was: only read while a sky is on
    auto deleted = GlCallsNamed("glDeleteTextures");
    // One call per texture, in the order of the table; the second recorded argument is the deleted
    // name.
    ASSERT_EQ(deleted.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(deleted[i].args[1], first[i].name);
        EXPECT_EQ(SkyTextures[i].name, 0u);
    }
    ClearGlCalls();
    // All names are 0 by now, so a second "none" has nothing to delete.
    LoadSkyBox("none");
    EXPECT_TRUE(GlCallsNamed("glDeleteTextures").empty());

    LoadSkyBox("e1m1");
    LoadSkyBox("e1m1");  // the same level again: deleted and loaded anew
    // Seven and not fourteen: the first of the two loads starts from an empty table and only the
    // second has textures to delete.
    EXPECT_EQ(GlCallsNamed("glDeleteTextures").size(), 7u);
    // Each new name is compared with all seven old ones, so an old texture that turns up in
    // another slot is found too.
    for (size_t i = 0; i < 7; ++i)
        for (size_t j = 0; j < 7; ++j)
            EXPECT_NE(SkyTextures[i].name, first[j].name);
}

namespace {

// Writes out the calls for a cube from -10 to 10 around the origin, each face being one bind and
// one polygon of four corners. That makes 11 calls a face and 66 a cube.
std::vector<GlCall> ExpectedCube(const std::array<uint32_t, 7>& names)
{
    struct Corner {
        double s, t, x, y, z;
    };
    struct Face {
        int texture;
        Corner c[4];
    };
    // The first number is the index into the names, so the drawing order is front, back, left,
    // right, up, down and differs from the loading order. The corners of each face keep their
    // order, as it decides which side is culled.
    const Face faces[6] = {
        {1, {{0, 0, 10, 10, 10}, {0, 1, 10, -10, 10}, {1, 1, -10, -10, 10}, {1, 0, -10, 10, 10}}},
        {3, {{1, 0, 10, 10, -10}, {0, 0, -10, 10, -10}, {0, 1, -10, -10, -10}, {1, 1, 10, -10, -10}}},
        {0, {{0, 0, -10, 10, 10}, {0, 1, -10, -10, 10}, {1, 1, -10, -10, -10}, {1, 0, -10, 10, -10}}},
        {2, {{1, 0, 10, 10, 10}, {0, 0, 10, 10, -10}, {0, 1, 10, -10, -10}, {1, 1, 10, -10, 10}}},
        {4, {{0, 0, -10, 10, -10}, {0, 1, 10, 10, -10}, {1, 1, 10, 10, 10}, {1, 0, -10, 10, 10}}},
        {5, {{0, 1, -10, -10, -10}, {1, 1, -10, -10, 10}, {1, 0, 10, -10, 10}, {0, 0, 10, -10, -10}}},
    };
    std::vector<GlCall> calls;
    for (const auto& f : faces) {
        calls.push_back({"glBindTexture", {GL_TEXTURE_2D, double(names[size_t(f.texture)])}});
        calls.push_back({"glBegin", {GL_POLYGON}});
        for (const auto& c : f.c) {
            calls.push_back({"glTexCoord2f", {c.s, c.t}});
            calls.push_back({"glVertex3f", {c.x, c.y, c.z}});
        }
        calls.push_back({"glEnd", {}});
    }
    return calls;
}

// A square 400 units wide, one unit above the origin. The repeat is the texture coordinate at its
// far edge: 40 gives one picture every 10 units, 80 one every 5.
std::vector<GlCall> TileLayer(double repeat)
{
    return {{"glBegin", {GL_POLYGON}},       {"glTexCoord2f", {0, 0}},
            {"glVertex3f", {-200, 1, -200}}, {"glTexCoord2f", {0, repeat}},
            {"glVertex3f", {200, 1, -200}},  {"glTexCoord2f", {repeat, repeat}},
            {"glVertex3f", {200, 1, 200}},   {"glTexCoord2f", {repeat, 0}},
            {"glVertex3f", {-200, 1, 200}},  {"glEnd", {}}};
}

void ExpectCalls(const std::vector<GlCall>& got, const std::vector<GlCall>& want)
{
    // Ends the comparison when the lengths differ, as the loop would otherwise read past the end
    // of the shorter list.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].name, want[i].name) << "call " << i;
        EXPECT_EQ(got[i].args, want[i].args) << "call " << i << " " << want[i].name;
    }
}

void Append(std::vector<GlCall>& to, const std::vector<GlCall>& more) { to.insert(to.end(), more.begin(), more.end()); }

} // namespace

TEST_F(SkyBox, DrawSkyPassesStatesAndTileLayersInOrder)
{
    // The names are put straight into the table, with no picture loaded, so that every expected
    // bind is known in advance. A missing face is still drawn, with texture 0.
    const std::array<uint32_t, 7> names = {21, 22, 23, 24, 0, 26, 27};  // "up" missing: binds 0
    for (size_t i = 0; i < 7; ++i)
        SkyTextures[i].name = names[i];

    for (bool tile : {false, true}) {
        SCOPED_TRACE(tile ? "with tile layer" : "without tile layer");
        SkyTileEnabled = tile;
        SkyTileScroll = 0.5f;
        ClearGlCalls();
        DrawSky();

        // The first pass draws the cube solid: no alpha test, no blending and no depth writes, so
        // that whatever follows can be drawn over it.
        std::vector<GlCall> want = {{"glColor3ub", {255, 255, 255}}, {"glCullFace", {GL_BACK}},
                                    {"glDisable", {GL_ALPHA_TEST}},  {"glDepthMask", {GL_FALSE}},
                                    {"glDisable", {GL_BLEND}}};
        Append(want, ExpectedCube(names));
        want.push_back({"glEnable", {GL_BLEND}});
        if (tile) {
            // The sum is made in 32 bits and then widened, as the calls are compared exactly; the
            // double 0.51 would not match. The scroll is advanced before it is used, so the first
            // layer already moves by 0.51.
            const double scroll = double(0.5f + 0.01f);
            Append(want, {{"glBindTexture", {GL_TEXTURE_2D, 27}},
                          {"glDisable", {GL_DEPTH_TEST}},
                          {"glMatrixMode", {GL_TEXTURE}},
                          {"glPushMatrix", {}},
                          {"glTranslatef", {scroll, 0, 0}},
                          {"glColor4ub", {255, 255, 255, 128}}});
            Append(want, TileLayer(40));
            // The matrix is not reset between the layers, so this shift adds to the first one: the
            // second layer is moved by 0.51 in s and by half of that, 0.255, in t.
            want.push_back({"glTranslatef", {0, double(float(scroll) * 0.5f), 0}});
            Append(want, TileLayer(80));
            Append(want, {{"glPopMatrix", {}}, {"glEnable", {GL_DEPTH_TEST}}});
        }
        Append(want, {{"glDepthMask", {GL_TRUE}}, {"glColor4ub", {255, 255, 255, 255}}});
        // The cube is drawn a second time over the tile layers, now with blending and depth writes
        // on, so the faces' own alpha decides how much of the layers shows through.
        Append(want, ExpectedCube(names));
        Append(want, {{"glEnable", {GL_ALPHA_TEST}}, {"glCullFace", {GL_FRONT}}});
        ExpectCalls(GlCalls(), want);
        // The scroll moves only while the tile layer is drawn.
        EXPECT_FLOAT_EQ(SkyTileScroll, tile ? 0.51f : 0.5f);
    }
}

TEST_F(SkyBox, TileScrollAfterOneHundredPaints)
{
    SkyTileEnabled = true;
    SkyTileScroll = 0;
    // Adding 0.01 a hundred times in 32 bits does not give exactly 1, so the same additions are
    // repeated here and compared exactly; the tolerance below only confirms the size of the sum.
    float sum = 0;
    for (int i = 0; i < 100; ++i) {
        DrawSky();
        sum += 0.01f;
    }
    EXPECT_EQ(SkyTileScroll, sum);  // the 32-bit sum of the steps, never wrapped
    EXPECT_NEAR(SkyTileScroll, 1.0f, 1e-4f);
}

namespace {

// The GL state that drawing leaves behind, followed through the recorded
// calls from the state the view sets up (InitGL) with 2D texturing on.
struct TrackedState {
    // The keys are doubles because the recorder keeps all arguments as doubles. The scissor test
    // starts off and is listed so that a drawing which leaves it on is noticed.
    std::map<double, bool> enabled = {{GL_DEPTH_TEST, true}, {GL_CULL_FACE, true}, {GL_BLEND, true},
                                      {GL_ALPHA_TEST, true}, {GL_TEXTURE_2D, true}, {GL_SCISSOR_TEST, false}};
    std::vector<double> depthMask = {GL_TRUE}, cullFace = {GL_FRONT}, colour = {255, 255, 255, 255},
                        alphaFunc = {GL_GREATER, 0.1f}, depthFunc = {GL_LESS}, depthRange = {0, 1},
                        texEnv = {GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE}, matrixDepth = {0};

    void Follow(const std::vector<GlCall>& calls)
    {
        // Later calls overwrite earlier ones, so only the final state counts and two drawings may
        // differ in their calls. Matrix pushes and pops are counted up and down. Calls not named
        // here, such as glBindTexture or glMatrixMode, are passed over and do not take part in the
        // comparison.
        for (const auto& c : calls) {
            if (c.name == "glEnable")
                enabled[c.args[0]] = true;
            else if (c.name == "glDisable")
                enabled[c.args[0]] = false;
            else if (c.name == "glDepthMask")
                depthMask = c.args;
            else if (c.name == "glCullFace")
                cullFace = c.args;
            else if (c.name == "glColor4ub")
                colour = c.args;
            else if (c.name == "glColor3ub")
                colour = {c.args[0], c.args[1], c.args[2], 255};
            else if (c.name == "glAlphaFunc")
                alphaFunc = c.args;
            else if (c.name == "glDepthFunc")
                depthFunc = c.args;
            else if (c.name == "glDepthRange")
                depthRange = c.args;
            else if (c.name == "glTexEnvi")
                texEnv = c.args;
            else if (c.name == "glPushMatrix")
                ++matrixDepth[0];
            else if (c.name == "glPopMatrix")
                --matrixDepth[0];
        }
    }
    // Compares every member, so a state added to the struct is compared without further work.
    bool operator==(const TrackedState&) const = default;
};

} // namespace

TEST_F(SkyBox, TheFastSkyLeavesTheStateAndTheScrollOfTheReference)
{
    const std::array<uint32_t, 7> names = {21, 22, 23, 24, 0, 26, 27};
    // The faces have a size and all but one are marked opaque, so that the fast drawing meets both
    // kinds as well as the face without a texture.
    for (size_t i = 0; i < 7; ++i) {
        SkyTextures[i].name = names[i];
        SkyTextures[i].width = SkyTextures[i].height = 64;
        SkyTextures[i].opaque = i != 2;
    }
    for (bool tile : {false, true}) {
        SCOPED_TRACE(tile ? "with tile layer" : "without tile layer");
        SkyTileEnabled = tile;
        TrackedState reference, fast;
        SkyTileScroll = 0;
        ClearGlCalls();
        // Three paints in a row also show a state or a scroll step that goes wrong only from one
        // paint to the next.
        for (int i = 0; i < 3; ++i)
            DrawSky();
        // Followed before the record is cleared for the fast drawing, and the scroll is saved
        // before it is reset, so both methods start from the same point.
        reference.Follow(GlCalls());
        const float referenceScroll = SkyTileScroll;
        SkyTileScroll = 0;
        ClearGlCalls();
        for (int i = 0; i < 3; ++i)
            DrawSkyFast();
        fast.Follow(GlCalls());
        EXPECT_TRUE(fast == reference);
        EXPECT_EQ(SkyTileScroll, referenceScroll);
        // Equality alone would also hold if both drawings left a matrix pushed or the scissor test
        // on, so these two are checked against fixed values.
        EXPECT_EQ(fast.matrixDepth, std::vector<double>{0});
        EXPECT_FALSE(fast.enabled[GL_SCISSOR_TEST]);
    }
}
