// The MVM writer against the viewer's own loader and frame walk: what the
// view draws from a built file is the source model, every triangle once
// with its winding and texture coordinates, every position within half a
// step; and what the format cannot hold is refused with a clear text.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <random>

#include "mvm/framepack.h"
#include "mvm/mvmwriter.h"
#include "mvm/normalsearch.h"
#include "platform/bytereader.h"
#include "platform/ioerror.h"
#include "tests/mvm/sourcemeshes.h"
#include "meshscope/export/exportmesh.h"
#include "tests/support/testsupport.h"
#include "mvm/framewalk.h"
#include "mvm/models.h"
#include "mvm/normals.h"
#include "mvm/sequences.h"

namespace {

TModel Load(const std::vector<uint8_t>& bytes)
{
    TModel m;
    LoadModelFromBytes(m, bytes);
    return m;
}

// Words 1..3 of triangle record k: its vertex indices.
std::array<int32_t, 3> TriangleVertices(const TModel& m, size_t k)
{
    std::array<int32_t, 3> v{};
    for (int i = 0; i < 3; ++i)
        v[i] = static_cast<int16_t>(GetU32(m.triangles.data() + k * 16 + 2 + 2 * i) & 0xFFFF);
    return v;
}

struct DrawnCorner {
    int32_t vertex;
    float s, t;
    auto operator<=>(const DrawnCorner&) const = default;
};
using DrawnTriangle = std::array<DrawnCorner, 3>;

// A triangle's corners turned so that the least one comes first: equal for
// the same triangle with the same winding, different for the other winding.
DrawnTriangle Canonical(DrawnTriangle t)
{
    auto least = std::min_element(t.begin(), t.end()) - t.begin();
    std::rotate(t.begin(), t.begin() + least, t.end());
    return t;
}

// The triangles GL draws from frame 0's lists, in GL's corner order.
class TriangleCollector : public FrameWalkVisitor {
public:
    std::vector<std::pair<int32_t, DrawnTriangle>> triangles;  // skin slot, corners
    std::vector<int32_t> listLengths;

