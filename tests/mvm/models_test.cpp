// The model loader, the header report and the general number format.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "platform/ioerror.h"
#include "platform/notify.h"
#include "tests/support/mvmbuilder.h"
#include "tests/support/testsupport.h"
#include "platform/logmessage.h"
#include "mvm/models.h"

namespace {

// Fixture that records what a load says as well as what it stores. Both sinks append to members
// here, so a test can tell a logged report from a user notice. GoogleTest builds a fresh fixture
// for each test, so neither vector carries lines over from another test; cases looped inside one
// test must clear them themselves.
class ModelLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLogSink([this](const std::string& line) { log.push_back(line); });
        SetNotifySink([this](const std::string& text) { notices.push_back(text); });
        dir = ScratchDir("models_test");
    }
    void TearDown() override
    {
        // The lambdas set in SetUp capture this fixture by pointer, so they have to be replaced
        // before it is destroyed. Otherwise a later log line or notice would write into a dead
        // object.
        SetLogSink(nullptr);
        SetNotifySink(nullptr);
    }

    // Loads through a file, as the viewer does.
    void Load(const MvmBuilder& b, TModel& m)
    {
        // Each call overwrites the same file, so a test may load many builders in turn, but only
        // the last one is still on disk.
        std::string path = dir + "/model.mvm";
        b.WriteTo(path);
        LoadModel(m, path);
    }

    // Checks what a failed load must leave behind: no model, no section bytes and zero counts.
    // Version and texture slots are left out on purpose, since emptying a record keeps both.
    static void ExpectEmpty(const TModel& m)
    {
        EXPECT_FALSE(m.HasModel());
        EXPECT_TRUE(m.skins.empty() && m.frames.empty() && m.texCoords.empty() && m.triangles.empty());
        EXPECT_EQ(0, m.numSkins + m.numFrames + m.frameSize + m.numGlCommands + m.numTexCoords + m.numTriangles);
    }

    std::vector<std::string> log;
    std::vector<std::string> notices;
    std::string dir;
};

