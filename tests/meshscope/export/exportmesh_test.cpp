// The triangles gathered for export: what the lists expand to, in which
// order, which vertices are split or skipped, where each lands, and what
// cannot be exported.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/mvmbuilder.h"
#include "tests/support/testsupport.h"
#include "meshscope/export/exportmesh.h"
#include "mvm/normals.h"

namespace {

// Small models are assembled in memory with MvmBuilder, decoded by Load, and handed to
// BuildExportMesh with a list of frame numbers. The mesh that comes back is compared with values
// worked out by hand, or the error text with the one expected. Because export vertices may be
// split copies, Triangles maps primitive indices back through modelVertex, so expectations can be
// written in the model's own vertex numbers. The last test stands apart and checks only the text
// conversion from Latin-1 to UTF-8.
TModel Load(const MvmBuilder& b)
{
    TModel m;
    LoadModelFromBytes(m, b.Bytes());
    return m;
}

// Ten vertices on a line, so that any index is a valid vertex.
std::vector<MvmVertex> TenVertices()
{
    std::vector<MvmVertex> vs;
    for (uint32_t i = 0; i < 10; ++i)
        vs.push_back({i, i + 1, i + 2, static_cast<uint8_t>(i)});
    return vs;
}

// The first coordinate is derived from the index, so a repeated index repeats its coordinates too
// and gives no cause for a split.
std::vector<MvmGlVertex> Indexes(const std::vector<int32_t>& indexes)
{
    std::vector<MvmGlVertex> out;
    for (int32_t i : indexes)
        out.push_back({i, float(i) / 10, 0.5f});
    return out;
}

// The triangles of the one primitive, as model vertex indexes.
std::vector<std::array<int32_t, 3>> Triangles(const ExportMesh& mesh, size_t primitive = 0)
{
    std::vector<std::array<int32_t, 3>> out;
    const ExportPrimitive& p = mesh.primitives.at(primitive);
    // Steps by whole triangles, so the index count must be a multiple of three: indices[i + 1] and
    // indices[i + 2] are read unchecked, while at() throws on an index past modelVertex.
    for (size_t i = 0; i < p.indices.size(); i += 3)
        out.push_back({p.modelVertex.at(p.indices[i]), p.modelVertex.at(p.indices[i + 1]),
                       p.modelVertex.at(p.indices[i + 2])});
    return out;
}

using Tris = std::vector<std::array<int32_t, 3>>;

TEST(ExportMesh, ListsBecomeTrianglesTurnedRoundFromGlOrder)
{
    // GL makes strip triangle i of (i, i+1, i+2), odd ones (i+1, i, i+2), and
    // fan triangle i of (0, i+1, i+2); the view shows the clockwise ones, so
    // each is written (a, c, b).
    struct Case {
        const char* what;
        bool fan;
        std::vector<int32_t> list;
        Tris expected;
    };
    // Strip 0 1 2 3 4 is (0,1,2), (2,1,3), (2,3,4) in GL order, and swapping the last two of each
    // gives the expected row. In the strip with 99, all three raw triangles would contain that
    // index, so dropping triangles instead of vertices would leave none; closing the gap first
    // leaves 0 1 2 3 and two triangles.
    const Case cases[] = {
        {"a strip of three is one triangle", false, {0, 1, 2}, {{0, 2, 1}}},
        {"a strip of five alternates", false, {0, 1, 2, 3, 4}, {{0, 2, 1}, {2, 3, 1}, {2, 4, 3}}},
        {"a fan shares its first vertex", true, {0, 1, 2, 3}, {{0, 2, 1}, {0, 3, 2}}},
        {"a skipped vertex is left out before the triangles are formed", false, {0, 1, 99, 2, 3}, {{0, 2, 1}, {2, 3, 1}}},
        {"a negative index is skipped as well", true, {5, -1, 6, 7}, {{5, 7, 6}}},
        {"degenerate triangles stay", false, {4, 4, 5, 6}, {{4, 5, 4}, {5, 6, 4}}},
    };
    for (const Case& c : cases) {
        MvmBuilder b;
        b.Frame("f", {1, 1, 1}, {0, 0, 0}, TenVertices());
        if (c.fan)
            b.Fan(0, Indexes(c.list));
        else
            b.Strip(0, Indexes(c.list));
        const ExportMesh mesh = BuildExportMesh(Load(b.End()), {0});
        EXPECT_EQ(Triangles(mesh), c.expected) << c.what;
    }
}

TEST(ExportMesh, VerticesSplitByTextureCoordinatesAndPrimitivesFollowSlots)
{
    MvmBuilder b;
    b.Frame("f", {1, 1, 1}, {0, 0, 0}, TenVertices());
    b.Strip(2, {{0, 0.f, 0.f}, {1, 1.f, 0.f}, {2, 0.f, 1.f}});
    // Vertex 1 again with other coordinates, vertex 2 with the same ones.
    b.Fan(2, {{1, 0.5f, 0.5f}, {2, 0.f, 1.f}, {3, 1.f, 1.f}});
    b.Strip(0, {{4, 0.f, 0.f}, {5, 1.f, 0.f}, {6, 0.f, 1.f}});
    b.Strip(33, {{7, 0.f, 0.f}, {8, 1.f, 0.f}, {9, 0.f, 1.f}});   // outside the slot table
    b.Strip(-4, {{7, 0.f, 0.f}, {9, 0.f, 1.f}, {8, 1.f, 0.f}});
    b.Strip(1, {{0, 0.f, 0.f}, {1, 1.f, 0.f}});                    // too short: no triangle
    const ExportMesh mesh = BuildExportMesh(Load(b.End()), {0});

    ASSERT_EQ(mesh.primitives.size(), 3u);
    EXPECT_EQ(mesh.primitives[0].slot, 0);
    EXPECT_EQ(mesh.primitives[1].slot, 2);
    EXPECT_EQ(mesh.primitives[2].slot, kNoSkinSlot);
    // The strip fills entries 0 to 2. The fan then adds a second entry for vertex 1, reuses entry
    // 2 for vertex 2, and adds vertex 3, which makes five.
    EXPECT_EQ(mesh.primitives[1].modelVertex, (std::vector<int32_t>{0, 1, 2, 1, 3}));
    EXPECT_EQ(mesh.primitives[1].texCoords, (std::vector<float>{0, 0, 1, 0, 0, 1, 0.5f, 0.5f, 1, 1}));
    // Slots 33 and -4 share one primitive. Their lists turn opposite ways over the same vertices
    // and coordinates, so both triangles remain but only three vertices are needed.
    EXPECT_EQ(Triangles(mesh, 2), (Tris{{7, 9, 8}, {7, 8, 9}}));
    EXPECT_EQ(mesh.primitives[2].vertexCount, 3u);

    // Primitives occupy consecutive vertex ranges without gaps: they start at 0, 3 and 8, with 3,
    // 5 and 3 vertices, for a total of 11.
    uint32_t first = 0;
    for (const auto& p : mesh.primitives) {
        EXPECT_EQ(p.firstVertex, first);
        first += p.vertexCount;
    }
    EXPECT_EQ(mesh.vertexCount, first);
    EXPECT_EQ(mesh.TriangleCount(), 5u);
}

TEST(ExportMesh, PositionsAndNormalsAreTheDecodedFrameInTheViewsAxes)
{
    for (int32_t version : {1, 2}) {
        MvmBuilder b;
        b.Version(version);
        b.Frame("a", {0.5f, 2, -1}, {10, -3, 0.25f}, {{3, 7, 11, 0}, {200, 1, 9, 161}, {0, 255, 17, 200}});
        b.Frame("b", {1, 1, 1}, {0, 0, 0}, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
        b.Fan(0, Indexes({0, 1, 2}));
        const TModel model = Load(b.End());
        // Frames are asked for out of order to show that the result follows the request, not the
        // model: frame 1 comes first.
        const ExportMesh mesh = BuildExportMesh(model, {1, 0});
        ASSERT_EQ(mesh.frames.size(), 2u);
        EXPECT_EQ(mesh.frames[0].number, 1);
        EXPECT_EQ(mesh.frames[0].name, "b");

        const ExportFrame& a = mesh.frames[1];
        // Model x, y, z = stored x scale + translate; exported x, y, z = model y, z, x.
        const std::vector<float> expected = {7 * 2.f - 3, 11 * -1.f + 0.25f, 3 * 0.5f + 10,
                                             1 * 2.f - 3, 9 * -1.f + 0.25f,  200 * 0.5f + 10,
                                             255 * 2.f - 3, 17 * -1.f + 0.25f, 0 * 0.5f + 10};
        // Exact comparison works because these scales, offsets and results are all representable
        // as floats. Vertex 0, stored as (3, 7, 11), comes out as (11, -10.75, 11.5).
        EXPECT_EQ(a.positions, expected) << "version " << version;
        // Normal 200 is past the table: the drawing sends the straight-up entry 5.
        const float* n[] = {VertexNormals[0], VertexNormals[161], VertexNormals[5]};
        for (int v = 0; v < 3; ++v)
            EXPECT_EQ((std::vector<float>(a.normals.begin() + v * 3, a.normals.begin() + v * 3 + 3)),
                      (std::vector<float>{n[v][1], n[v][2], n[v][0]}))
                << "vertex " << v;
    }
}

TEST(ExportMesh, ModelsWithNothingToExportAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        MvmBuilder model;
        std::vector<int32_t> frames;
        std::string error;
    };
    // Puts s in the first texture coordinate of an otherwise valid triangle, so a case can spoil
    // either the scale or a coordinate and leave the rest exportable.
    auto one = [](std::array<float, 3> scale, float s) {
        return MvmBuilder().Frame("f", scale, {0, 0, 0}, TenVertices()).Strip(0, {{0, s, 0}, {1, 0, 0}, {2, 0, 0}}).End();
    };
    // The first case also fixes precedence: frame 0 is absent there, yet the message is about
    // having no frames. The infinite scale is on y, where the stored values run from 1 to 10, so
    // the products are infinite rather than NaN, as infinity times zero would be.
    const Case cases[] = {
        {"no frames", MvmBuilder().Strip(0, Indexes({0, 1, 2})).End(), {0}, "The model has no frames"},
        {"a frame past the last", one({1, 1, 1}, 0), {1}, "Frame 1 is not in the model"},
        {"a negative frame", one({1, 1, 1}, 0), {-1}, "Frame -1 is not in the model"},
        {"no lists", MvmBuilder().Frame("f", {1, 1, 1}, {0, 0, 0}, TenVertices()).End(), {0},
         "The model has no triangles to export"},
        {"only vertices outside the frame", MvmBuilder().Frame("f", {1, 1, 1}, {0, 0, 0}, TenVertices())
                                                .Strip(0, Indexes({10, 11, 12})).End(), {0},
         "The model has no triangles to export"},
        {"a position that is not a number", one({nan, 1, 1}, 0), {0},
         "Frame 0 holds a position that is not a finite number"},
        {"an infinite position", one({1, inf, 1}, 0), {0}, "Frame 0 holds a position that is not a finite number"},
        {"a texture coordinate that is not a number", one({1, 1, 1}, nan), {0},
         "The model holds a texture coordinate that is not a finite number"},
    };
    for (const Case& c : cases) {
        // Loading stays outside the checked call, so the error text compared below can come only
        // from the export.
        const TModel model = Load(c.model);
        EXPECT_EQ(ErrorTextOf([&] { BuildExportMesh(model, c.frames); }), c.error) << c.what;
    }
    EXPECT_EQ(ErrorTextOf([] { BuildExportMesh(TModel{}, {0}); }), "The model has no frames");
}

TEST(Latin1ToUtf8, HighBytesBecomeTwoByteSequences)
{
    EXPECT_EQ(Latin1ToUtf8("walk"), "walk");
    // E9 splits into its top two bits, C0 | 3 = C3, and its low six, 80 | 29 = A9. The literal is
    // broken before "1" because a hex escape would otherwise take that digit in.
    EXPECT_EQ(Latin1ToUtf8("\xE9t\xE9" "1"), "\xC3\xA9t\xC3\xA9" "1");
    // Both ends of the high range: 80 takes the lead byte C2 and FF takes C3.
    EXPECT_EQ(Latin1ToUtf8("\xFF\x80"), "\xC3\xBF\xC2\x80");
}

} // namespace