    void BeginList(bool fan, int32_t slot, uint32_t) override
    {
        fan_ = fan;
        slot_ = slot;
        list_.clear();
    }
    void Vertex(const WalkVertex& v) override { list_.push_back({v.index, v.s, v.t}); }
    void EndList() override
    {
        listLengths.push_back(static_cast<int32_t>(list_.size()));
        for (size_t k = 0; k + 2 < list_.size(); ++k) {
            DrawnTriangle t = fan_ ? DrawnTriangle{list_[0], list_[k + 1], list_[k + 2]}
                              : k % 2 == 0 ? DrawnTriangle{list_[k], list_[k + 1], list_[k + 2]}
                                           : DrawnTriangle{list_[k + 1], list_[k], list_[k + 2]};
            triangles.emplace_back(slot_, Canonical(t));
        }
    }

private:
    bool fan_ = false;
    int32_t slot_ = 0;
    std::vector<DrawnCorner> list_;
};

// Where the frame drawing puts vertex i of frame f (model axes), and the step of each axis.
struct Decoded {
    std::array<float, 3> position, step;
    uint8_t normal;
};
Decoded DecodeVertex(const TModel& m, int32_t f, int32_t i)
{
    const uint8_t* frame = m.frames.data() + size_t(f) * size_t(m.frameSize);
    float scale[3], translate[3];
    for (int a = 0; a < 3; ++a) {
        scale[a] = std::bit_cast<float>(GetU32(frame + 4 * a));
        translate[a] = std::bit_cast<float>(GetU32(frame + 12 + 4 * a));
    }
    uint32_t q[3];
    uint8_t normal;
    if (m.version == 1) {
        const uint8_t* v = frame + 40 + 4 * size_t(i);
        q[0] = v[0], q[1] = v[1], q[2] = v[2], normal = v[3];
    } else {
        const uint8_t* v = frame + 40 + 5 * size_t(i);
        const UnpackedVertex u = UnpackVertex(GetU32(v));
        q[0] = uint32_t(u.x), q[1] = uint32_t(u.y), q[2] = uint32_t(u.z), normal = v[4];
    }
    Decoded d{};
    for (int a = 0; a < 3; ++a) {
        d.position[a] = static_cast<float>(q[a]) * scale[a] + translate[a];
        d.step[a] = scale[a];
    }
    d.normal = normal;
    return d;
}

// Everything the view shows of `built` is `source`: header fields, every
// triangle once with its winding, skin and texture coordinates, every
// position of every frame within half a step.
void ExpectDrawsSource(const SourceModel& source, const BuildOptions& options, const BuiltModel& built)
{
    const TModel m = Load(built.bytes);
    ASSERT_TRUE(m.HasModel());
    TModelHeader h;
    ByteReader r(built.bytes);
    r.Read(h.magic, 4);
    EXPECT_EQ(std::string(h.magic, 4), "MVM2");
    EXPECT_EQ(r.I32(), options.version);
    r.Seek(28);
    const int32_t numVertices = r.I32();
    r.Seek(48);
    EXPECT_EQ(r.I32(), 0) << "numSurfaces";
    r.Seek(72);
    EXPECT_EQ(r.I32(), static_cast<int32_t>(built.bytes.size())) << "offsetSurfaces";
    EXPECT_EQ(r.I32(), static_cast<int32_t>(built.bytes.size())) << "offsetEnd";
    EXPECT_EQ(m.frameSize, 40 + numVertices * (options.version == 1 ? 4 : 5));
    EXPECT_EQ(m.numFrames, static_cast<int32_t>(source.frames.size()));
    EXPECT_EQ(m.numTriangles, static_cast<int32_t>(source.triangles.size()));
    EXPECT_EQ(built.stats.vertices, numVertices);
    ASSERT_EQ(m.numSkins, static_cast<int32_t>(source.skins.size()));
    for (size_t s = 0; s < source.skins.size(); ++s)
        EXPECT_EQ(SkinName(m, int(s)), source.skins[s].name);

    // Which model vertex each source position became (triangle words 1..3).
    std::map<int32_t, int32_t> vertexOf;
    for (size_t k = 0; k < source.triangles.size(); ++k) {
        const auto words = TriangleVertices(m, k);
        const ModelTriangle record = TriangleAt(m, int64_t(k));
        const SourceTriangle& tri = source.triangles[k];
        EXPECT_EQ(record.word0, tri.skin);
        for (int c = 0; c < 3; ++c) {
            auto [it, added] = vertexOf.emplace(tri.corners[c].position, words[c]);
            EXPECT_EQ(it->second, words[c]) << "position " << tri.corners[c].position << " became two vertices";
            ASSERT_GE(words[c], 0);
            ASSERT_LT(words[c], numVertices);
            const ModelTexCoord tc = TexCoordAt(m, record.texCoords[c]);
            const SourceSkin& skin = source.skins[size_t(tri.skin)];
            EXPECT_EQ(tc.s, std::lround(tri.corners[c].u * skin.width));
            EXPECT_EQ(tc.t, std::lround(tri.corners[c].v * skin.height));
        }
    }

    // Positions of every frame, within half a step (and a float's rounding).
    double largest = 0;
    for (int32_t f = 0; f < m.numFrames; ++f)
        for (auto [position, vertex] : vertexOf) {
            const Decoded d = DecodeVertex(m, f, vertex);
            const Vec3& p = source.frames[size_t(f)].positions[size_t(position)];
            for (int a = 0; a < 3; ++a) {
                const double error = std::fabs(double(d.position[a]) - p[a]);
                largest = std::max(largest, error);
                ASSERT_LE(error, 0.5 * d.step[a] + 1e-6 * (1 + std::fabs(p[a])))
                    << "frame " << f << " position " << position << " axis " << a;
            }
        }
    EXPECT_NEAR(built.stats.largestError, largest, 1e-6 * (1 + largest));
    EXPECT_LE(built.stats.largestErrorSteps, 0.5 + 1e-3);

    // The lists draw each source triangle exactly once, turned as it was.
    TriangleCollector drawn;
    WalkModelFrame(m, 0, drawn);
    std::vector<std::pair<int32_t, DrawnTriangle>> expected;
    for (const SourceTriangle& tri : source.triangles) {
        DrawnTriangle t{};
        for (int c = 0; c < 3; ++c)
            t[c] = {vertexOf[tri.corners[c].position], tri.corners[c].u, tri.corners[c].v};
        expected.emplace_back(tri.skin, Canonical(t));
    }
    std::sort(expected.begin(), expected.end());
    std::sort(drawn.triangles.begin(), drawn.triangles.end());
    EXPECT_EQ(drawn.triangles, expected);
    EXPECT_EQ(built.stats.lists, static_cast<int32_t>(drawn.listLengths.size()));

    // Each list's third header word counts its triangles.
    for (size_t at = 0; m.glCommands[at] != 0;) {
        const int32_t n = std::abs(m.glCommands[at]);
        EXPECT_EQ(m.glCommands[at + 2], n - 2);
        at += 3 + 3 * size_t(n);
    }
}

// Packing many values at once takes shortcuts; each value must still get
// the step that the one-value search gives, which is the nearest drawn
// one, and the largest error must be that of the steps taken. Values sit
// on the grid, halfway between steps and a hair off halfway, outside the
// box, and in boxes whose drawing rounds coarsely (far from the origin,
// tiny scales).
TEST(FramePacking, ManyValuesGetTheNearestStep)
{
    struct Case {
        const char* what;
        float scale, translate;
        int32_t version;
    };
    const Case cases[] = {
        {"near the origin", 0.37f, -20.0f, 1},
        {"eleven bits", 0.0123f, -12.5f, 2},
        {"far from the origin", 0.001f, 30000.0f, 2},
        {"farther than a step can tell", 1e-6f, 4096.0f, 1},
        {"tiny scale", 3e-39f, 1e-36f, 2},
        {"whole scale", 1.0f, 0.0f, 1},
    };
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto levels = PackLevels(c.version);
        std::vector<Vec3> values;
        std::uniform_real_distribution<double> across(-20, levels[2] + 20.0);
        std::uniform_real_distribution<double> hair(-1e-5, 1e-5);
        for (int k = 0; k < 3000; ++k) {
            Vec3 p{};
            for (int a = 0; a < 3; ++a) {
                double q = std::floor(across(rng));
                switch (k % 5) {
                case 0: break;                     // on the grid
                case 1: q += 0.5; break;           // halfway
                case 2: q += 0.5 + hair(rng); break;
                case 3: q += across(rng) - std::floor(across(rng)); break;
                default: q = (k % 2 ? 3e9 : -3e9) * (a + 1); break;  // far outside
                }
                p[a] = static_cast<float>(q * c.scale + c.translate);
            }
            values.push_back(p);
        }
        FramePacking packing;
        packing.scale = {c.scale, c.scale, c.scale};
        packing.translate = {c.translate, c.translate, c.translate};
        const PackedPositions packed = PackPositions(values, packing, c.version);
        double largest = 0;
        for (size_t i = 0; i < values.size(); ++i)
            for (int a = 0; a < 3; ++a) {
                const uint32_t q = packed.steps[i][a];
                ASSERT_EQ(q, NearestStep(values[i][a], c.scale, c.translate, levels[a])) << "value " << values[i][a];
                const double error = std::fabs(double(DrawnValue(q, c.scale, c.translate)) - values[i][a]);
                largest = std::max(largest, error);
                if (c.version == 1) {
                    for (uint32_t other = 0; other <= levels[a]; ++other)
                        ASSERT_LE(error, std::fabs(double(DrawnValue(other, c.scale, c.translate)) - values[i][a]))
                            << "value " << values[i][a] << ": step " << other << " lies nearer than " << q;
                }
            }
        EXPECT_EQ(packed.largestError, largest);
    }
}