// A version other than 1 or 2 is turned down with a notice and no log line, and without an
// exception; an exception escaping Load would fail the test. Version 2 gives 19 lines, the 18 of
// the report plus one warning ahead of them.
TEST_F(ModelLoad, VersionDecidesWarningHeaderReportOrRejection)
{
    struct Case {
        const char* name;
        int32_t version;
        bool loads;
        size_t logLines;
        const char* firstLine;
    };
    const Case cases[] = {
        {"version 1 loads without warning", 1, true, 18, "magic: MVM2"},
        {"version 2 warns before the report", 2, true, 19, "-==Warning version 2 model==-"},
        {"version 3 is refused", 3, false, 0, nullptr},
        {"version 0 is refused", 0, false, 0, nullptr},
        {"version -1 is refused", -1, false, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The sinks keep appending across cases, so without clearing, the line counts below would
        // include those of the cases before.
        log.clear();
        notices.clear();
        TModel m;
        Load(MvmBuilder::OneTriangle(c.version), m);
        EXPECT_EQ(c.loads, m.HasModel());
        // This has to be an ASSERT: with fewer than 18 lines, the index log.size() - 18 below
        // would wrap round, as size_t is unsigned.
        ASSERT_EQ(c.logLines, log.size());
        if (c.loads) {
            EXPECT_EQ(c.firstLine, log[0]);
            // Counting from the end finds the start of the report with or without a warning: index
            // 0 of 18 lines for version 1, index 1 of 19 for version 2.
            EXPECT_EQ("magic: MVM2", log[log.size() - 18]);
            EXPECT_TRUE(notices.empty());
            EXPECT_EQ(c.version, m.version);
        } else {
            ExpectEmpty(m);
            EXPECT_EQ(std::vector<std::string>{"Wrong model version: " + std::to_string(c.version)}, notices);
        }
    }
}

TEST_F(ModelLoad, HeaderReportHasEighteenLinesInOrder)
{
    // The origin comes out as its three numbers with nothing between them, so 0, -2.5 and 24 read
    // "0-2.524". The sizes follow from the layout: the frame takes 40 + 3 * 4 = 52 bytes, and the
    // one 64-byte skin at 80 puts the texture coordinates at 144.
    auto b = MvmBuilder::OneTriangle(1).Origin(0.f, -2.5f, 24.f).Patch([](TModelHeader& h) {
        h.numVertices = 1234;     // report-only fields may hold anything
        h.numSurfaces = -7;
        h.offsetSurfaces = 999999;
        h.offsetEnd = -1;
    });
    TModel m;
    Load(b, m);
    ASSERT_TRUE(m.HasModel());
    const std::vector<std::string> expected = {
        "magic: MVM2",
        "version: 1",
        "origin: 0-2.524",
        "frameSize: 52",
        "numSkins: 1",
        "numVertices: 1234",
        "numTexCoords: 3",
        "numTriangles: 1",
        "numGlCommands: 13",
        "numFrames: 1",
        "numSurfaces: -7",
        "offsetSkins: 80",
        "offsetTexCos: 144",
        "offsetTriangles: 156",
        "offsetFrames: 172",
        "offsetGlCommands: 224",
        "offsetSurfaces: 999999",
        "offsetEnd: -1",
    };
    EXPECT_EQ(expected, log);
}

TEST_F(ModelLoad, RecordHoldsTheSectionsAsStored)
{
    auto b = MvmBuilder()
                 .Version(2)
                 .Skin("models/a/one.wal")
                 .Skin("models/a/two.tga")
                 .TexCoord(1, 2)
                 .TexCoord(-3, 400)
                 .Triangle(5, 0, 1, 1)
                 .Frame("run1", {1, 2, 3}, {4, 5, 6}, {{1, 2, 3, 4}})
                 .Frame("run2", {1, 1, 1}, {0, 0, 0}, {{2047, 1023, 2047, 161}})
                 .Fan(1, {{0, 0.5f, 0.25f}, {0, 1, 1}, {0, 0, 0}})
                 .End();
    TModel m;
    m.skinTextures[3] = 77;
    Load(b, m);
    ASSERT_TRUE(m.HasModel());
    EXPECT_EQ(77u, m.skinTextures[3]) << "loading never touches the texture slots";
    EXPECT_EQ(2, m.version);
    // A 40-byte frame header and one version-2 vertex of 5 bytes; the two frames together make the
    // 90 bytes checked below.
    EXPECT_EQ(45, m.frameSize);
    EXPECT_EQ(2, m.numSkins);
    EXPECT_EQ(2, m.numTexCoords);
    EXPECT_EQ(1, m.numTriangles);
    EXPECT_EQ(2, m.numFrames);
    // The fan takes 3 header words and 3 words for each of its 3 vertices, and End adds a
    // terminator: 3 + 9 + 1 = 13. The loader appends one more zero, so the vector holds 14 while
    // the count stays as the file has it.
    EXPECT_EQ(13, m.numGlCommands);
    EXPECT_EQ(14u, m.glCommands.size());
    // The sign of a list's first word tells its kind and the magnitude its vertex count, so -3 is
    // a fan of three. The word after it is the skin slot.
    EXPECT_EQ(-3, m.glCommands[0]);
    EXPECT_EQ(1, m.glCommands[1]);
    EXPECT_EQ(0, m.glCommands.back());
    EXPECT_EQ(128u, m.skins.size());
    EXPECT_EQ(90u, m.frames.size());
    // Pairs of little-endian 16-bit values, kept as raw bytes: -3 is 0xFFFD, stored FD FF, and 400
    // is 0x0190, stored 90 01.
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 2, 0, 0xFD, 0xFF, 0x90, 0x01}), m.texCoords);
    EXPECT_EQ(16u, m.triangles.size());
    EXPECT_EQ(5, m.triangles[0]);
    EXPECT_EQ("models/a/one.wal", SkinName(m, 0));
    EXPECT_EQ("models/a/two.tga", SkinName(m, 1));
    EXPECT_EQ("run1", FrameName(m, 0));
    EXPECT_EQ("run2", FrameName(m, 1));
    // There are two skins and two frames, so 2 is the first index past the end of either; both
    // lookups answer with an empty string.
    for (int bad : {-1, 2})
        EXPECT_EQ("", SkinName(m, bad) + FrameName(m, bad));
}

