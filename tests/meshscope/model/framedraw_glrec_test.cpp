// Frame drawing against the recording GL stand-in: the immediate-mode
// drawing call by call, and the drawing from decoded arrays triangle for
// triangle against it.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <climits>
#include <functional>

#include "tests/support/glrecorder.h"
#include "meshscope/model/framedraw.h"
#include "tests/support/mvmbuilder.h"

// This program links no support library; the builder is compiled in.

namespace {

// Builds small models in memory, draws them, and checks the GL calls that a recorder collected in
// place of real rendering. The recording is shared by the whole program, so it must be cleared
// before a drawing and read before the next one starts. The first tests check call names, order
// and arguments directly. The later ones rebuild triangles from two recordings, one of
// immediate-mode calls and one of array elements, and require both lists to be equal. Hostile
// frame numbers, command words and slots are set by changing the loaded model's fields, past what
// the loader would see.
TModel Loaded(const MvmBuilder& b)
{
    TModel m;
    LoadModelFromBytes(m, b.Bytes());
    return m;
}

std::vector<std::string> CallNames()
{
    std::vector<std::string> names;
    for (const auto& c : GlCalls())
        names.push_back(c.name);
    return names;
}

std::vector<std::vector<double>> ArgsOf(const std::string& name)
{
    std::vector<std::vector<double>> out;
    for (const auto& c : GlCallsNamed(name))
        out.push_back(c.args);
    return out;
}

// Clears the recording first, so the returned names and any later ArgsOf or GlCalls describe this
// one drawing. The recording stays filled until the next Draw.
std::vector<std::string> Draw(const TModel& m, int32_t frame)
{
    ClearGlCalls();
    DrawModelFrame(m, frame);
    return CallNames();
}

// What remains when no list is drawn: texturing is still enabled and the matrix still pushed and
// popped. Comparing with the whole list also proves that no bind and no glBegin took place.
const std::vector<std::string> kNothingDrawn = {"glEnable", "glPushMatrix", "glPopMatrix"};

// Three vertices of a frame under scale (2, 3, 0.5) and translate (-10, 1, 4).
MvmBuilder ThreeVertexModel(int32_t version)
{
    // The scale and translate differ on each axis, so swapped axes show up in the result. Vertex 0
    // is stored as (1, 2, 3) and becomes x = 1 x 2 - 10 = -8, y = 2 x 3 + 1 = 7, z = 3 x 0.5 + 4 =
    // 5.5. No coordinate exceeds 255, so one byte each is enough and both versions can hold the
    // same vertices.
    return MvmBuilder()
        .Version(version)
        .Frame("a", {2.f, 3.f, 0.5f}, {-10.f, 1.f, 4.f}, {{1, 2, 3, 0}, {200, 100, 50, 1}, {255, 0, 7, 161}})
        .Strip(1, {{0, 0.25f, 0.5f}, {1, 1.f, 0.f}, {2, 0.f, 1.f}}, 12345)
        .End();
}

TEST(UnpackVertex, SplitsElevenTenElevenBits)
{
    struct Case {
        uint32_t word;
        int32_t x, y, z;
    };
    // x sits in the top 11 bits, y in the 10 bits from bit 11 and z in the low 11. The second word
    // puts 1 at the bottom of each field. The all-ones word must give the unsigned maxima and not
    // -1. The last three fill one field at a time, so a shift or mask that is off by a bit spills
    // into a neighbour that should be 0.
    const Case cases[] = {
        {0u, 0, 0, 0},
        {1u << 21 | 1u << 11 | 1u, 1, 1, 1},
        {0xFFFFFFFFu, 2047, 1023, 2047},
        {0x7FFu << 21, 2047, 0, 0},
        {0x3FFu << 11, 0, 1023, 0},
        {0x7FFu, 0, 0, 2047},
    };
    for (const auto& c : cases) {
        auto v = UnpackVertex(c.word);
        EXPECT_EQ(c.x, v.x) << std::hex << c.word;
        EXPECT_EQ(c.y, v.y) << std::hex << c.word;
        EXPECT_EQ(c.z, v.z) << std::hex << c.word;
    }
}

TEST(DrawModelFrame, StripSendsTexCoordNormalShadeAndRotatedPositionPerVertex)
{
    TModel m = Loaded(ThreeVertexModel(2));
    // The strip names slot 1, so seeing 42 in the bind call shows that the texture was looked up
    // in the table and that the slot number itself was not bound.
    m.skinTextures[1] = 42;
    auto names = Draw(m, 0);
    // glVertex3f must come last: GL forms a vertex from the texture coordinate, normal and colour
    // that are current at that call. Anything sent after it would belong to the next vertex.
    const std::vector<std::string> vertex = {"glTexCoord2f", "glNormal3f", "glColor3f", "glVertex3f"};
    std::vector<std::string> expected = {"glEnable", "glPushMatrix", "glBindTexture", "glBegin"};
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), vertex.begin(), vertex.end());
    expected.insert(expected.end(), {"glEnd", "glPopMatrix"});
    EXPECT_EQ(expected, names);

    // Positions 0, 2 and 3 are the enable, bind and begin calls of the name list compared above.
    EXPECT_EQ(std::vector<double>{GL_TEXTURE_2D}, GlCalls()[0].args);
    EXPECT_EQ((std::vector<double>{GL_TEXTURE_2D, 42}), GlCalls()[2].args);
    EXPECT_EQ(std::vector<double>{GL_TRIANGLE_STRIP}, GlCalls()[3].args);
    EXPECT_EQ((std::vector<std::vector<double>>{{0.25, 0.5}, {1, 0}, {0, 1}}), ArgsOf("glTexCoord2f"));

    // Model (x, y, z) = stored x scale + translate, handed over as (y, z, x).
    EXPECT_EQ((std::vector<std::vector<double>>{{7, 5.5, -8}, {301, 29, 390}, {1, 7.5, 500}}), ArgsOf("glVertex3f"));

    // The recorder keeps arguments as doubles, so the values are cast back to float and compared
    // with a small tolerance against the decimal table entries.
    auto normals = ArgsOf("glNormal3f");
    auto colours = ArgsOf("glColor3f");
    ASSERT_EQ(3u, normals.size());
    ASSERT_EQ(3u, colours.size());
    // Normal 0 is (-0.525731, 0, 0.850651), handed over as (y, z, x); its shade is 1.23.
    EXPECT_FLOAT_EQ(0.f, float(normals[0][0]));
    EXPECT_FLOAT_EQ(0.850651f, float(normals[0][1]));
    EXPECT_FLOAT_EQ(-0.525731f, float(normals[0][2]));
    // The shade goes to red, green and blue alike. It may exceed 1, and the recorder shows the
    // value as it was passed, before any clamping by GL.
    for (double c : colours[0])
        EXPECT_FLOAT_EQ(1.23f, float(c));
    // Normal 1 is (-0.442863, 0.238856, 0.864188), shade 1.30; normal 161 ends the table.
    EXPECT_FLOAT_EQ(0.238856f, float(normals[1][0]));
    EXPECT_FLOAT_EQ(0.864188f, float(normals[1][1]));
    EXPECT_FLOAT_EQ(-0.442863f, float(normals[1][2]));
    EXPECT_FLOAT_EQ(1.30f, float(colours[1][0]));
    EXPECT_FLOAT_EQ(-0.587785f, float(normals[2][0]));
    EXPECT_FLOAT_EQ(-0.425325f, float(normals[2][1]));
    EXPECT_FLOAT_EQ(-0.688191f, float(normals[2][2]));
}