// A frame packed on its own box in one go must give what choosing the
// packing and then packing give, whether its positions lie on a grid (as
// unpacked from a file, where the steps are taken from the choice) or not.
TEST(FramePacking, OneFrameAtOnceIsTheSameAsInTwoSteps)
{
    std::mt19937 rng(3);
    const auto unpacked = [&](float scale, float translate, uint32_t most) {
        std::vector<Vec3> p(500);
        for (Vec3& v : p)
            for (float& c : v)
                c = DrawnValue(static_cast<uint32_t>(rng() % (most + 1)), scale, translate);
        p[0] = {DrawnValue(0, scale, translate), DrawnValue(0, scale, translate), DrawnValue(0, scale, translate)};
        p[1] = {DrawnValue(most, scale, translate), DrawnValue(most, scale, translate), DrawnValue(most, scale, translate)};
        return p;
    };
    std::uniform_real_distribution<float> any(-40, 40);
    std::vector<Vec3> scattered(500);
    for (Vec3& v : scattered)
        v = {any(rng), any(rng), any(rng)};
    std::vector<Vec3> flat = scattered;
    for (Vec3& v : flat)
        v[1] = 2.5f;
    struct Case {
        const char* what;
        std::vector<Vec3> positions;
        int32_t version;
    };
    const Case cases[] = {
        {"scattered", scattered, 1},
        {"scattered, eleven bits", scattered, 2},
        {"one flat axis", flat, 2},
        {"unpacked from bytes", unpacked(0.173f, -21.7f, 255), 1},
        {"unpacked from eleven bits", unpacked(0.0173f, 5.25f, 2047), 2},
        {"unpacked far from the origin", unpacked(1e-4f, 3000.0f, 2047), 2},
        {"unpacked where several steps draw one value", unpacked(1e-6f, 4096.0f, 2047), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::span<const Vec3> sets[] = {c.positions};
        const PackedPositions two = PackPositions(c.positions, PackingFor(BoxAround(c.positions), c.version, sets), c.version);
        PackedPositions one;
        PackFrame(c.positions, c.version, one);
        EXPECT_EQ(one.packing.scale, two.packing.scale);
        EXPECT_EQ(one.packing.translate, two.packing.translate);
        EXPECT_EQ(one.steps, two.steps);
        EXPECT_EQ(one.largestError, two.largestError);
        EXPECT_EQ(one.largestErrorSteps, two.largestErrorSteps);
    }
}

TEST(MvmWriter, DrawsTheSourceModel)
{
    struct Case {
        const char* name;
        int32_t version;
        BoundsMode bounds;
        int columns, rows, frames;
        unsigned seed;
    } cases[] = {
        {"bytes, a box per frame", 1, BoundsMode::Frame, 8, 3, 4, 1},
        {"bytes, one box", 1, BoundsMode::Shared, 12, 5, 3, 2},
        {"packed, a box per frame", 2, BoundsMode::Frame, 16, 9, 5, 3},
        {"packed, one box", 2, BoundsMode::Shared, 5, 2, 7, 4},
        {"one quad, one frame", 2, BoundsMode::Frame, 3, 1, 1, 5},
        {"a large tube", 2, BoundsMode::Frame, 60, 40, 2, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SourceModel source = TubeModel(c.columns, c.rows, c.frames, c.seed);
        const BuildOptions options{c.version, c.bounds};
        std::vector<int32_t> progress;
        const BuiltModel built = BuildMvm(source, options, [&](int32_t done, int32_t total) {
            EXPECT_EQ(total, c.frames);
            progress.push_back(done);
        });
        EXPECT_EQ(progress.size(), size_t(c.frames));
        EXPECT_EQ(progress.back(), c.frames);
        // The seam column is one with column 0.
        EXPECT_EQ(built.stats.vertices, c.columns * (c.rows + 1));
        ExpectDrawsSource(source, options, built);
    }
}

// The demo model as the export sees it (view axes, faces turned round),
// brought back to model axes and GL's order, builds a model that draws it:
// every vertex of every frame within half a step.
TEST(MvmWriter, DemoModelComesBackFromItsExportMesh)
{
    const std::string makedemo = QOR_BINARY_DIR "/tools/makedemo";
    if (!std::filesystem::exists(makedemo))
        GTEST_SKIP() << "this build has no makedemo";
    const std::string dir = ScratchDir("writer demo");
    ASSERT_EQ(std::system(("'" + makedemo + "' '" + dir + "' >/dev/null").c_str()), 0);
    TModel demo;
    LoadModel(demo, dir + "/demo.mvm");
    const ExportMesh mesh = BuildExportMesh(demo, AllFrames(demo));

    SourceModel source;
    for (int s = 0; s < demo.numSkins; ++s)
        source.skins.push_back({SkinName(demo, s), 128, 128});
    for (const ExportFrame& f : mesh.frames) {
        SourceFrame frame{f.name, {}, {}};
        for (size_t v = 0; v < mesh.vertexCount; ++v) {
            frame.positions.push_back({f.positions[3 * v + 2], f.positions[3 * v], f.positions[3 * v + 1]});
            frame.normals.push_back({f.normals[3 * v + 2], f.normals[3 * v], f.normals[3 * v + 1]});
        }
        source.frames.push_back(std::move(frame));
    }
    for (const ExportPrimitive& p : mesh.primitives)
        for (size_t k = 0; k < p.indices.size(); k += 3) {
            SourceTriangle t;
            t.skin = p.slot;
            const uint32_t order[3] = {p.indices[k], p.indices[k + 2], p.indices[k + 1]};
            for (int c = 0; c < 3; ++c)
                t.corners[c] = {int32_t(p.firstVertex + order[c]), p.texCoords[2 * order[c]], p.texCoords[2 * order[c] + 1]};
            source.triangles.push_back(t);
        }
    for (int32_t version : {1, 2}) {
        SCOPED_TRACE(version);
        const BuildOptions options{version, BoundsMode::Frame};
        const BuiltModel built = BuildMvm(source, options);
        ExpectDrawsSource(source, options, built);
        const int32_t demoVertices = (demo.frameSize - kFrameHeaderSize) / (demo.version == 1 ? 4 : 5);
        EXPECT_LE(built.stats.vertices, demoVertices) << "the export's seam copies weld back";
        const TModel back = Load(built.bytes);
        for (int32_t f = 0; f < demo.numFrames; ++f)
            EXPECT_EQ(FrameName(back, f), FrameName(demo, f));
    }
}

// Positions unpacked from frames whose boxes were tight (the integers reach 0
// and the top of each axis) come back to the same bytes.
TEST(MvmWriter, TightFramesComeBackByteForByte)
{
    for (int32_t version : {1, 2}) {
        SCOPED_TRACE(version);
        std::mt19937 rng(77 + version);
        // Enough positions that no other scale draws them all at the same places.
        constexpr int kColumns = 16, kRing = kColumns + 1;
        SourceModel source = TubeModel(kColumns, 8, 3, 9);
        const auto levels = version == 1 ? std::array<uint32_t, 3>{255, 255, 255} : std::array<uint32_t, 3>{2047, 1023, 2047};
        const size_t n = source.frames[0].positions.size();
        // Integers per position; the seam column copies column 0.
        std::vector<std::vector<std::array<uint32_t, 3>>> q(source.frames.size());
        std::vector<std::array<float, 3>> scales, translates;
        for (size_t f = 0; f < source.frames.size(); ++f) {
            std::array<float, 3> scale{}, translate{};
            for (int a = 0; a < 3; ++a) {
                // As a packer makes them: the translate is the low corner of a box
                // around the model's middle, whose extent the scale spreads.
                scale[a] = std::uniform_real_distribution<float>(0.001f, 0.5f)(rng);
                translate[a] = -std::uniform_real_distribution<float>(0.f, 1.f)(rng) * scale[a] * float(levels[a]);
            }
            scales.push_back(scale);
            translates.push_back(translate);
            for (size_t i = 0; i < n; ++i) {
                std::array<uint32_t, 3> v{};
                for (int a = 0; a < 3; ++a)
                    v[a] = i == 0 ? 0 : i == 1 ? levels[a] : uint32_t(rng() % (levels[a] + 1));
                q[f].push_back(v);
            }
            for (size_t i = 0; i < n; ++i) {
                const size_t from = (i % kRing == kColumns) ? i - kColumns : i;  // the seam column
                for (int a = 0; a < 3; ++a)
                    source.frames[f].positions[i][a] = static_cast<float>(q[f][from][a]) * scale[a] + translate[a];
            }
        }
        const BuiltModel built = BuildMvm(source, {version, BoundsMode::Frame});
        const TModel m = Load(built.bytes);
        EXPECT_EQ(built.stats.largestError, 0);
        std::map<int32_t, int32_t> vertexOf;
        for (size_t k = 0; k < source.triangles.size(); ++k)
            for (int c = 0; c < 3; ++c)
                vertexOf[source.triangles[k].corners[c].position] = TriangleVertices(m, k)[c];
        for (size_t f = 0; f < source.frames.size(); ++f) {
            const uint8_t* frame = m.frames.data() + f * size_t(m.frameSize);
            for (int a = 0; a < 3; ++a) {
                EXPECT_EQ(std::bit_cast<float>(GetU32(frame + 4 * a)), scales[f][a]);
                EXPECT_EQ(std::bit_cast<float>(GetU32(frame + 12 + 4 * a)), translates[f][a]);
            }
            for (auto [position, vertex] : vertexOf) {
                const size_t from = (position % kRing == kColumns) ? size_t(position) - kColumns : size_t(position);
                uint32_t stored[3];
                if (version == 1) {
                    const uint8_t* v = frame + 40 + 4 * size_t(vertex);
                    stored[0] = v[0], stored[1] = v[1], stored[2] = v[2];
                } else {
                    const UnpackedVertex u = UnpackVertex(GetU32(frame + 40 + 5 * size_t(vertex)));
                    stored[0] = uint32_t(u.x), stored[1] = uint32_t(u.y), stored[2] = uint32_t(u.z);
                }
                for (int a = 0; a < 3; ++a)
                    ASSERT_EQ(stored[a], q[f][from][a]) << "frame " << f << " position " << position;
            }
        }
    }
}

// One box for all frames keeps what does not move at the very same integers.
TEST(MvmWriter, SharedBoxKeepsStillPartsStill)
{
    SourceModel source = TubeModel(6, 2, 4, 3);
    // Row 0 stays where frame 0 has it.
    for (auto& frame : source.frames)
        for (int i = 0; i < 7; ++i)
            frame.positions[size_t(i)] = source.frames[0].positions[size_t(i)];
    const BuiltModel built = BuildMvm(source, {2, BoundsMode::Shared});
    const TModel m = Load(built.bytes);
    const auto v = TriangleVertices(m, 0);  // corner 0 of the first triangle lies in row 0
    for (int32_t f = 1; f < m.numFrames; ++f) {
        EXPECT_EQ(0, std::memcmp(m.frames.data(), m.frames.data() + size_t(f) * size_t(m.frameSize), 24))
            << "scale and translate of frame " << f;
        EXPECT_EQ(GetU32(m.frames.data() + 40 + 5 * size_t(v[0])),
                  GetU32(m.frames.data() + size_t(f) * size_t(m.frameSize) + 40 + 5 * size_t(v[0])));
    }
}

// Normals: the file's own where given (averaged over welded positions),
// else the faces' outward direction; the origin is frame 0's box centre.
TEST(MvmWriter, NormalsAndOrigin)
{
    // A square in the plane z = 2, clockwise seen from above, split at a seam:
    // positions 4 and 5 lie on 1 and 2.
    SourceModel source;
    source.skins = {{"models/sq/skin.wal", 8, 8}};
    SourceFrame frame{"still", {{0, 0, 2}, {0, 4, 2}, {4, 4, 2}, {4, 0, 2}, {0, 4, 2}, {4, 4, 2}}, {}};
    source.frames = {frame};
    source.triangles = {{{SourceCorner{0, 0, 0}, SourceCorner{1, 0, 1}, SourceCorner{2, 1, 1}}, 0},
                        {{SourceCorner{0, 0, 0}, SourceCorner{5, 0.5f, 1}, SourceCorner{3, 1, 0}}, 0}};
    BuiltModel built = BuildMvm(source, {1, BoundsMode::Frame});
    TModel m = Load(built.bytes);
    EXPECT_EQ(built.stats.vertices, 4);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(DecodeVertex(m, 0, i).normal, kUpNormalIndex) << i;
    ByteReader r(built.bytes);
    r.Seek(8);
    EXPECT_EQ(r.F32(), 2.f);
    EXPECT_EQ(r.F32(), 2.f);
    EXPECT_EQ(r.F32(), 2.f);

    // Given normals win. Position 5 lies on 2 with another normal: it stays
    // a vertex of its own, unless smoothed, when the welded vertex gets the
    // mean of the two.
    source.frames[0].normals = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}};
    for (bool smooth : {false, true}) {
        SCOPED_TRACE(smooth ? "smoothed" : "hard edges");
        BuildOptions options{1, BoundsMode::Frame};
        options.smooth = smooth;
        built = BuildMvm(source, options);
        m = Load(built.bytes);
        EXPECT_EQ(built.stats.vertices, smooth ? 4 : 5);
        const auto v = TriangleVertices(m, 0);  // positions 0, 1, 2
        const auto w = TriangleVertices(m, 1);  // positions 0, 5, 3
        EXPECT_EQ(DecodeVertex(m, 0, v[0]).normal, NearestNormalIndex({1, 0, 0}));
        EXPECT_EQ(DecodeVertex(m, 0, v[1]).normal, NearestNormalIndex({0, 0, -1}));
        EXPECT_EQ(DecodeVertex(m, 0, v[2]).normal, NearestNormalIndex(smooth ? Vec3{0, 0.7071f, 0.7071f} : Vec3{0, 1, 0}));
        EXPECT_EQ(DecodeVertex(m, 0, w[1]).normal, NearestNormalIndex(smooth ? Vec3{0, 0.7071f, 0.7071f} : Vec3{0, 0, 1}));
    }
}