// The extra zero means a walk over the lists meets an end even if the file has none. Neither
// builder calls End, so the file itself holds no terminator: the six words of a one-vertex list
// come back as seven.
TEST_F(ModelLoad, CommandSequenceAlwaysEndsWithAppendedZero)
{
    struct Case {
        const char* name;
        MvmBuilder builder;
        std::vector<int32_t> words;
    };
    const Case cases[] = {
        {"no GL commands: loaded, only the appended zero",
         MvmBuilder().Frame("f", {1, 1, 1}, {0, 0, 0}, {{}}), {0}},
        {"a list without its own terminator",
         MvmBuilder().Frame("f", {1, 1, 1}, {0, 0, 0}, {{}}).GlWords({1, 0, 0, 0, 0, 0}), {1, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TModel m;
        Load(c.builder, m);
        EXPECT_TRUE(m.HasModel());
        EXPECT_EQ(c.words, m.glCommands);
    }
}

// The name fields are 64 bytes for a skin and 16 for a frame, and both are filled to the last byte
// here. Reading on until a NUL would run into the next skin or the frame's vertices. The magic
// shows the opposite case: its length is passed explicitly to get a NUL into the middle, and the
// report stops there.
TEST_F(ModelLoad, FixedWidthNamesWithoutNulAreTakenWhole)
{
    const std::string skin64(64, 'k');
    auto b = MvmBuilder()
                 .Magic(std::string("A\0CD", 4))
                 .Skin(skin64)
                 .Skin("next")
                 .Frame("abcdefghijklmnop", {1, 1, 1}, {0, 0, 0}, {{1, 2, 3, 4}})
                 .End();
    TModel m;
    Load(b, m);
    EXPECT_EQ(skin64, SkinName(m, 0));
    EXPECT_EQ("next", SkinName(m, 1));
    EXPECT_EQ("abcdefghijklmnop", FrameName(m, 0));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ("magic: A", log[1]);  // after the version-2 warning
}

TEST_F(ModelLoad, UnreadableFilesRaiseAndLeaveTheRecordEmpty)
{
    // A second skin makes the skin section 128 bytes, so an offset of fileSize - 64 leaves room
    // for one skin but not for both.
    const auto base = [] { return MvmBuilder::OneTriangle(2).Skin("models/test/second.wal"); };
    const int32_t fileSize = static_cast<int32_t>(base().Bytes().size());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool headerReported;  // the report comes after texture coordinates, before skins
    };
    // Changes only the header, so its counts and offsets no longer agree with the sections that
    // follow.
    auto patched = [&](std::function<void(TModelHeader&)> patch) { return base().Patch(patch).Bytes(); };
    auto cut = [&](size_t n) {
        auto bytes = base().Bytes();
        bytes.resize(n);
        return bytes;
    };
    // Several cases aim at 32-bit arithmetic. 65536 frames of 65536 bytes make 2^32, which wraps
    // to 0 and would pass for an empty section, and INT32_MAX - 8 plus a 16-byte triangle record
    // passes INT32_MAX. The bounds check has to be done in a wider type to refuse them.
    const Case cases[] = {
        {"empty file", {}, false},
        {"79-byte file", cut(79), false},
        {"header only", cut(80), false},
        {"file one byte short (commands are last)", cut(static_cast<size_t>(fileSize) - 1), false},
        {"frame count past the end", patched([](auto& h) { h.numFrames = 2; }), false},
        {"negative frame count", patched([](auto& h) { h.numFrames = -1; }), false},
        {"negative frame size", patched([](auto& h) { h.frameSize = -52; }), false},
        {"frames overflowing 32 bits", patched([](auto& h) { h.numFrames = 65536; h.frameSize = 65536; }), false},
        {"command count past the end", patched([](auto& h) { h.numGlCommands += 1; }), false},
        {"largest command count", patched([](auto& h) { h.numGlCommands = INT32_MAX; }), false},
        {"negative command count", patched([](auto& h) { h.numGlCommands = -1; }), false},
        {"command offset past the end", patched([=](auto& h) { h.offsetGlCommands = fileSize; }), false},
        {"negative command offset", patched([](auto& h) { h.offsetGlCommands = -4; }), false},
        {"triangle offset near INT32_MAX", patched([](auto& h) { h.offsetTriangles = INT32_MAX - 8; }), false},
        {"negative texture-coordinate count", patched([](auto& h) { h.numTexCoords = INT32_MIN; }), false},
        {"skin count past the end", patched([](auto& h) { h.numSkins = 100; }), true},
        {"negative skin count", patched([](auto& h) { h.numSkins = -2; }), true},
        {"skin offset past the end", patched([=](auto& h) { h.offsetSkins = fileSize - 64; }), true},
    };
    const std::string path = dir + "/bad.mvm";
    for (const auto& c : cases) {
        WriteBytes(path, c.bytes);
        for (bool fromFile : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (fromFile ? " (file)" : " (bytes)"));
            TModel m;
            m.skinTextures[0] = 5;
            // Fills the record with a good model first, so the check for emptiness proves that a
            // failing load clears old data, not merely that a new record starts empty.
            LoadModelFromBytes(m, MvmBuilder::OneTriangle(2).Bytes());
            ASSERT_TRUE(m.HasModel());
            // Drops the 19 lines of the good load, so that only those of the failing one are
            // counted.
            log.clear();
            try {
                if (fromFile)
                    LoadModel(m, path);
                else
                    LoadModelFromBytes(m, c.bytes);
                // Reached only if the load returned normally, since a refused file leaves the try
                // block by exception.
                ADD_FAILURE() << "no error";
            } catch (const QorError& e) {
                EXPECT_STREQ(kReadBeyondEnd, e.what());
            }
            ExpectEmpty(m);
            EXPECT_EQ(5u, m.skinTextures[0]);
            // A readable version-2 header logs its warning first.
            size_t lines = c.bytes.size() >= 80 ? 1u + (c.headerReported ? 18u : 0u) : 0u;
            // Below 80 bytes there is no whole header, hence no line at all. From there on the
            // version-2 warning is logged, and the 18 report lines join it only if the damage lies
            // in the skins, which are read after the report.
            EXPECT_EQ(lines, log.size());
            EXPECT_TRUE(notices.empty());
        }
    }
}