TEST(DrawModelFrame, VersionOneAndTwoEncodingsDrawTheSameVertices)
{
    TModel v1 = Loaded(ThreeVertexModel(1));
    TModel v2 = Loaded(ThreeVertexModel(2));
    // Both sizes are a 40-byte frame header plus three vertices: 4 bytes each in version 1 (40 +
    // 12 = 52) and 5 bytes each in version 2 (40 + 15 = 55). The check makes sure that two
    // different encodings are really being compared.
    ASSERT_EQ(52, v1.frameSize);
    ASSERT_EQ(55, v2.frameSize);
    Draw(v1, 0);
    // This has to be a copy, because the next Draw clears the recording.
    auto fromV1 = GlCalls();
    Draw(v2, 0);
    auto fromV2 = GlCalls();
    // Fatal on a mismatch, since the loop below indexes both recordings by the same counter.
    ASSERT_EQ(fromV1.size(), fromV2.size());
    for (size_t i = 0; i < fromV1.size(); ++i) {
        EXPECT_EQ(fromV1[i].name, fromV2[i].name);
        EXPECT_EQ(fromV1[i].args, fromV2[i].args) << fromV1[i].name;
    }
}

TEST(DrawModelFrame, CountSignChoosesStripOrFanAndEachListBindsItsSlot)
{
    // Each vertex has its own index as x and nothing else, so the x values read back later spell
    // out the order in which vertices were sent.
    std::vector<MvmVertex> vertices(6);
    for (uint32_t i = 0; i < 6; ++i)
        vertices[i] = {i, 0, 0, 0};
    // The last fan uses slot 32, the highest one inside the texture table, and walks the vertices
    // backwards, so a list that restarted from vertex 0 or ignored its indices would be noticed.
    TModel m = Loaded(MvmBuilder()
                          .Frame("f", {1, 1, 1}, {0, 0, 0}, vertices)
                          .Fan(2, {{0}, {1}, {2}})
                          .Strip(0, {{3}, {4}, {5}})
                          .Fan(32, {{5}, {4}, {3}, {2}})
                          .End());
    // Emptied first, so a list that looked up a slot other than these three would bind 0.
    m.skinTextures = {};
    m.skinTextures[0] = 10;
    m.skinTextures[2] = 12;
    m.skinTextures[32] = 13;
    Draw(m, 0);
    EXPECT_EQ((std::vector<std::vector<double>>{{GL_TRIANGLE_FAN}, {GL_TRIANGLE_STRIP}, {GL_TRIANGLE_FAN}}),
              ArgsOf("glBegin"));
    EXPECT_EQ((std::vector<std::vector<double>>{{GL_TEXTURE_2D, 12}, {GL_TEXTURE_2D, 10}, {GL_TEXTURE_2D, 13}}),
              ArgsOf("glBindTexture"));
    std::vector<double> ys;  // model x arrives as GL z
    for (const auto& v : ArgsOf("glVertex3f"))
        ys.push_back(v[2]);
    EXPECT_EQ((std::vector<double>{0, 1, 2, 3, 4, 5, 5, 4, 3, 2}), ys);
    // Every list closes before the next binds.
    std::string shape;
    // Only glBegin and glEnd leave a mark. A list opened inside another would read "((" and one
    // left open would lack its ")".
    for (const auto& n : CallNames())
        shape += n == "glBegin" ? "(" : n == "glEnd" ? ")" : "";
    EXPECT_EQ("()()()", shape);
}