// The normal index each corner of `source` is drawn with in frame `f`.
std::vector<uint8_t> CornerNormals(const SourceModel& source, const BuiltModel& built, int32_t f)
{
    const TModel m = Load(built.bytes);
    std::vector<uint8_t> out;
    for (size_t k = 0; k < size_t(m.numTriangles); ++k)
        for (int32_t v : TriangleVertices(m, k))
            out.push_back(DecodeVertex(m, f, v).normal);
    EXPECT_EQ(out.size(), 3 * source.triangles.size());
    return out;
}

// Hard edges: a file splits a vertex where its faces meet at an edge that
// should look sharp, giving each copy its face's normal. Those copies stay
// apart, each drawn with its own normal, while copies that differ only in
// their texture coordinates weld; smoothed, all copies at a place weld and
// the normals are averaged.
TEST(MvmWriter, HardEdgesStayApartUnlessSmoothed)
{
    struct Case {
        const char* what;
        SourceModel source;
        bool smooth;
        int32_t vertices, keptApart;
        bool facesNormals;  // each corner drawn with its face's normal (else its corner's diagonal)
    };
    const Case cases[] = {
        {"a flat-shaded cube", CubeModel(true), false, 24, 16, true},
        {"a flat-shaded cube, smoothed", CubeModel(true), true, 8, 0, false},
        {"a smooth cube", CubeModel(false), false, 8, 0, false},
        {"a smooth cube, smoothed", CubeModel(false), true, 8, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuildOptions options{2, BoundsMode::Frame};
        options.smooth = c.smooth;
        const BuiltModel built = BuildMvm(c.source, options);
        ExpectDrawsSource(c.source, options, built);
        EXPECT_EQ(built.stats.vertices, c.vertices);
        EXPECT_EQ(built.stats.keptApart, c.keptApart);
        EXPECT_EQ(BuildSummary(built.stats).find("kept apart") != std::string::npos, c.keptApart > 0);
        const std::vector<uint8_t> drawn = CornerNormals(c.source, built, 0);
        for (size_t k = 0; k < c.source.triangles.size(); ++k)
            for (int corner = 0; corner < 3; ++corner) {
                const int32_t p = c.source.triangles[k].corners[corner].position;
                const Vec3 want = c.facesNormals ? CubeModel(true).frames[0].normals[size_t(p)] : c.source.frames[0].positions[size_t(p)];
                EXPECT_EQ(drawn[3 * k + size_t(corner)], NearestNormalIndex(want)) << "triangle " << k << " corner " << corner;
            }
    }
    // Without normals of the file's there is nothing to keep apart: the
    // faces' normals around each corner point outwards.
    const SourceModel bare = CubeModel(true, false);
    const BuiltModel built = BuildMvm(bare, {});
    EXPECT_EQ(built.stats.vertices, 8);
    EXPECT_EQ(built.stats.keptApart, 0);
    const std::vector<uint8_t> drawn = CornerNormals(bare, built, 0);
    for (size_t k = 0; k < bare.triangles.size(); ++k)
        for (int corner = 0; corner < 3; ++corner) {
            const Vec3& p = bare.frames[0].positions[size_t(bare.triangles[k].corners[corner].position)];
            const auto& n = VertexNormals[drawn[3 * k + size_t(corner)]];
            EXPECT_GT(n[0] * p[0] + n[1] * p[1] + n[2] * p[2], 0.5f) << "triangle " << k << " corner " << corner;
        }
}

// Copies at one place weld only when their normals choose the same table
// entry in every frame: one frame's difference keeps them apart, a
// difference too small to choose another entry does not; a triangle whose
// corners lie at one place is left out even where normals keep the corners
// apart.
TEST(MvmWriter, CopiesWeldWhereTheirNormalsChooseTheSameEntryInEveryFrame)
{
    // A square in two frames. Position 4 copies 2 (a texture seam), 5 copies 0.
    SourceModel square;
    square.skins = {{"models/sq/skin.wal", 8, 8}};
    const std::vector<Vec3> places = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 0}};
    const std::vector<Vec3> up(6, Vec3{0, 0, 1});
    square.frames = {{"a", places, up}, {"b", places, up}};
    for (Vec3& p : square.frames[1].positions)
        p[2] += 0.5f;
    square.triangles = {{{SourceCorner{0, 0, 0}, SourceCorner{3, 0, 1}, SourceCorner{2, 1, 1}}, 0},
                        {{SourceCorner{5, 0, 0.5f}, SourceCorner{4, 1, 0.5f}, SourceCorner{1, 1, 0}}, 0}};
    struct Case {
        const char* what;
        Vec3 secondFrameNormalOf5;
        int32_t vertices, keptApart;
    };
    const Case cases[] = {
        {"the same normals", {0, 0, 1}, 4, 0},
        {"a normal that chooses the same entry", {0.001f, 0, 1}, 4, 0},
        {"another entry in the second frame only", {1, 0, 0}, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SourceModel source = square;
        source.frames[1].normals[5] = c.secondFrameNormalOf5;
        const BuildOptions options{1, BoundsMode::Frame};
        const BuiltModel built = BuildMvm(source, options);
        ExpectDrawsSource(source, options, built);
        EXPECT_EQ(built.stats.vertices, c.vertices);
        EXPECT_EQ(built.stats.keptApart, c.keptApart);
        EXPECT_EQ(CornerNormals(source, built, 1)[3], NearestNormalIndex(c.secondFrameNormalOf5));
    }

    SourceModel source = square;
    source.frames[0].normals[5] = {1, 0, 0};
    source.triangles.push_back({{SourceCorner{0, 0, 0}, SourceCorner{5, 0, 0}, SourceCorner{3, 0, 1}}, 0});
    const BuiltModel built = BuildMvm(source, {});
    EXPECT_EQ(built.stats.triangles, 2);
    EXPECT_EQ(built.notes, std::vector<std::string>{"1 triangle with two corners at one place left out"});
}