// An offset counts only when its section has entries, so even a negative one does no harm beside a
// count of zero. The origin may be anything too: NaN prints as NAN, -2^-20 as -9.5367431640625E-7,
// and negative zero as a plain 0, all run together.
TEST_F(ModelLoad, ReportOnlyFieldsAndOffsetsOfEmptySectionsNeverStopALoad)
{
    auto b = MvmBuilder()
                 .Version(1)
                 .Origin(std::numeric_limits<float>::quiet_NaN(), -0x1p-20f, -0.0f)
                 .Frame("f", {1, 1, 1}, {0, 0, 0}, {{}})
                 .End()
                 .Patch([](TModelHeader& h) {
                     h.numVertices = -1;
                     h.numSurfaces = INT32_MAX;
                     h.offsetSurfaces = -5;
                     h.offsetEnd = INT32_MIN;
                     h.offsetSkins = -100;       // no skins, no triangles, no texture coordinates:
                     h.offsetTriangles = INT32_MAX;  // their offsets are never used
                     h.offsetTexCos = 1 << 30;
                 });
    TModel m;
    Load(b, m);
    EXPECT_TRUE(m.HasModel());
    ASSERT_EQ(18u, log.size());
    EXPECT_EQ("origin: NAN-9.5367431640625E-70", log[2]);
}

