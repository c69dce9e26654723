// `qormvm build` as a user runs it: what it prints, what it writes, and that
// a failure writes nothing and leaves an older output as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "platform/bytereader.h"
#include "platform/fileio.h"
#include "qormvm/buildcmd.h"
#include "tests/support/gltfmaker.h"
#include "tests/support/jpegwriter.h"
#include "tests/support/pngwriter.h"
#include "tests/support/testsupport.h"
#include "tests/support/tgawriter.h"
#include "mvm/models.h"

namespace fs = std::filesystem;
using J = nlohmann::json;

namespace {

// Runs the build command inside the test process and compares its exit status, its two output
// streams and the files it leaves with what a user should see. The tests share a scratch folder
// that starts with square.glb and its picture body.png; they pass arguments through Build and read
// the model back with LoadModelFromBytes, or a WAL as plain bytes. Where a WAL has to match the
// converter, the separate qorwal program is run on the same picture and the two files are
// compared. Status 1 marks an input or output that failed, status 2 a wrong command line.
struct BuildRun {
    int status = 0;
    std::string out, err;
};

// Captures the output by swapping the stream buffers of std::cout and std::cerr, which belong to
// the whole process, so two calls must not overlap. The old buffers go back before the local
// streams end; otherwise later output would go into destroyed buffers.
BuildRun Build(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
    BuildRun r;
    r.status = RunBuildCommand(args);
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// Gives three samples per pixel, row by row. Red is x * 40 modulo 256, so x = 7 gives 280 - 256 =
// 24 and the values repeat only after 32 columns. At 32 x 16 all 512 pixels differ, more colours
// than a one-byte palette index can tell apart, so a comparison with the converter also covers how
// colours are reduced.
std::vector<uint8_t> Picture(int32_t w, int32_t h)
{
    PngLayout p;
    p.width = w;
    p.height = h;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            p.samples.insert(p.samples.end(), {uint16_t(x * 40 % 256), uint16_t(y * 30 % 256), uint16_t(90)});
    return MakePng(p);
}

// A square of two triangles on one material whose picture lies beside the
// file as "body.png", named by a game path.
std::vector<uint8_t> SquareGlb()
{
    GltfMaker g;
    // The corners run round the square, and each texture coordinate below belongs to the corner of
    // the same position in the list: (0, 0, 0) has (0, 1), (1, 1, 0) has (1, 0).
    const int pos = g.Floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, "VEC3", true);
    const int uv = g.Floats({0, 1, 1, 1, 1, 0, 0, 0}, "VEC2");
    // Both triangles use corners 0 and 2, the shared diagonal, so four vertices are enough for the
    // two.
    const int indices = g.Shorts({0, 1, 2, 0, 2, 3});
    J prim;
    prim["attributes"] = J{{"POSITION", pos}, {"TEXCOORD_0", uv}};
    prim["indices"] = indices;
    g.TexturedMesh(prim);
    // The uri says where the picture is read from, the name is what the model stores as its skin.
    // This comes after TexturedMesh because the assignment replaces the whole images array.
    g.json["images"] = J::array({J{{"name", "models/square/body.wal"}, {"uri", "body.png"}}});
    return g.Glb();
}

class QormvmBuild : public ::testing::Test {
protected:
    // The picture must lie in the same folder as the .glb, since the uri in it is relative. Tests
    // that need another picture write over body.png.
    QormvmBuild() : dir_(ScratchDir("qormvm_build"))
    {
        WriteBytes(dir_ + "/square.glb", SquareGlb());
        WriteBytes(dir_ + "/body.png", Picture(30, 16));
    }
    std::string dir_;
};

TEST_F(QormvmBuild, WritesTheModelAndSaysWhatItRead)
{
    const std::string out = dir_ + "/square.mvm";
    const BuildRun r = Build({dir_ + "/square.glb", "-o", out, "--version", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The command reports in two steps, first what it read and then what it built, so a fault in
    // reading can be told from one in building.
    EXPECT_NE(r.out.find("Read " + dir_ + "/square.glb: 4 vertices, 1 frame\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Built " + out + ": 4 vertices, 2 triangles, 1 frames"), std::string::npos) << r.out;

    TModel m;
    LoadModelFromBytes(m, ReadBytes(out));
    EXPECT_EQ(m.version, 2);
    EXPECT_EQ(m.numFrames, 1);
    // SquareGlb sets no frame name of its own; the expected one equals the input's file name
    // without its extension.
    EXPECT_EQ(FrameName(m, 0), "square");
    ASSERT_EQ(m.numSkins, 1);
    // Reads the first skin name as a C string from the start of the skin block, which relies on a
    // zero byte after the name.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.skins.data())), "models/square/body.wal");
    // The skin is 32 x 16 (30 rounded): the coordinates are in those pixels.
    std::set<std::pair<int16_t, int16_t>> st;
    ByteReader coords(m.texCoords);
    for (int32_t i = 0; i < m.numTexCoords; ++i) {
        // Each coordinate is a pair of 16-bit numbers, s before t.
        const int16_t s = coords.I16();
        st.insert({s, coords.I16()});
    }
    // A texture coordinate of 1 becomes the full side, 32 or 16, not the last pixel 31 or 15.
    EXPECT_EQ(st, (std::set<std::pair<int16_t, int16_t>>{{0, 0}, {32, 0}, {32, 16}, {0, 16}}));

    // Also covers options placed before the input and the --output= form, and writes over the
    // model of the first run.
    const BuildRun quiet = Build({"-q", dir_ + "/square.glb", "--output=" + out});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
}

TEST_F(QormvmBuild, SkinsOutWritesTheWalThatTheConverterMakesOfThePicture)
{
    const std::string skins = dir_ + "/skins";
    const BuildRun r = Build({dir_ + "/square.glb", "-o", dir_ + "/s.mvm", "--skins-out", skins});
    ASSERT_EQ(r.status, 0) << r.err;
    // The WAL lands below the given folder under the skin's whole game path, with the folders in
    // between created.
    const std::string wal = skins + "/models/square/body.wal";
    ASSERT_TRUE(fs::exists(wal)) << r.out;

    // A picture of WAL sides: the WAL is byte for byte the one qorwal -e
    // makes of it.
    const std::string conv = dir_ + "/conv";
    // The converter leaves its WAL beside the picture, so it gets a folder of its own, away from
    // what the build writes.
    fs::create_directories(conv);
    WriteBytes(conv + "/body.png", Picture(32, 16));
    WriteBytes(dir_ + "/body.png", Picture(32, 16));
    const ProcessResult e = RunProgram({QOR_QORWAL_PATH, "--no-window", "-e", conv + "/body.png"}, {"DISPLAY"});
    ASSERT_EQ(e.status, 0) << e.err;
    // Writes to skins2, because the WAL of the first run, made from the 30 x 16 picture, is still
    // checked at the end.
    const BuildRun even = Build({dir_ + "/square.glb", "-o", dir_ + "/t.mvm", "--skins-out", dir_ + "/skins2"});
    ASSERT_EQ(even.status, 0) << even.err;
    EXPECT_EQ(ReadBytes(dir_ + "/skins2/models/square/body.wal"), ReadBytes(conv + "/body.wal"));
    // The picture of 30 x 16 became a WAL of 32 x 16.
    const std::vector<uint8_t> scaled = ReadBytes(wal);
    // The width is the 32-bit number at byte 36 of the WAL and the height the one at byte 40.
    EXPECT_EQ(GetI32(scaled.data() + 36), 32);
    EXPECT_EQ(GetI32(scaled.data() + 40), 16);
}

TEST_F(QormvmBuild, SkinsOutWritesJpegAndTgaPicturesAsQorwalConvertsThem)
{
    // Two materials, a JPEG and a TGA picture, named by Windows paths in the
    // .mtl; --skin names them after the pictures, as qorwal -e names its WALs.
    const std::string folder = dir_ + "/pictures";
    fs::create_directories(folder + "/maps");
    // Colours are packed as 0xRRGGBB: red climbs to 31 * 8 = 248 and green to 15 * 16 = 240, so
    // neither spills into its neighbour.
    WriteBytes(folder + "/maps/a.jpg",
               MakeJpeg(RgbJpeg(32, 16, [](int x, int y) { return uint32_t(x * 8) << 16 | uint32_t(y * 16) << 8; })));
    // Blue is x * 16 + y, from 0 to 255, a different value for each of the 256 pixels; the top
    // byte is 0x7F throughout, so the picture is neither opaque nor empty in its fourth channel.
    WriteBytes(folder + "/b.tga",
               MakeTga(TrueColorTga(16, 16, 32, true, [](int x, int y) { return 0x7F000000u | uint32_t(x * 16 + y); })));
    // The first path must be found although it has backslashes, the second by its last part alone
    // and in another letter case, as b.tga beside the .obj. The temporary stream closes at the end
    // of the statement, so the file is complete before the build reads it.
    std::ofstream(folder + "/two.mtl") << "newmtl a\nmap_Kd .\\maps\\a.jpg\nnewmtl b\nmap_Kd D:\\work\\B.TGA\n";
    std::ofstream(folder + "/two.obj") << "mtllib two.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                          "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                          "usemtl a\nf 1/1 2/2 3/3\nusemtl b\nf 1/1 3/3 4/4\n";
    const std::string skins = dir_ + "/skins3";
    // The two --skin options are matched to the materials in order, a then b.
    const BuildRun r = Build({folder + "/two.obj", "-o", dir_ + "/two.mvm", "--skins-out", skins, "--skin",
                              "models/two/a.wal", "--skin", "models/two/b.wal"});
    ASSERT_EQ(r.status, 0) << r.err;
    // A picture that was not found would only be mentioned in the output, with the status still
    // open to be 0, so the text is checked as well.
    EXPECT_EQ(r.out.find("has no picture"), std::string::npos) << r.out;

    const std::string conv = dir_ + "/conv3";
    fs::create_directories(conv);
    // Both pictures go into one folder, so that the two WALs come out side by side under the names
    // the loop below expects.
    fs::copy_file(folder + "/maps/a.jpg", conv + "/a.jpg");
    fs::copy_file(folder + "/b.tga", conv + "/b.tga");
    const ProcessResult e = RunProgram({QOR_QORWAL_PATH, "--no-window", "-e", conv + "/a.jpg", conv + "/b.tga"}, {"DISPLAY"});
    ASSERT_EQ(e.status, 0) << e.err;
    for (const char* name : {"a.wal", "b.wal"})
        EXPECT_EQ(ReadBytes(skins + "/models/two/" + name), ReadBytes(conv + "/" + name)) << name;
    // The coordinates are in the pictures' own sizes.
    TModel m;
    LoadModelFromBytes(m, ReadBytes(dir_ + "/two.mvm"));
    std::set<std::pair<int16_t, int16_t>> st;
    ByteReader coords(m.texCoords);
    for (int32_t i = 0; i < m.numTexCoords; ++i) {
        const int16_t s = coords.I16();
        st.insert({s, coords.I16()});
    }
    // Corner 2 has vt 1 0. OBJ counts v from the bottom, so t is (1 - 0) * 16 = 16 and s is 32,
    // the JPEG's width.
    EXPECT_TRUE(st.count({32, 16})) << "a corner of the 32 x 16 JPEG";
    // Corner 3 has vt 1 1, which gives t = 0 and, in the second material, s = 16. An s of 32 here
    // would mean the TGA was given the JPEG's size.
    EXPECT_TRUE(st.count({16, 0})) << "a corner of the 16 x 16 TGA";
}

TEST_F(QormvmBuild, AModelThatCannotBeWrittenLeavesNoSkinsEither)
{
    const std::string skins = dir_ + "/skins-none";
    // The input and its picture are sound; only the missing folder makes the run fail, and it does
    // so when the model is to be written.
    const std::string out = dir_ + "/no-such-folder/s.mvm";
    const BuildRun r = Build({dir_ + "/square.glb", "-o", out, "--skins-out", skins});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "qormvm: " + out + ": File not found\n");
    EXPECT_FALSE(fs::exists(skins)) << "the skins are written with the model or not at all";
}

// --skin-size is what the user asked for: it wins over the picture's size,
// for the texture coordinates and for the WAL, the picture scaled to it.
TEST_F(QormvmBuild, SkinSizeWinsOverThePicturesSize)
{
    // 30 x 16 with 240 colours, so that the WAL keeps every one.
    PngLayout p;
    p.width = 30;
    p.height = 16;
    // Red takes 30 values, 0 to 232, and green 8, 0 to 210, because y / 2 joins the rows in pairs:
    // 30 * 8 = 240 colours, within the 256 a one-byte index can name.
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x)
            p.samples.insert(p.samples.end(), {uint16_t(x * 8), uint16_t(y / 2 * 30), uint16_t(90)});
    WriteBytes(dir_ + "/body.png", MakePng(p));
    const std::string out = dir_ + "/sized.mvm", skins = dir_ + "/sized";
    const BuildRun r = Build({dir_ + "/square.glb", "-o", out, "--skin-size", "64x128", "--skins-out", skins});
    ASSERT_EQ(r.status, 0) << r.err;

    TModel m;
    LoadModelFromBytes(m, ReadBytes(out));
    std::set<std::pair<int16_t, int16_t>> st;
    ByteReader coords(m.texCoords);
    for (int32_t i = 0; i < m.numTexCoords; ++i) {
        const int16_t s = coords.I16();
        st.insert({s, coords.I16()});
    }
    EXPECT_EQ(st, (std::set<std::pair<int16_t, int16_t>>{{0, 0}, {64, 0}, {64, 128}, {0, 128}}));

    // Each texel of the WAL has the colour of the picture's pixel its place
    // falls on, as the converter samples a picture to another size.
    const std::vector<uint8_t> wal = ReadBytes(skins + "/models/square/body.wal");
    // The size is asserted, not just expected, since the loop below computes its offsets from a
    // width of 64 and a height of 128.
    ASSERT_EQ(GetI32(wal.data() + 36), 64);
    ASSERT_EQ(GetI32(wal.data() + 40), 128);
    // Byte 44 holds the offset of the full-size level from the start of the file.
    const uint32_t level0 = GetU32(wal.data() + 44);
    for (int32_t y = 0; y < 128; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            const uint8_t index = wal[level0 + size_t(y) * 64 + size_t(x)];
            // The palette starts at byte 120 with three bytes for each colour.
            const uint8_t* rgb = wal.data() + 120 + 3 * index;
            // Whole-number division rounds down: x = 63 gives 1890 / 64 = 29, so red 232, and y =
            // 127 gives 2032 / 128 = 15, so green 15 / 2 * 30 = 210.
            const int32_t sx = x * 30 / 64, sy = y * 16 / 128;
            // Stops at the first wrong texel instead of reporting up to 8192 of them.
            ASSERT_EQ(rgb[0], sx * 8) << x << ", " << y;
            ASSERT_EQ(rgb[1], sy / 2 * 30) << x << ", " << y;
        }

    // Texture coordinates of any size; a WAL's sides must be one a WAL may have.
    EXPECT_EQ(Build({dir_ + "/square.glb", "-o", out, "--skin-size", "100x50"}).status, 0);
    // Of the two sides only 100 is refused. The run fails as wrong usage, status 2, because the
    // command line alone shows the conflict.
    const BuildRun odd = Build({dir_ + "/square.glb", "-o", out, "--skin-size", "100x64", "--skins-out", skins});
    EXPECT_EQ(odd.status, 2);
    EXPECT_NE(odd.err.find("--skins-out writes WALs, whose sides are 2, 4, ... or 256 pixels, not --skin-size 100x64"),
              std::string::npos)
        << odd.err;
}

// A cube shaded flat in Blender keeps its hard edges: three vertices at each
// corner, one per face, unless --smooth asks for one per corner.
TEST_F(QormvmBuild, HardEdgesUnlessSmooth)
{
    const std::string cube = std::string(QOR_SOURCE_DIR) + "/tests/importer/blender/flatcube.glb";
    const std::string out = dir_ + "/cube.mvm";
    struct Case {
        std::vector<std::string> options;
        std::string built;
    };
    // The cube has 8 corners with 3 faces meeting at each, so 24 vertices, 24 - 8 = 16 more than
    // the positions need. With --smooth that number is 0 and the part in brackets is left out.
    const Case cases[] = {
        {{}, "Built " + out + ": 24 vertices (16 kept apart for their normals), 12 triangles, 1 frames,"},
        {{"--smooth"}, "Built " + out + ": 8 vertices, 12 triangles, 1 frames,"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {cube, "-o", out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const BuildRun r = Build(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.built), std::string::npos) << r.out;
    }
    // A switch given a value is refused, not quietly taken as set.
    const BuildRun valued = Build({cube, "-o", out, "--smooth=yes"});
    EXPECT_EQ(valued.status, 2);
    EXPECT_NE(valued.err.find("--smooth takes no value"), std::string::npos) << valued.err;
}

TEST_F(QormvmBuild, BadInputsFailNamingTheFileAndWriteNothing)
{
    std::vector<uint8_t> glb = SquareGlb();
    // One input for each stage that can fail: a .glb whose data ends before the length in its
    // header, a file of no known kind, and an .obj that reads well but has only a line and no
    // face.
    struct Case {
        const char* what;
        std::string name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"cut short", "cut.glb", std::vector<uint8_t>(glb.begin(), glb.begin() + 100)},
        {"not a model", "words.fbx", {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'd', 'e', 'l', ' ', 'a', 't', ' ', 'a', 'l', 'l', '\n'}},
        {"no triangles", "line.obj", {'v', ' ', '0', ' ', '0', ' ', '0', '\n', 'v', ' ', '1', ' ', '0', ' ', '0', '\n', 'l', ' ', '1', ' ', '2', '\n'}},
    };
    for (const Case& c : cases) {
        const std::string in = dir_ + "/" + c.name;
        WriteBytes(in, c.bytes);
        const std::string fresh = dir_ + "/fresh.mvm";
        const BuildRun r = Build({in, "-o", fresh});
        EXPECT_EQ(r.status, 1) << c.what;
        // A search from the end limited to position 0 is a test for the beginning: the message
        // must open with the program's name and the input's path.
        EXPECT_EQ(r.err.rfind("qormvm: " + in + ": ", 0), 0u) << c.what << ": " << r.err;
        EXPECT_FALSE(fs::exists(fresh)) << c.what;

        // An older model at the output stays as it was.
        const std::string old = dir_ + "/old.mvm";
        WriteBytes(old, {1, 2, 3});
        // The sound file comes first, so the failure arises after one input has already been read.
        EXPECT_EQ(Build({dir_ + "/square.glb", in, "-o", old}).status, 1) << c.what;
        EXPECT_EQ(ReadBytes(old), (std::vector<uint8_t>{1, 2, 3})) << c.what;
    }
    // Looks for the output's name with something added after it, the form a leftover such as
    // fresh.mvm.x would have.
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_EQ(e.path().filename().string().find(".mvm."), std::string::npos) << "a temporary file left: " << e.path();
}

TEST_F(QormvmBuild, WrongUsageExitsTwo)
{
    const std::string in = dir_ + "/square.glb", out = dir_ + "/u.mvm";
    // Each line has one mistake: no output, no input, an unsupported version, an unknown bounds
    // mode, a size without a height, a rate of zero, an option without its value, an unknown
    // option.
    const std::vector<std::vector<std::string>> cases = {
        {in},
        {"-o", out},
        {in, "-o", out, "--version", "3"},
        {in, "-o", out, "--bounds", "loose"},
        {in, "-o", out, "--skin-size", "64"},
        {in, "-o", out, "--fps", "0"},
        {in, "-o", out, "--fps"},
        {in, "-o", out, "--frobnicate"},
    };
    for (const auto& args : cases) {
        const BuildRun r = Build(args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_NE(r.err.find("Try 'qormvm build --help'"), std::string::npos) << r.err;
        // No case may create the output, so one path serves them all and a file left by any case
        // shows up.
        EXPECT_FALSE(fs::exists(out));
    }
    const BuildRun help = Build({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: qormvm build", 0), 0u);
}

} // namespace