// Long animation names keep their frame numbers and stay apart in the
// viewer's sequence chooser; the notes say what was cut.
TEST(MvmWriter, LongFrameNamesStaySequences)
{
    SourceModel source = TubeModel(4, 1, 6, 2);
    for (int f = 0; f < 6; ++f)
        source.frames[size_t(f)].name = std::string(f < 3 ? "reload_the_crossbow" : "reload_the_crossbolt") + "0" +
                                        std::to_string(f % 3 + 1);
    const BuiltModel built = BuildMvm(source, {2, BoundsMode::Frame});
    const TModel m = Load(built.bytes);
    EXPECT_EQ(FrameName(m, 0), "reload_the_cr01");
    EXPECT_EQ(FrameName(m, 5), "reload_the_b03");
    const auto sequences = SplitSequences(m);
    ASSERT_EQ(sequences.size(), 2u);
    EXPECT_EQ(SequenceLabel(sequences[0]), "reload_the_cr (3)");
    EXPECT_EQ(SequenceLabel(sequences[1]), "reload_the_b (3)");
    EXPECT_EQ(built.notes, (std::vector<std::string>{
                               "frame names starting \"reload_the_crossbow\" are cut to \"reload_the_cr\" (15 bytes at most)",
                               "frame names starting \"reload_the_crossbolt\" are cut to \"reload_the_b\", told apart from "
                               "other names cut alike"}));
}