TEST(DrawModelFrame, FrameNumberSelectsFrame)
{
    TModel m = Loaded(MvmBuilder()
                          .Frame("first", {1, 1, 1}, {0, 0, 0}, {{1, 1, 1, 0}})
                          .Frame("mid", {1, 1, 1}, {0, 0, 0}, {{2, 2, 2, 0}})
                          .Frame("last", {1, 1, 1}, {100, 0, 0}, {{3, 3, 3, 0}})
                          .Strip(0, {{0}})
                          .End());
    // Frame 2 stores x = 3 and translates by 100, so x = 103 arrives as the last argument. This
    // proves that the translate comes from the same frame as the vertices. Drawing frame 0
    // afterwards shows that nothing of frame 2 carries over.
    Draw(m, 2);
    EXPECT_EQ((std::vector<std::vector<double>>{{3, 3, 103}}), ArgsOf("glVertex3f"));
    Draw(m, 0);
    EXPECT_EQ((std::vector<std::vector<double>>{{1, 1, 1}}), ArgsOf("glVertex3f"));
}

TEST(DrawModelFrame, ZeroFirstCountDrawsNothingButEnablesPushesAndPops)
{
    // The list after the leading zero is never reached.
    TModel m = Loaded(MvmBuilder().Frame("f", {1, 1, 1}, {0, 0, 0}, {{1, 1, 1, 0}}).End().Strip(0, {{0}, {0}, {0}}));
    EXPECT_EQ(kNothingDrawn, Draw(m, 0));
    EXPECT_EQ(std::vector<double>{GL_TEXTURE_2D}, GlCalls()[0].args);
}