TEST_F(ModelLoad, MissingFileLeavesRecordAsItWasAndSaysNothing)
{
    TModel m;
    LoadModel(m, dir + "/absent.mvm");
    LoadModel(m, dir);  // a directory is no model file either
    ExpectEmpty(m);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(notices.empty());
}

TEST_F(ModelLoad, SameFileTwiceGivesSameRecordAndLines)
{
    auto b = MvmBuilder::OneTriangle(2);
    TModel first, second;
    Load(b, first);
    // Copied before clearing, to compare the second load's lines with these.
    auto firstLog = log;
    log.clear();
    FreeModel(second);
    Load(b, second);
    EXPECT_EQ(firstLog, log);
    EXPECT_EQ(first.glCommands, second.glCommands);
    EXPECT_EQ(first.frames, second.frames);
    EXPECT_EQ(first.skins, second.skins);
    EXPECT_EQ(first.texCoords, second.texCoords);
    EXPECT_EQ(first.triangles, second.triangles);
    EXPECT_EQ(first.frameSize, second.frameSize);
    EXPECT_EQ(first.numFrames, second.numFrames);
}

// Textures are not part of the file's data, so freeing a model must leave their slots for their
// owner to deal with. The second call checks that freeing twice changes nothing more.
TEST(FreeModel, EmptiesSectionsAndCountsButKeepsVersionAndTextures)
{
    TModel m;
    LoadModelFromBytes(m, MvmBuilder::OneTriangle(1).Bytes());
    m.skinTextures[32] = 9;
    ASSERT_TRUE(m.HasModel());
    FreeModel(m);
    FreeModel(m);  // safe on an empty record
    EXPECT_FALSE(m.HasModel());
    EXPECT_TRUE(m.skins.empty() && m.frames.empty() && m.texCoords.empty() && m.triangles.empty());
    EXPECT_EQ(0, m.numSkins + m.numFrames + m.frameSize + m.numGlCommands + m.numTexCoords + m.numTriangles);
    EXPECT_EQ(1, m.version);
    EXPECT_EQ(9u, m.skinTextures[32]);
}

TEST(FormatGeneral, WritesFifteenDigitsWithoutTrailingZeros)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {24, "24"},
        {-2.5, "-2.5"},
        {double(0.1f), "0.100000001490116"},
        {0.1, "0.1"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {123456789012345.0, "123456789012345"},
        {999999999999999.0, "999999999999999"},
        {9999999999999999.0, "1E16"},
        {1e15, "1E15"},
        {1.5e20, "1.5E20"},
        {-1.5e20, "-1.5E20"},
        {0.00001, "0.00001"},
        {0.0000123, "0.0000123"},
        {0.000001, "1E-6"},
        {0.0000099999999999999999, "0.00001"},
        {2.5e-7, "2.5E-7"},
        {double(std::numeric_limits<float>::max()), "3.40282346638529E38"},
        {double(std::numeric_limits<float>::denorm_min()), "1.40129846432482E-45"},
        {std::nan(""), "NAN"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, FormatGeneral(c.value, '.')) << c.value;
    // The separator is passed in and applies to the mantissa of the exponent form as well.
    EXPECT_EQ("-2,5", FormatGeneral(-2.5, ','));
    EXPECT_EQ("1,5E20", FormatGeneral(1.5e20, ','));
    EXPECT_EQ("0.125", FormatGeneral(0.125)) << "the C locale's separator by default";
}

} // namespace