// Copies weld only where they lie at one place in every frame: one frame
// of many that moves a copy keeps it apart, whichever frame it is.
TEST(MvmWriter, ACopyMovedInAnyOneFrameStaysApart)
{
    constexpr int kFrames = 40;
    for (int moved : {0, 3, 17, 38, kFrames - 1}) {
        SourceModel source = TubeModel(4, 1, kFrames, 5);
        source.frames[size_t(moved)].positions[4][2] += 0.25f;  // position 4 copies 0 (the seam)
        const BuiltModel built = BuildMvm(source, {});
        EXPECT_EQ(built.stats.vertices, 4 * 2 + 1) << "moved in frame " << moved;
        ExpectDrawsSource(source, {}, built);
    }
    EXPECT_EQ(BuildMvm(TubeModel(4, 1, kFrames, 5), {}).stats.vertices, 4 * 2);
}

TEST(MvmWriter, DegenerateTrianglesAndUnusedPositionsStayOut)
{
    SourceModel source = TubeModel(4, 1, 1, 1);
    source.frames[0].positions.push_back({99, 99, 99});  // used by nothing
    source.triangles.push_back({{SourceCorner{0, 0, 0}, SourceCorner{4, 1, 0}, SourceCorner{1, 0, 0}}, 0});  // 4 lies on 0
    const BuiltModel built = BuildMvm(source, {2, BoundsMode::Frame});
    EXPECT_EQ(built.stats.vertices, 8);
    EXPECT_EQ(built.stats.triangles, 8);
    ASSERT_EQ(built.notes.size(), 1u);
    EXPECT_EQ(built.notes[0], "1 triangle with two corners at one place left out");
    ByteReader r(built.bytes);
    r.Seek(20);  // frameSize: the box ignores the unused position
    EXPECT_EQ(r.I32(), 40 + 5 * 8);
}