TEST(DrawModelFrame, OutOfRangeValuesReadNothingOutsideTheirTables)
{
    struct Case {
        const char* name;
        TModel model;
        int32_t frame;
        std::vector<std::string> calls;  // empty: not checked
        int vertices;                    // glVertex3f calls expected
    };
    auto base = [] { return Loaded(ThreeVertexModel(2)); };
    // Replaces the command words. A list is three header words (count, slot and one more) followed
    // by three words per vertex: index, s, t. A zero is appended as the end mark but left out of
    // numGlCommands, so a walk that trusts the count stops just before it.
    auto withCommands = [&](std::vector<int32_t> w) {
        TModel m = base();
        w.push_back(0);
        m.glCommands = w;
        m.numGlCommands = static_cast<int32_t>(w.size()) - 1;
        return m;
    };
    // Changes the stated frame size only; the bytes stay as loaded. 39 is one less than the
    // 40-byte header, and 1 << 30 goes far beyond the buffer.
    auto withFrameSize = [&](int32_t frameSize) {
        TModel m = base();
        m.frameSize = frameSize;
        return m;
    };
    // Frame 1 now passes a check against numFrames, yet it would start at byte 55, exactly where
    // the buffer ends. Only a check against the buffer's size can refuse it.
    auto shortFrames = [&] {
        TModel m = base();
        m.numFrames = 2;  // the buffer holds one frame only
        return m;
    };
    auto noFrames = [&] {
        TModel m = base();
        m.numFrames = 0;
        m.frames.clear();
        return m;
    };
    // A bad vertex index drops that vertex alone: indices 0, 3, 2 in a three-vertex model leave
    // two vertices. A bad list length ends the walk instead. After the good list of 3 + 3 words, a
    // count of 5 would need 15 words for its vertices where 3 are left, so only the first list is
    // drawn. INT32_MIN has no positive counterpart in 32 bits, and INT32_MAX times three words
    // overflows them, so both would defeat a length check done in plain int32_t.
    const Case cases[] = {
        {"frame -1", base(), -1, kNothingDrawn, 0},
        {"frame numFrames", base(), 1, kNothingDrawn, 0},
        {"frame INT32_MIN", base(), INT32_MIN, kNothingDrawn, 0},
        {"model without frames", noFrames(), 0, kNothingDrawn, 0},
        {"frame section shorter than numFrames says", shortFrames(), 1, kNothingDrawn, 0},
        {"frame size below the frame header", withFrameSize(39), 0, kNothingDrawn, 0},
        {"frame size larger than the buffer", withFrameSize(1 << 30), 0, kNothingDrawn, 0},
        {"empty record", TModel{}, 0, kNothingDrawn, 0},
        {"vertex index at numVertices is skipped", withCommands({3, 0, 0, 0, 0, 0, 3, 0, 0, 2, 0, 0}), 0, {}, 2},
        {"negative vertex index is skipped", withCommands({-2, 0, 0, -1, 0, 0, 1, 0, 0}), 0, {}, 1},
        {"huge vertex index is skipped", withCommands({1, 0, 0, INT32_MAX, 0, 0}), 0, {}, 0},
        {"list running past the end stops the walk",
         withCommands({1, 0, 0, 0, 0, 0, 5, 0, 0, 1, 0, 0}), 0,
         {"glEnable", "glPushMatrix", "glBindTexture", "glBegin", "glTexCoord2f", "glNormal3f", "glColor3f",
          "glVertex3f", "glEnd", "glPopMatrix"},
         1},
        {"header running past the end stops the walk", withCommands({1, 0}), 0, kNothingDrawn, 0},
        {"count INT32_MIN stops the walk", withCommands({INT32_MIN, 0, 0, 0, 0, 0}), 0, kNothingDrawn, 0},
        {"count INT32_MAX stops the walk", withCommands({INT32_MAX, 0, 0, 0, 0, 0}), 0, kNothingDrawn, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto names = Draw(c.model, c.frame);
        // Cases that skip single vertices leave the call list empty and rely on the vertex count
        // below.
        if (!c.calls.empty()) {
            EXPECT_EQ(c.calls, names);
        }
        EXPECT_EQ(static_cast<size_t>(c.vertices), GlCallsNamed("glVertex3f").size());
        // However early the walk stops, a begun list must be ended and the matrix stack must
        // return to its former depth, or later drawing would inherit the damage.
        EXPECT_EQ(GlCallsNamed("glBegin").size(), GlCallsNamed("glEnd").size());
        EXPECT_EQ(1u, GlCallsNamed("glPushMatrix").size());
        EXPECT_EQ(1u, GlCallsNamed("glPopMatrix").size());
    }
}

TEST(DrawModelFrame, SlotOutsideTheTextureTableBindsNoTexture)
{
    for (int32_t slot : {-1, 33, INT32_MAX, INT32_MIN}) {
        TModel m = Loaded(ThreeVertexModel(2));
        // Word 0 of the commands is the first list's count and word 1 its slot.
        m.glCommands[1] = slot;
        // With 7 in every slot, a lookup that was clamped or wrapped into the table would bind 7;
        // the expected 0 can only come from refusing the slot. The three vertices are drawn all
        // the same.
        m.skinTextures.fill(7);
        Draw(m, 0);
        EXPECT_EQ((std::vector<std::vector<double>>{{GL_TEXTURE_2D, 0}}), ArgsOf("glBindTexture")) << slot;
        EXPECT_EQ(3u, GlCallsNamed("glVertex3f").size());
    }
}

TEST(DrawModelFrame, NormalIndexPastTheTableSendsUpNormalAndItsShadeEntry)
{
    // The last normal is number 161, so 162 is the first index past the table and 255 the largest
    // that a byte can hold.
    for (uint8_t n : {162, 200, 255}) {
        TModel m = Loaded(MvmBuilder().Frame("f", {1, 1, 1}, {0, 0, 0}, {{1, 2, 3, n}}).Strip(0, {{0}}).End());
        Draw(m, 0);
        // The model's up (0, 0, 1) is GL's (0, 1, 0); shade entries past the normals are 1.00.
        EXPECT_EQ((std::vector<std::vector<double>>{{0, 1, 0}}), ArgsOf("glNormal3f")) << int(n);
        EXPECT_EQ((std::vector<std::vector<double>>{{1, 1, 1}}), ArgsOf("glColor3f")) << int(n);
    }
}

// One triangle as GL forms it: the texture bound and, per corner, s, t,
// normal, colour and position.
struct Triangle {
    // The texture name as glBindTexture received it, kept as a double like the recorder's other
    // arguments. It stays -1 if nothing was bound before the triangle.
    double texture;
    // Three corners of 11 numbers each, 33 in all.
    std::vector<double> corners;
    // Compares the numbers exactly, so the two ways of drawing must arrive at identical values and
    // not merely close ones.
    bool operator==(const Triangle&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print triangles in a failed
// comparison, where it would otherwise show raw bytes.
void PrintTo(const Triangle& t, std::ostream* os)
{
    *os << "texture " << t.texture << " [";
    for (double v : t.corners)
        *os << v << " ";
    *os << "]";
}

// The triangles of an immediate-mode drawing: strips and fans taken apart
// the way OpenGL defines them (odd strip triangles swap their first two).
std::vector<Triangle> ImmediateTriangles()
{
    std::vector<Triangle> out;
    double texture = -1;
    // Stands for GL's current vertex state: s and t at 0, the normal at 2, the colour at 5 and the
    // position at 8. As in GL, a value stays until it is set again.
    std::vector<double> current(11, 0);
    std::vector<std::vector<double>> vertices;
    double mode = 0;
    for (const auto& c : GlCalls()) {
        if (c.name == "glBindTexture") {
            texture = c.args[1];
        } else if (c.name == "glBegin") {
            mode = c.args[0];
            vertices.clear();
        } else if (c.name == "glTexCoord2f") {
            std::copy(c.args.begin(), c.args.end(), current.begin());
        } else if (c.name == "glNormal3f") {
            std::copy(c.args.begin(), c.args.end(), current.begin() + 2);
        } else if (c.name == "glColor3f") {
            std::copy(c.args.begin(), c.args.end(), current.begin() + 5);
        } else if (c.name == "glVertex3f") {
            std::copy(c.args.begin(), c.args.end(), current.begin() + 8);
            // Takes a copy of the whole current state, so later attribute calls don't alter
            // vertices already sent.
            vertices.push_back(current);
        } else if (c.name == "glEnd") {
            // Written as i + 2 < size because size - 2 would wrap around for lists of fewer than
            // two vertices. Such lists, and those with two, give no triangle.
            for (size_t i = 0; i + 2 < vertices.size(); ++i) {
                // Four strip vertices give (0, 1, 2) and (2, 1, 3); the swap keeps the winding the
                // same. Five fan vertices give (0, 1, 2), (0, 2, 3) and (0, 3, 4), all sharing
                // vertex 0.
                size_t a = i, b = i + 1, d = i + 2;
                if (mode == GL_TRIANGLE_FAN)
                    a = 0, b = i + 1, d = i + 2;
                else if (i % 2 == 1)
                    a = i + 1, b = i;
                Triangle t{texture, {}};
                for (size_t k : {a, b, d})
                    t.corners.insert(t.corners.end(), vertices[k].begin(), vertices[k].end());
                out.push_back(t);
            }
        }
    }
    return out;
}

// The triangles of a drawing from arrays.
std::vector<Triangle> ArrayTriangles()
{
    std::vector<Triangle> out;
    double texture = -1;
    std::vector<double> corners;
    for (const auto& c : GlCalls()) {
        if (c.name == "glBindTexture") {
            texture = c.args[1];
        } else if (c.name == "glDrawElements") {
            EXPECT_EQ(c.args[0], GL_TRIANGLES);
        } else if (c.name == "arrayElement") {
            // The recorder adds one arrayElement entry per drawn index, with the 11 numbers in the
            // same order as the immediate-mode corners. Every third entry completes a triangle.
            corners.insert(corners.end(), c.args.begin(), c.args.end());
            if (corners.size() == 33) {
                out.push_back({texture, corners});
                corners.clear();
            }
        }
    }
    // Leftover numbers would mean that the index count was not a multiple of three.
    EXPECT_TRUE(corners.empty());
    return out;
}

// The binding outlives the drawing, so both ways must leave the same one behind, even when the
// last list was too short to form a triangle. -1 means that nothing was bound.
double LastBoundTexture()
{
    const auto binds = GlCallsNamed("glBindTexture");
    return binds.empty() ? -1 : binds.back().args[1];
}

TEST(DrawFrameArrays, DrawsTheTrianglesOfTheListsWithTheirTexturesAndLeavesTheSameState)
{
    // The multipliers give the eight vertices different positions, so mixed-up corners can't
    // compare equal. The normals matter too: vertices 5 and 6 get 200 and 240, past the normal
    // table, while vertex 7 gets 280, which wraps to 24 in a byte.
    std::vector<MvmVertex> vertices(8);
    for (uint32_t i = 0; i < 8; ++i)
        vertices[i] = {i * 3, i * 5 % 7, i * 11 % 13, static_cast<uint8_t>(i * 40)};
    struct Case {
        const char* name;
        TModel model;
        int32_t skin;
    };
    auto lists = [&](std::function<void(MvmBuilder&)> add) {
        MvmBuilder b;
        b.Frame("a", {1.5f, 2, 0.5f}, {-3, 4, 5}, vertices).Frame("b", {1, 1, 1}, {0, 0, 0}, vertices);
        add(b);
        b.End();
        TModel m = Loaded(b);
        // Slot i holds texture 100 + i, so a bound texture tells which slot it came from.
        for (size_t i = 0; i < m.skinTextures.size(); ++i)
            m.skinTextures[i] = static_cast<uint32_t>(100 + i);
        return m;
    };
    // With the skipped vertices, 0, 1, 2 and 3 remain and form (0, 1, 2) and (2, 1, 3): the odd
    // and even turns count the vertices sent, not the positions in the list. With skin 3 chosen,
    // both lists on slot 0 must show texture 103 while the fan on slot 2 keeps 102.
    const Case cases[] = {
        {"a long strip", lists([](MvmBuilder& b) { b.Strip(0, {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 1}, {4, 0, 2}, {5, 1, 2}}); }), 0},
        {"a fan", lists([](MvmBuilder& b) { b.Fan(3, {{0}, {1, 0.5f}, {2}, {3}, {4, 0, 0.25f}}); }), 0},
        {"lists of one slot in a row, then others",
         lists([](MvmBuilder& b) {
             // Two lists on slot 1 follow each other, then slot 2, then slot 1 again. If triangles
             // were grouped by texture alone, the last one would move ahead of slot 2's and the
             // order would differ.
             b.Strip(1, {{0}, {1}, {2}}).Fan(1, {{3}, {4}, {5}, {6}}).Strip(2, {{7}, {6}, {5}}).Fan(1, {{0}, {2}, {4}});
         }), 0},
        {"short lists draw nothing but bind their slot",
         lists([](MvmBuilder& b) { b.Strip(1, {{0}, {1}, {2}}).Strip(4, {{3}, {4}}).Fan(5, {{1}}); }), 0},
        {"only short lists", lists([](MvmBuilder& b) { b.Strip(4, {{3}, {4}}); }), 0},
        {"skipped vertices", lists([](MvmBuilder& b) { b.Strip(0, {{0}, {99}, {1}, {-4}, {2}, {3}}); }), 0},
        {"slots outside the table", lists([](MvmBuilder& b) { b.Strip(40, {{0}, {1}, {2}}).Fan(-1, {{3}, {4}, {5}}); }), 0},
        {"the chosen skin on slot 0",
         lists([](MvmBuilder& b) { b.Strip(0, {{0}, {1}, {2}}).Fan(2, {{3}, {4}, {5}}).Strip(0, {{5}, {6}, {7}}); }), 3},
        {"no lists", lists([](MvmBuilder&) {}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The models have two frames, so frame 2 doesn't exist and both ways must draw nothing and
        // bind nothing.
        for (int32_t frame : {0, 1, 2}) {
            ClearGlCalls();
            DrawModelFrame(c.model, frame, c.skin);
            const auto expected = ImmediateTriangles();
            const double expectedTexture = LastBoundTexture();
            ClearGlCalls();
            // A new object for each frame, so triangles left from an earlier decode can't hide a
            // missing one.
            FrameArrays arrays;
            DecodeFrameArrays(c.model, frame, arrays);
            DrawFrameArrays(c.model, arrays, c.skin);
            EXPECT_EQ(ArrayTriangles(), expected) << "frame " << frame;
            EXPECT_EQ(LastBoundTexture(), expectedTexture) << "frame " << frame;
            EXPECT_EQ(GlCalls().front().name, "glEnable");
            EXPECT_EQ(GlCallsNamed("glPushMatrix").size(), 1u);
            EXPECT_EQ(GlCallsNamed("glPopMatrix").size(), 1u);
            // Client state stays on until it is turned off, and an array left enabled would affect
            // later draws.
            EXPECT_EQ(GlCallsNamed("glEnableClientState").size(), GlCallsNamed("glDisableClientState").size());
        }
    }
}

TEST(DrawModelFrame, TheChosenSkinReplacesSlotZeroOnlyWhileItHoldsATexture)
{
    TModel m = Loaded(MvmBuilder()
                          .Frame("f", {1, 1, 1}, {0, 0, 0}, {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}})
                          .Strip(0, {{0}, {1}, {2}})
                          .Strip(2, {{0}, {1}, {2}})
                          .End());
    // Slots left at 0 hold no texture, which is what the case with skin 5 relies on.
    m.skinTextures = {};
    m.skinTextures[0] = 10;
    m.skinTextures[1] = 11;
    m.skinTextures[2] = 12;
    struct Case {
        int32_t skin;
        double slot0, slot2;
    };
    // Skin 1 puts 11 on slot 0, and skin 2 puts 12 there. Skin 5 lies inside the table but is
    // empty, while 33 and -2 lie outside it; all three fall back to slot 0's own 10. The list on
    // slot 2 binds 12 whatever the skin.
    for (const Case& c : {Case{0, 10, 12}, Case{1, 11, 12}, Case{2, 12, 12}, Case{5, 10, 12}, Case{33, 10, 12},
                          Case{-2, 10, 12}}) {
        ClearGlCalls();
        DrawModelFrame(m, 0, c.skin);
        EXPECT_EQ(ArgsOf("glBindTexture"), (std::vector<std::vector<double>>{{GL_TEXTURE_2D, c.slot0}, {GL_TEXTURE_2D, c.slot2}}))
            << "skin " << c.skin;
    }
}

} // namespace