TEST(MvmWriter, WhatTheFormatCannotHoldIsRefused)
{
    struct Case {
        const char* name;
        std::function<void(SourceModel&, BuildOptions&)> change;
        std::string error;
    } cases[] = {
        {"no frames", [](SourceModel& m, BuildOptions&) { m.frames.clear(); }, "The model has no frames"},
        {"no triangles", [](SourceModel& m, BuildOptions&) { m.triangles.clear(); }, "The model has no triangles"},
        {"only degenerate triangles",
         [](SourceModel& m, BuildOptions&) {
             m.triangles = {{{SourceCorner{0, 0, 0}, SourceCorner{0, 0, 0}, SourceCorner{1, 0, 0}}, 0}};
         },
         "The model has no triangles (each one has two corners at one place)"},
        {"version 3", [](SourceModel&, BuildOptions& o) { o.version = 3; }, "Model version 3 cannot be written (1 or 2)"},
        {"a position that is not a number",
         [](SourceModel& m, BuildOptions&) { m.frames[1].positions[3][1] = std::nanf(""); },
         "Frame 2 (\"move2\"): position 3 is not a finite number"},
        {"an infinite position",
         [](SourceModel& m, BuildOptions&) { m.frames[0].positions[0][0] = INFINITY; },
         "Frame 1 (\"move1\"): position 0 is not a finite number"},
        {"positions too far apart",
         [](SourceModel& m, BuildOptions&) {
             m.frames[1].positions[0] = {3e38f, 0, 0};
             m.frames[1].positions[1] = {-3e38f, 0, 0};
         },
         "Frame 2 (\"move2\"): its positions lie too far apart for a frame to hold"},
        {"frames of different sizes", [](SourceModel& m, BuildOptions&) { m.frames[1].positions.pop_back(); },
         "Frame 2 (\"move2\") has 9 positions, the first frame 10"},
        {"a corner past the positions",
         [](SourceModel& m, BuildOptions&) { m.triangles[2].corners[1].position = 10; },
         "Triangle 2 names position 10, but the frames hold 10"},
        {"a skin the model does not have", [](SourceModel& m, BuildOptions&) { m.triangles[0].skin = 2; },
         "Triangle 0 uses skin 2, but the model has 2 skins"},
        {"a skin name of 64 bytes", [](SourceModel& m, BuildOptions&) { m.skins[1].name = std::string(64, 'a'); },
         "Skin name \"" + std::string(64, 'a') + "\" is 64 bytes long; a skin name holds at most 63"},
        {"34 skins", [](SourceModel& m, BuildOptions&) { m.skins.resize(34, m.skins[0]); },
         "The model has 34 skins; a model holds at most 33"},
        {"a texture coordinate past 16 bits",
         [](SourceModel& m, BuildOptions&) { m.triangles[1].corners[0].u = 1000.f; },
         "A texture coordinate lies 64000 pixels across skin \"models/tube/skin0.wal\"; a model stores them in 16 bits"},
        {"a texture coordinate far past what an integer holds",
         [](SourceModel& m, BuildOptions&) { m.triangles[1].corners[2].v = -1e32f; },
         "A texture coordinate lies -3.2e+33 pixels across skin \"models/tube/skin0.wal\"; a model stores them in 16 bits"},
        {"a texture coordinate that is not a number",
         [](SourceModel& m, BuildOptions&) { m.triangles[1].corners[0].v = INFINITY; },
         "Triangle 1 has a texture coordinate that is not a finite number"},
    };
    for (const Case& c : cases) {
        SourceModel source = TubeModel(4, 1, 2, 8);
        BuildOptions options;
        c.change(source, options);
        EXPECT_EQ(ErrorTextOf([&] { BuildMvm(source, options); }), c.error) << c.name;
    }
}

TEST(MvmWriter, VerticesPastSixteenBitsAreRefused)
{
    // 32769 vertices: a strip of triangles along a line of positions.
    SourceModel source;
    source.skins = {{"s.wal", 1, 1}};
    SourceFrame frame{"f", {}, {}};
    for (int i = 0; i < 32769; ++i)
        frame.positions.push_back({float(i), float(i % 2), 0});
    source.frames = {frame};
    for (int i = 0; i + 2 < 32769; ++i)
        source.triangles.push_back({{SourceCorner{i, 0, 0}, SourceCorner{i + 1, 0, 0}, SourceCorner{i + 2, 0, 0}}, 0});
    EXPECT_EQ(ErrorTextOf([&] { BuildMvm(source, {}); }),
              "The model has 32769 vertices; a model holds at most 32768 (triangles store vertex indices in 16 bits)");
    source.triangles.pop_back();
    source.frames[0].positions.pop_back();
    EXPECT_EQ(BuildMvm(source, {}).stats.vertices, 32768);
}

// Frames packed on several threads give the very bytes, figures and
// progress of one thread, and the same error for the first frame that fails.
TEST(MvmWriter, ThreadsDoNotChangeTheBytes)
{
    struct Case {
        const char* name;
        int32_t version;
        BoundsMode bounds;
        bool fileNormals, smooth;
    } cases[] = {
        {"bytes, a box per frame, face normals", 1, BoundsMode::Frame, false, false},
        {"packed, one box, the file's normals", 2, BoundsMode::Shared, true, false},
        {"packed, a box per frame, the file's normals", 2, BoundsMode::Frame, true, false},
        {"packed, a box per frame, the file's normals smoothed", 2, BoundsMode::Frame, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SourceModel source = TubeModel(9, 4, 13, 11);
        if (c.fileNormals)
            for (SourceFrame& f : source.frames)
                for (const Vec3& p : f.positions)
                    f.normals.push_back({p[0], p[1] * 0.5f, p[2] - 3});
        std::vector<uint8_t> first;
        BuildStats firstStats;
        for (int32_t threads : {1, 2, 5, 13, 40}) {
            BuildOptions options{c.version, c.bounds, threads, c.smooth};
            std::vector<int32_t> progress;
            const BuiltModel built = BuildMvm(source, options, [&](int32_t done, int32_t) { progress.push_back(done); });
            std::vector<int32_t> each(13);
            std::iota(each.begin(), each.end(), 1);
            EXPECT_EQ(progress, each) << threads << " threads";
            if (threads == 1) {
                first = built.bytes;
                firstStats = built.stats;
                continue;
            }
            EXPECT_TRUE(built.bytes == first) << threads << " threads";
            EXPECT_EQ(built.stats.largestError, firstStats.largestError) << threads << " threads";
            EXPECT_EQ(built.stats.largestErrorSteps, firstStats.largestErrorSteps) << threads << " threads";
        }
    }
    SourceModel source = TubeModel(9, 4, 13, 11);
    for (size_t f : {4u, 9u}) {
        source.frames[f].positions[0] = {3e38f, 0, 0};
        source.frames[f].positions[1] = {-3e38f, 0, 0};
    }
    for (int32_t threads : {1, 4})
        EXPECT_EQ(ErrorTextOf([&] { BuildMvm(source, {1, BoundsMode::Frame, threads}); }),
                  "Frame 5 (\"move5\"): its positions lie too far apart for a frame to hold")
            << threads << " threads";
}

TEST(MvmWriter, SummaryLine)
{
    BuildStats stats;
    stats.vertices = 120, stats.triangles = 200, stats.frames = 10, stats.lists = 7;
    stats.verticesSentPerTriangle = 1.07, stats.largestError = 0.0123456, stats.largestErrorSteps = 0.4971;
    EXPECT_EQ(BuildSummary(stats), "120 vertices, 200 triangles, 10 frames, 7 lists, 1.07 vertices sent per triangle, "
                                   "largest error 0.0123 (0.50 steps)");
    stats.keptApart = 16;
    EXPECT_EQ(BuildSummary(stats), "120 vertices (16 kept apart for their normals), 200 triangles, 10 frames, 7 lists, "
                                   "1.07 vertices sent per triangle, largest error 0.0123 (0.50 steps)");
}

} // namespace
