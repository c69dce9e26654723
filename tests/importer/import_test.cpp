// The model import: a model exported by the viewer comes back vertex for
// vertex through glTF and the MVM writer; skinned and morphing glTF files
// made here give the frames and positions their keys say; OBJ keeps its
// axes, winding and texture coordinates; bad files give clear errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "importer/importer.h"
#include "importer/sourcebuild.h"
#include "mvm/modelcheck.h"
#include "mvm/mvmwriter.h"
#include "platform/bytereader.h"
#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "tests/support/gltfmaker.h"
#include "tests/support/jpegwriter.h"
#include "tests/support/mvmbuilder.h"
#include "tests/support/pngwriter.h"
#include "tests/support/testsupport.h"
#include "tests/support/tgawriter.h"
#include "meshscope/export/modelexport.h"
#include "mvm/framewalk.h"
#include "mvm/models.h"

namespace fs = std::filesystem;
using J = nlohmann::json;

namespace {

TModel Load(const std::vector<uint8_t>& bytes)
{
    TModel m;
    LoadModelFromBytes(m, bytes);
    return m;
}

// One vertex of a model as every frame stores it: its packed bytes and
// normal byte, frame after frame.
using VertexBytes = std::vector<uint8_t>;

struct FrameHeader {
    float scale[3], translate[3];
    std::string name;
};

FrameHeader HeaderOf(const TModel& m, int32_t f)
{
    FrameHeader h;
    ByteReader r(std::span<const uint8_t>(m.frames).subspan(size_t(f) * size_t(m.frameSize)));
    for (float& v : h.scale)
        v = r.F32();
    for (float& v : h.translate)
        v = r.F32();
    h.name = FrameName(m, f);
    return h;
}

int32_t VertexSize(const TModel& m) { return m.version == 1 ? 4 : 5; }

VertexBytes BytesOfVertex(const TModel& m, int32_t v)
{
    VertexBytes out;
    const int32_t size = VertexSize(m);
    for (int32_t f = 0; f < m.numFrames; ++f) {
        const uint8_t* p = m.frames.data() + size_t(f) * size_t(m.frameSize) + 40 + size_t(v) * size_t(size);
        out.insert(out.end(), p, p + size);
    }
    return out;
}

// The triangles the lists draw, each as its vertices' bytes in drawing
// order, turned so that the smallest comes first (the same triangle drawn
// the same way round compares equal, whichever corner a list starts at).
class TriangleGatherer : public FrameWalkVisitor {
public:
    explicit TriangleGatherer(const TModel& m) : m_(m) {}
    std::multiset<std::array<VertexBytes, 3>> triangles;
    std::set<int32_t> used;

    void BeginList(bool fan, int32_t, uint32_t) override
    {
        fan_ = fan;
        list_.clear();
    }
    void Vertex(const WalkVertex& v) override
    {
        list_.push_back(v.index);
        used.insert(v.index);
    }
    void EndList() override
    {
        for (size_t i = 0; i + 2 < list_.size(); ++i) {
            int32_t a, b, c;
            if (fan_)
                a = list_[0], b = list_[i + 1], c = list_[i + 2];
            else if (i % 2 == 0)
                a = list_[i], b = list_[i + 1], c = list_[i + 2];
            else
                a = list_[i + 1], b = list_[i], c = list_[i + 2];
            std::array<VertexBytes, 3> t{BytesOfVertex(m_, a), BytesOfVertex(m_, b), BytesOfVertex(m_, c)};
            while (!(t[0] <= t[1] && t[0] <= t[2]))
                std::rotate(t.begin(), t.begin() + 1, t.end());
            triangles.insert(t);
        }
    }

private:
    const TModel& m_;
    bool fan_ = false;
    std::vector<int32_t> list_;
};

// Position of vertex v in frame f, in model units.
std::array<float, 3> PositionOf(const TModel& m, int32_t f, int32_t v)
{
    const FrameHeader h = HeaderOf(m, f);
    const uint8_t* p = m.frames.data() + size_t(f) * size_t(m.frameSize) + 40 + size_t(v) * size_t(VertexSize(m));
    int32_t q[3];
    if (m.version == 1) {
        q[0] = p[0], q[1] = p[1], q[2] = p[2];
    } else {
        const UnpackedVertex u = UnpackVertex(GetU32(p));
        q[0] = u.x, q[1] = u.y, q[2] = u.z;
    }
    return {float(q[0]) * h.scale[0] + h.translate[0], float(q[1]) * h.scale[1] + h.translate[1],
            float(q[2]) * h.scale[2] + h.translate[2]};
}

// A model of random vertices whose frame boxes are tight: on every axis some
// vertex stores 0 and some the largest value, so that the writer finds the
// same scale and translate again.
MvmBuilder TightModel(int32_t version, int frames, int vertices, uint32_t seed)
{
    std::mt19937 rng(seed);
    const uint32_t top[3] = {version == 1 ? 255u : 2047u, version == 1 ? 255u : 1023u, version == 1 ? 255u : 2047u};
    MvmBuilder b;
    b.Version(version).Skin("models/tight/skin.wal");
    for (int f = 0; f < frames; ++f) {
        std::vector<MvmVertex> vs;
        for (int v = 0; v < vertices; ++v) {
            MvmVertex x{uint32_t(rng() % (top[0] + 1)), uint32_t(rng() % (top[1] + 1)), uint32_t(rng() % (top[2] + 1)), uint8_t(rng() % 162)};
            vs.push_back(x);
        }
        vs[0] = {0, 0, 0, 3};
        vs[1] = {top[0], top[1], top[2], 7};
        const float scale[3] = {0.5f + 0.25f * float(f), 0.125f, 1.0f + float(f)};
        b.Frame("run" + std::to_string(f + 1), {scale[0], scale[1], scale[2]},
                {-10.0f + float(f), 2.5f, -64.0f}, vs);
    }
    // One strip over every vertex, then a fan, so that both winding rules of
    // the lists are crossed.
    std::vector<MvmGlVertex> strip;
    for (int v = 0; v < vertices; ++v)
        strip.push_back({v, float(v % 7) / 8.0f, float(v % 5) / 8.0f});
    b.Strip(0, strip);
    b.Fan(0, {{0, 0.5f, 0.5f}, {3, 0.25f, 0.5f}, {5, 0.75f, 0.5f}, {vertices - 1, 0.125f, 0.875f}});
    return b.End();
}

class Import : public ::testing::Test, protected ScratchGameData {
protected:
    Import() : ScratchGameData("import", "models/tight") {}

    std::string Export(const TModel& model, const std::string& name)
    {
        const std::string path = dir_ + "/" + name;
        ExportOptions options;
        options.warn = [](const std::string&) {};
        ExportModel(model, path, options);
        return path;
    }

    static TModel Build(const std::vector<std::string>& paths, int32_t version, const ImportOptions& options = {})
    {
        BuildOptions build;
        build.version = version;
        return Load(BuildMvm(ImportModelFiles(paths, options).model, build).bytes);
    }

    // Every drawn vertex of `original` is in `built` at the same place within
    // half a step of its packing, frame for frame, and the frames keep their
    // names. Returns the largest error found, in steps.
    static double ExpectSameVertices(const TModel& original, const TModel& built, const std::string& what)
    {
        EXPECT_EQ(built.numFrames, original.numFrames) << what;
        if (built.numFrames != original.numFrames)
            return 0;
        for (int32_t f = 0; f < original.numFrames; ++f)
            EXPECT_EQ(FrameName(built, f), FrameName(original, f)) << what;
        TriangleGatherer used(original), builtUsed(built);
        WalkModelFrame(original, 0, used);
        WalkModelFrame(built, 0, builtUsed);

        double worst = 0;
        std::vector<bool> matched(size_t(std::max<int32_t>(1, *builtUsed.used.rbegin() + 1)), false);
        for (int32_t v : used.used) {
            bool found = false;
            for (int32_t w : builtUsed.used) {
                double error = 0;
                for (int32_t f = 0; f < original.numFrames && error <= 0.5; ++f) {
                    const auto a = PositionOf(original, f, v), b = PositionOf(built, f, w);
                    const FrameHeader h = HeaderOf(original, f);
                    for (int c = 0; c < 3; ++c)
                        error = std::max(error, std::fabs(double(a[size_t(c)]) - b[size_t(c)]) /
                                                    std::max(1e-30, double(std::fabs(h.scale[c]))));
                }
                if (error <= 0.5 + 1e-3) {
                    found = true;
                    worst = std::max(worst, error);
                    break;
                }
            }
            EXPECT_TRUE(found) << what << ": vertex " << v << " has no match within half a step";
        }
        return worst;
    }
};

TEST_F(Import, ExportThenBuildGivesBackTheSameBytesWhereTheBoxesWereTight)
{
    for (int32_t version : {1, 2}) {
        SCOPED_TRACE("version " + std::to_string(version));
        const TModel original = Load(TightModel(version, 4, 40, 7u + uint32_t(version)).Bytes());
        const TModel built = Build({Export(original, "tight.glb")}, version);
        ASSERT_TRUE(built.HasModel());
        ASSERT_EQ(built.numFrames, original.numFrames);

        // The boxes: the packing's scale and translate come back within a
        // float's last bits (the export stores positions, not the packing).
        for (int32_t f = 0; f < original.numFrames; ++f) {
            const FrameHeader a = HeaderOf(original, f), b = HeaderOf(built, f);
            EXPECT_EQ(b.name, a.name);
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(b.scale[c], a.scale[c], std::fabs(a.scale[c]) * 1e-5) << "frame " << f;
                EXPECT_NEAR(b.translate[c], a.translate[c], 1e-4 + std::fabs(a.translate[c]) * 1e-6) << "frame " << f;
            }
        }
        // Every vertex's bytes, normal byte included, in every frame; and
        // every triangle drawn the same way round.
        TriangleGatherer was(original), now(built);
        WalkModelFrame(original, 0, was);
        WalkModelFrame(built, 0, now);
        std::multiset<VertexBytes> wasVertices, nowVertices;
        for (int32_t v : was.used)
            wasVertices.insert(BytesOfVertex(original, v));
        for (int32_t v : now.used)
            nowVertices.insert(BytesOfVertex(built, v));
        EXPECT_EQ(nowVertices, wasVertices);
        EXPECT_EQ(now.triangles, was.triangles);
    }
}

// A model from the game whose vertices were split for hard edges: each of
// the second half lies where one of the first half lies, in every frame,
// with other normal indices (in every frame, or in the last frame only).
// Vertex 0 is also drawn with other texture coordinates (a seam, which the
// export splits and the build welds again).
TEST_F(Import, ExportThenBuildKeepsEveryNormalIndexOfHardEdges)
{
    constexpr int kHalf = 30, kFrames = 3;
    for (int32_t version : {1, 2}) {
        SCOPED_TRACE("version " + std::to_string(version));
        std::mt19937 rng(40 + uint32_t(version));
        const uint32_t top[3] = {version == 1 ? 255u : 2047u, version == 1 ? 255u : 1023u, version == 1 ? 255u : 2047u};
        MvmBuilder b;
        b.Version(version).Skin("models/hard/skin.wal");
        for (int f = 0; f < kFrames; ++f) {
            std::vector<MvmVertex> vs;
            for (int v = 0; v < kHalf; ++v)
                vs.push_back({uint32_t(rng() % (top[0] + 1)), uint32_t(rng() % (top[1] + 1)), uint32_t(rng() % (top[2] + 1)),
                              uint8_t(rng() % 162)});
            vs[0] = {0, 0, 0, 3};
            vs[1] = {top[0], top[1], top[2], 7};
            for (int v = 0; v < kHalf; ++v) {
                MvmVertex copy = vs[size_t(v)];
                if (v % 2 == 0 || f == kFrames - 1)
                    copy.normal = uint8_t((copy.normal + 1 + v) % 162);
                vs.push_back(copy);
            }
            b.Frame("hard" + std::to_string(f + 1), {0.5f + float(f), 0.25f, 1.0f}, {-10.0f, 2.5f, -64.0f + float(f)}, vs);
        }
        for (int half : {0, 1}) {
            std::vector<MvmGlVertex> strip;
            for (int v = 0; v < kHalf; ++v)
                strip.push_back({half * kHalf + v, float(v % 7) / 8.0f, float(v % 5) / 8.0f});
            b.Strip(0, strip);
        }
        b.Fan(0, {{0, 0.5f, 0.5f}, {3, 0.25f, 0.5f}, {5, 0.75f, 0.5f}});
        const TModel original = Load(b.End().Bytes());
        const std::string glb = Export(original, "hard.glb");

        TriangleGatherer was(original);
        WalkModelFrame(original, 0, was);
        std::multiset<VertexBytes> wasVertices;
        for (int32_t v : was.used)
            wasVertices.insert(BytesOfVertex(original, v));
        for (bool smooth : {false, true}) {
            SCOPED_TRACE(smooth ? "smoothed" : "hard edges");
            BuildOptions build;
            build.version = version;
            build.smooth = smooth;
            const BuiltModel built = BuildMvm(ImportModelFiles({glb}, {}).model, build);
            const TModel back = Load(built.bytes);
            TriangleGatherer now(back);
            WalkModelFrame(back, 0, now);
            std::multiset<VertexBytes> nowVertices;
            for (int32_t v : now.used)
                nowVertices.insert(BytesOfVertex(back, v));
            if (!smooth) {
                // Every vertex with its normal index in every frame, and
                // every triangle as it was.
                EXPECT_EQ(built.stats.vertices, 2 * kHalf);
                EXPECT_EQ(built.stats.keptApart, kHalf);
                EXPECT_EQ(nowVertices, wasVertices);
                EXPECT_EQ(now.triangles, was.triangles);
            } else {
                EXPECT_EQ(built.stats.vertices, kHalf);
                EXPECT_NE(nowVertices, wasVertices);
            }
        }
    }
}

TEST_F(Import, ExportThenBuildPutsEveryVertexOfLooseBoxesWithinHalfAStep)
{
    // Boxes that are not tight (the stored values never reach 0 or the top):
    // the writer packs each frame in its own box, so bytes differ but every
    // vertex lands within half a step of where it was.
    for (int32_t version : {1, 2}) {
        SCOPED_TRACE("version " + std::to_string(version));
        MvmBuilder b;
        b.Version(version).Skin("models/loose/a.wal").Skin("models/loose/b.wal");
        for (uint32_t f = 0; f < 3; ++f)
            b.Frame("wave" + std::to_string(f + 1), {0.3f, 0.7f, 1.1f}, {1, -2, 3},
                    {{10 + f, 20, 30, 1}, {40, 50 + f, 60, 2}, {70, 80, 90 + f, 3}, {100, 110, 120, 4}});
        b.Frame("stand", {0.3f, 0.7f, 1.1f}, {1, -2, 3}, {{10, 20, 30, 1}, {40, 50, 60, 2}, {70, 80, 90, 3}, {100, 110, 120, 4}});
        b.Strip(0, {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}});
        b.Fan(1, {{1, 0.5f, 0.5f}, {2, 0.25f, 0.5f}, {3, 0.75f, 0.5f}});
        const TModel original = Load(b.End().Bytes());
        const TModel built = Build({Export(original, "loose.glb")}, version);
        EXPECT_LE(ExpectSameVertices(original, built, "loose boxes"), 0.5 + 1e-3);
        EXPECT_EQ(built.numSkins, 2);
    }
}

TEST_F(Import, ExportThenBuildGivesBackTheDemoModel)
{
    const std::string makedemo = QOR_BINARY_DIR "/tools/makedemo";
    ASSERT_TRUE(fs::exists(makedemo));
    ASSERT_EQ(std::system(("'" + makedemo + "' '" + data_ + "' >/dev/null").c_str()), 0);
    TModel demo;
    LoadModel(demo, data_ + "/demo.mvm");
    ASSERT_TRUE(demo.HasModel());
    for (const char* name : {"demo.glb", "demo.gltf"}) {
        SCOPED_TRACE(name);
        const ImportResult imported = ImportModelFiles({Export(demo, name)}, {});
        // The export names each picture by the skin's game path: the names come back.
        ASSERT_FALSE(imported.model.skins.empty());
        for (const SourceSkin& s : imported.model.skins)
            EXPECT_TRUE(s.name.starts_with("models/demo/")) << s.name;
        BuildOptions build;
        build.version = demo.version;
        const TModel built = Load(BuildMvm(imported.model, build).bytes);
        ExpectSameVertices(demo, built, name);
    }
}

// ---- glTF files made here ----

// An RGB picture of w x h with a few colours.
std::vector<uint8_t> Picture(int32_t w, int32_t h)
{
    PngLayout p;
    p.width = w;
    p.height = h;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            p.samples.insert(p.samples.end(), {uint16_t(x * 10 % 256), uint16_t(y * 20 % 256), uint16_t((x + y) % 2 * 255)});
    return MakePng(p);
}

// A triangle skinned to two joints: vertices 0 and 1 follow joint A, vertex 2
// joint B, which sits one unit along x from A. Animation "wave" moves A from
// 0 to 2 along y and turns B a quarter round z, over one second; "idle" has
// one key.
std::vector<uint8_t> SkinnedGlb()
{
    GltfMaker g;
    const int pos = g.Floats({0, 0, 0, 0, 1, 0, 2, 0, 0}, "VEC3", true);
    const int joints = g.Bytes({0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
    const int weights = g.Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
    const int indices = g.Shorts({0, 2, 1});
    // Inverse bind matrices (column-major): A at the origin, B at (1, 0, 0).
    const int ibm = g.Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                              1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1}, "MAT4");
    const int times = g.Floats({0, 1}, "SCALAR", true);
    const int moves = g.Floats({0, 0, 0, 0, 2, 0}, "VEC3");
    const float h = std::sqrt(0.5f);
    const int turns = g.Floats({0, 0, 0, 1, 0, 0, h, h}, "VEC4");
    const int idleTime = g.Floats({0}, "SCALAR", true);
    const int idleMove = g.Floats({0, 0, 0}, "VEC3");
    J prim;
    prim["attributes"] = {{"POSITION", pos}, {"JOINTS_0", joints}, {"WEIGHTS_0", weights}};
    prim["indices"] = indices;
    g.json["meshes"] = J::array({J{{"primitives", J::array({prim})}}});
    J body = {{"name", "body"}, {"mesh", 0}, {"skin", 0}};
    J a = {{"name", "A"}, {"children", J::array({2})}};
    J b = {{"name", "B"}, {"translation", J::array({1, 0, 0})}};
    g.json["nodes"] = J::array({body, a, b});
    J skin = {{"joints", J::array({1, 2})}, {"inverseBindMatrices", ibm}};
    g.json["skins"] = J::array({skin});
    g.json["scenes"] = J::array({J{{"nodes", J::array({0, 1})}}});
    g.json["scene"] = 0;
    auto sampler = [](int in, int out) { return J{{"input", in}, {"output", out}}; };
    auto channel = [](int sampler, int node, const char* path) {
        return J{{"sampler", sampler}, {"target", J{{"node", node}, {"path", path}}}};
    };
    J wave = {{"name", "wave"},
              {"samplers", J::array({sampler(times, moves), sampler(times, turns)})},
              {"channels", J::array({channel(0, 1, "translation"), channel(1, 2, "rotation")})}};
    J idle = {{"name", "idle"},
              {"samplers", J::array({sampler(idleTime, idleMove)})},
              {"channels", J::array({channel(0, 1, "translation")})}};
    g.json["animations"] = J::array({wave, idle});
    return g.Glb();
}

// glTF's (x, y, z) in model axes.
Vec3 Model(float x, float y, float z) { return {z, x, y}; }

void ExpectNear(const Vec3& got, const Vec3& want, const std::string& what)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got[size_t(c)], want[size_t(c)], 1e-4) << what << " axis " << c;
}

TEST_F(Import, SkinnedAnimationIsSampledAtTheFrameRateWithTheJointsTurned)
{
    const std::string path = dir_ + "/skinned.glb";
    WriteBytes(path, SkinnedGlb());
    ImportOptions options;
    options.fps = 4;
    options.animations = {"wave"};
    const SourceModel m = ImportModelFiles({path}, options).model;
    ASSERT_EQ(m.frames.size(), 5u);  // 0, 0.25, 0.5, 0.75 and 1 s
    for (size_t f = 0; f < 5; ++f) {
        const SourceFrame& frame = m.frames[f];
        EXPECT_EQ(frame.name, "wave0" + std::to_string(f + 1));
        ASSERT_EQ(frame.positions.size(), 3u);
        const float t = float(f) / 4, angle = float(M_PI / 2) * t, lift = 2 * t;
        const std::string what = "frame " + std::to_string(f);
        ExpectNear(frame.positions[0], Model(0, lift, 0), what + " vertex 0");
        ExpectNear(frame.positions[1], Model(0, 1 + lift, 0), what + " vertex 1");
        ExpectNear(frame.positions[2], Model(1 + std::cos(angle), lift + std::sin(angle), 0), what + " vertex 2");
    }
    // Both animations without --anim: "idle" has one key, so one frame.
    const SourceModel all = ImportModelFiles({path}, {}).model;
    ASSERT_EQ(all.frames.size(), 16u + 1u);
    EXPECT_EQ(all.frames.back().name, "idle01");
    EXPECT_EQ(all.frames[14].name, "wave15");
    EXPECT_EQ(all.triangles.size(), 1u);
}

// Three vertices and morph targets that move vertex 2; `animations` key the
// weights (name, times, one weight per target per time).
struct MorphAnimation {
    std::string name;
    std::vector<float> times;
    std::vector<float> weights;
};

std::vector<uint8_t> MorphGlb(int targets, const std::vector<MorphAnimation>& animations,
                              const std::vector<std::string>& targetNames)
{
    GltfMaker g;
    const int pos = g.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", true);
    J targetList = J::array();
    for (int t = 0; t < targets; ++t)
        targetList.push_back(J{{"POSITION", g.Floats({0, 0, 0, 0, 0, 0, 0, 0, float(t + 1)}, "VEC3", true)}});
    J prim;
    prim["attributes"] = J{{"POSITION", pos}};
    prim["targets"] = targetList;
    J mesh;
    mesh["primitives"] = J::array({prim});
    mesh["weights"] = std::vector<float>(size_t(targets), 0.0f);
    if (!targetNames.empty())
        mesh["extras"]["targetNames"] = targetNames;
    g.json["meshes"] = J::array({mesh});
    g.json["nodes"] = J::array({J{{"name", "blob"}, {"mesh", 0}}});
    g.json["scenes"] = J::array({J{{"nodes", J::array({0})}}});
    J list = J::array();
    for (const MorphAnimation& a : animations) {
        const int in = g.Floats(a.times, "SCALAR", true);
        const int out = g.Floats(a.weights, "SCALAR");
        J anim;
        anim["samplers"] = J::array({J{{"input", in}, {"output", out}}});
        anim["channels"] = J::array({J{{"sampler", 0}, {"target", J{{"node", 0}, {"path", "weights"}}}}});
        if (!a.name.empty())
            anim["name"] = a.name;
        list.push_back(anim);
    }
    if (!list.empty())
        g.json["animations"] = list;
    return g.Glb();
}

TEST_F(Import, MorphTargetsBlendAsTheirWeightsAreKeyed)
{
    // Target t lifts vertex 2 by t + 1 along z. Keys: (0, 0) at 0 s, (1, 0)
    // at 1 s, (0, 1) at 2 s; at 2 frames a second, the weights of the frames
    // are (0,0) (.5,0) (1,0) (.5,.5) (0,1).
    const std::string path = dir_ + "/blob.glb";
    WriteBytes(path, MorphGlb(2, {{"", {0, 1, 2}, {0, 0, 1, 0, 0, 1}}}, {"up", "upmore"}));
    ImportOptions options;
    options.fps = 2;
    const SourceModel m = ImportModelFiles({path}, options).model;
    ASSERT_EQ(m.frames.size(), 5u);
    const float lift[] = {0, 0.5f, 1, 1.5f, 2};
    for (size_t f = 0; f < 5; ++f) {
        EXPECT_EQ(m.frames[f].name, "blob0" + std::to_string(f + 1)) << "an unnamed animation takes the file's name";
        ExpectNear(m.frames[f].positions[2], Model(0, 1, lift[f]), "frame " + std::to_string(f));
        ExpectNear(m.frames[f].positions[1], Model(1, 0, 0), "frame " + std::to_string(f));
    }
}

// An animation that keys a node's translation alone, from 1 s to 2 s (as
// Blender writes an action that starts at frame 15 of 15 a second): the
// frames run from its first key to its last, whatever keys assimp gives
// the rotation and scale that the file leaves alone.
TEST_F(Import, AnAnimationSpansItsKeysNotTheNodesRestingParts)
{
    GltfMaker g;
    const int pos = g.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", true);
    g.json["meshes"] = J::array({J{{"primitives", J::array({J{{"attributes", {{"POSITION", pos}}}}})}}});
    g.json["nodes"] = J::array({J{{"name", "mover"}, {"mesh", 0}}});
    g.json["scenes"] = J::array({J{{"nodes", J::array({0})}}});
    const int in = g.Floats({1, 2}, "SCALAR", true);
    const int out = g.Floats({0, 0, 0, 0, 4, 0}, "VEC3");
    g.json["animations"] = J::array({J{{"name", "rise"},
                                        {"samplers", J::array({J{{"input", in}, {"output", out}}})},
                                        {"channels", J::array({J{{"sampler", 0}, {"target", {{"node", 0}, {"path", "translation"}}}}})}}});
    const std::string path = dir_ + "/rise.glb";
    WriteBytes(path, g.Glb());
    ImportOptions options;
    options.fps = 2;
    const SourceModel m = ImportModelFiles({path}, options).model;
    ASSERT_EQ(m.frames.size(), 3u) << "1 s, 1.5 s and 2 s";
    for (size_t f = 0; f < 3; ++f)
        ExpectNear(m.frames[f].positions[0], Model(0, 2.0f * float(f), 0), "frame " + std::to_string(f));
}

TEST_F(Import, AnimationsKeyingOneTargetAtATimeGiveOneFramePerTargetByItsName)
{
    const std::string path = dir_ + "/frames.glb";
    WriteBytes(path, MorphGlb(3,
                              {{"stand", {0, 1.0f / 15}, {1, 0, 0, 0, 1, 0}}, {"jump", {0}, {0, 0, 1}}},
                              {"stand1", "stand2", "jump1"}));
    const SourceModel all = ImportModelFiles({path}, {}).model;
    ASSERT_EQ(all.frames.size(), 3u);
    const char* names[] = {"stand1", "stand2", "jump1"};
    for (size_t t = 0; t < 3; ++t) {
        EXPECT_EQ(all.frames[t].name, names[t]);
        ExpectNear(all.frames[t].positions[2], Model(0, 1, float(t + 1)), names[t]);
    }
    ImportOptions jumpOnly;
    jumpOnly.animations = {"jump"};
    const SourceModel jump = ImportModelFiles({path}, jumpOnly).model;
    ASSERT_EQ(jump.frames.size(), 1u);
    EXPECT_EQ(jump.frames[0].name, "jump1");
}

// Files written by Blender's own glTF exporter (made by
// tools/blender/make-fixtures.py, whose comment tells what they hold): an
// armature's action and a shape-key action come out as the frames their
// keys say, in the model's axes (Blender's x, y, z are the model's y, -x,
// z), and build into sound models. Their faces are shaded flat, so the
// copies the exporter made for the faces' normals stay apart, unless
// smoothed: then only one vertex per place is left.
std::string BlenderFile(const char* name) { return std::string(QOR_SOURCE_DIR) + "/tests/importer/blender/" + name; }

void ExpectSoundBuild(const SourceModel& model, int32_t vertices, int32_t smoothedVertices)
{
    for (bool smooth : {false, true}) {
        BuildOptions options;
        options.smooth = smooth;
        const BuiltModel built = BuildMvm(model, options);
        EXPECT_EQ(built.stats.vertices, smooth ? smoothedVertices : vertices) << (smooth ? "smoothed" : "hard edges");
        EXPECT_EQ(built.stats.keptApart, smooth ? 0 : vertices - smoothedVertices);
        for (const ModelProblem& p : CheckModelBytes(built.bytes))
            ADD_FAILURE() << (p.warning ? "warning: " : "") << p.text;
    }
}

TEST_F(Import, BlenderArmatureActionBendsTheColumnAtItsJoint)
{
    const ImportResult r = ImportModelFiles({BlenderFile("skinned.glb")}, {});
    const std::vector<SourceFrame>& frames = r.model.frames;
    ASSERT_EQ(frames.size(), 11u) << "frames 1 to 11 at 15 a second";
    for (size_t f = 0; f < frames.size(); ++f)
        EXPECT_EQ(frames[f].name, "bend" + std::string(f < 9 ? "0" : "") + std::to_string(f + 1));
    const std::vector<Vec3>& rest = frames[0].positions;
    const auto ring = [&](size_t i) { return int(std::lround(rest[i][2])); };
    for (size_t i = 0; i < rest.size(); ++i) {
        EXPECT_NEAR(std::fabs(rest[i][0]), 0.25f, 1e-5f) << i;
        EXPECT_NEAR(std::fabs(rest[i][1]), 0.25f, 1e-5f) << i;
        EXPECT_NEAR(rest[i][2], float(ring(i)), 1e-5f) << i;
    }
    // Halfway (frame 6) the upper bone has turned an eighth, at the end a
    // quarter, about a level axis through the joint at height 2: the top
    // ring's middle comes down to 2 + 2 cos(turn) and out by 2 sin(turn).
    for (const auto& [f, turn] : {std::pair{size_t(5), M_PI / 4}, std::pair{size_t(10), M_PI / 2}}) {
        double x = 0, y = 0, height = 0;
        int top = 0;
        for (size_t i = 0; i < rest.size(); ++i) {
            const Vec3& p = frames[f].positions[i];
            if (ring(i) < 2) {
                for (int a = 0; a < 3; ++a)
                    EXPECT_NEAR(p[a], rest[i][a], 1e-5f) << "the lower bone's rings stay, frame " << f + 1;
            } else if (ring(i) > 2) {
                // Turning keeps every distance from the joint.
                const auto from = [](const Vec3& v) { return std::hypot(v[0], v[1], v[2] - 2.0); };
                EXPECT_NEAR(from(p), from(rest[i]), 1e-4) << "vertex " << i << ", frame " << f + 1;
            }
            if (ring(i) == 4) {
                x += p[0];
                y += p[1];
                height += p[2];
                ++top;
            }
        }
        ASSERT_GT(top, 0);
        EXPECT_NEAR(height / top, 2 + 2 * std::cos(turn), 1e-3) << "frame " << f + 1;
        EXPECT_NEAR(std::hypot(x / top, y / top), 2 * std::sin(turn), 1e-3) << "frame " << f + 1;
    }
    ExpectSoundBuild(r.model, 40, 20);

    // Blender's FBX exporter writes the same scene in centimetres, its
    // action as keys of its own: every frame holds the same places.
    const ImportResult fbx = ImportModelFiles({BlenderFile("skinned.fbx")}, {});
    ASSERT_EQ(fbx.model.frames.size(), frames.size());
    const auto near = [](const Vec3& a, const Vec3& b) {
        return std::fabs(a[0] - b[0]) < 1e-4f && std::fabs(a[1] - b[1]) < 1e-4f && std::fabs(a[2] - b[2]) < 1e-4f;
    };
    for (size_t f = 0; f < frames.size(); ++f)
        for (const auto& [from, to] : {std::pair{&frames[f].positions, &fbx.model.frames[f].positions},
                                       std::pair{&fbx.model.frames[f].positions, &frames[f].positions}})
            for (const Vec3& p : *from)
                EXPECT_TRUE(std::any_of(to->begin(), to->end(), [&](const Vec3& q) { return near(p, q); }))
                    << "frame " << f + 1 << ": " << p[0] << ", " << p[1] << ", " << p[2] << " has no match";
}

TEST_F(Import, BlenderShapeKeyActionBlendsTheKeysAsKeyed)
{
    const ImportResult r = ImportModelFiles({BlenderFile("shapekeys.glb")}, {});
    const std::vector<SourceFrame>& frames = r.model.frames;
    ASSERT_EQ(frames.size(), 11u);
    EXPECT_EQ(frames.front().name, "wave01");
    EXPECT_EQ(frames.back().name, "wave11");
    // Raise is 0, 1, 0 at frames 1, 6, 11; Tilt goes from 0 to 1. The
    // model's y is Blender's x.
    for (const auto& [f, raised, tilted] : {std::tuple{size_t(0), 0.0, 0.0}, std::tuple{size_t(5), 1.0, 0.5},
                                            std::tuple{size_t(10), 0.0, 1.0}})
        for (const Vec3& p : frames[f].positions) {
            const bool middle = std::fabs(p[0]) < 1e-5f && std::fabs(p[1]) < 1e-5f;
            EXPECT_NEAR(p[2], (middle ? raised : 0.0) + tilted * p[1] / 2, 1e-5)
                << "frame " << f + 1 << " at " << p[0] << ", " << p[1];
        }
    ExpectSoundBuild(r.model, 16, 9);
}

// The box of frame 0 as drawn, and its steps.
struct DrawnBox {
    std::array<float, 3> lo, hi, step;
};
DrawnBox BoxOfFirstFrame(const TModel& m)
{
    DrawnBox box{};
    const FrameHeader h = HeaderOf(m, 0);
    const int32_t vertices = (m.frameSize - 40) / VertexSize(m);
    for (int32_t v = 0; v < vertices; ++v) {
        const auto p = PositionOf(m, 0, v);
        for (size_t a = 0; a < 3; ++a) {
            box.lo[a] = v == 0 ? p[a] : std::min(box.lo[a], p[a]);
            box.hi[a] = v == 0 ? p[a] : std::max(box.hi[a], p[a]);
            box.step[a] = std::fabs(h.scale[a]);
        }
    }
    return box;
}

// The viewer builds a 3D file in memory as qormvm build does by default:
// Blender's flat-shaded cube keeps its hard edges, the smooth one does not
// need them.
TEST_F(Import, TheViewersBuildKeepsHardEdges)
{
    struct Case {
        const char* file;
        std::string built;
    };
    const Case cases[] = {
        {"flatcube.glb", "Built: 24 vertices (16 kept apart for their normals), 12 triangles,"},
        {"smoothcube.glb", "Built: 8 vertices, 12 triangles,"},
    };
    for (const Case& c : cases) {
        const SourceBuild built = BuildSourceFile(BlenderFile(c.file));
        EXPECT_TRUE(std::any_of(built.log.begin(), built.log.end(),
                                [&](const std::string& line) { return line.starts_with(c.built); }))
            << c.file << ": " << built.log.back();
    }
}

// One Blender scene (a block 2 x 1 x 0.5 turned 30 degrees about z at
// (1, 2, 3), in metres) exported by Blender's glTF, FBX, OBJ and Collada
// exporters builds the same model from each: one model unit is one metre,
// whatever unit the file is written in (FBX: centimetres; Collada: its
// <unit>), and --scale multiplies that.
TEST_F(Import, OneBlenderSceneBuildsTheSameModelFromEveryFormat)
{
    // Blender's x, y, z are the model's y, -x, z.
    const float halfX = 1 * std::cos(float(M_PI) / 6) + 0.5f * std::sin(float(M_PI) / 6);
    const float halfY = 1 * std::sin(float(M_PI) / 6) + 0.5f * std::cos(float(M_PI) / 6);
    const std::array<float, 3> middle{-2, 1, 3}, half{halfY, halfX, 0.25f};

    // A Collada file of the same scene that states its unit as the centimetre.
    std::string dae;
    {
        const std::vector<uint8_t> bytes = ReadFileBytes(BlenderFile("scene.dae"));
        dae.assign(bytes.begin(), bytes.end());
        const std::string metre = "<unit name=\"meter\" meter=\"1\"/>";
        ASSERT_NE(dae.find(metre), std::string::npos);
        dae.replace(dae.find(metre), metre.size(), "<unit name=\"centimeter\" meter=\"0.01\"/>");
        WriteBytes(dir_ + "/centimetres.dae", std::vector<uint8_t>(dae.begin(), dae.end()));
    }
    struct Case {
        std::string file;
        float scale;     // --scale
        float size;      // the scene's size in the model
    };
    const Case cases[] = {
        {BlenderFile("scene.glb"), 1, 1},
        {BlenderFile("scene.fbx"), 1, 1},
        {BlenderFile("scene.obj"), 1, 1},
        {BlenderFile("scene.dae"), 1, 1},
        {dir_ + "/centimetres.dae", 1, 0.01f},
        {BlenderFile("scene.fbx"), 2.5f, 2.5f},
        {BlenderFile("scene.glb"), 2.5f, 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " --scale " + std::to_string(c.scale));
        ImportOptions options;
        options.scale = c.scale;
        const ImportResult imported = ImportModelFiles({c.file}, options);
        const BuiltModel built = BuildMvm(imported.model, {});
        EXPECT_EQ(built.stats.vertices, 24);
        const DrawnBox box = BoxOfFirstFrame(Load(built.bytes));
        for (size_t a = 0; a < 3; ++a) {
            EXPECT_NEAR(box.lo[a], (middle[a] - half[a]) * c.size, box.step[a]) << "axis " << a;
            EXPECT_NEAR(box.hi[a], (middle[a] + half[a]) * c.size, box.step[a]) << "axis " << a;
        }
        // The read line says where the file's unit was turned to metres.
        const auto read = std::find_if(imported.log.begin(), imported.log.end(),
                                       [&](const std::string& line) { return line.starts_with("Read " + c.file + ": "); });
        ASSERT_NE(read, imported.log.end());
        EXPECT_EQ(read->ends_with("1 frame; its unit is 0.01 m, taken as 0.01 model units"), c.file.ends_with(".fbx")) << *read;
    }
}

TEST_F(Import, SeveralInputsFollowEachOtherAndMustShareTheirVertices)
{
    const std::string a = dir_ + "/a.glb", b = dir_ + "/b.glb", other = dir_ + "/other.glb";
    WriteBytes(a, MorphGlb(1, {}, {}));
    WriteBytes(b, MorphGlb(2, {{"lift.002", {0, 0.4f}, {0, 0, 0, 1}}}, {}));
    WriteBytes(other, SkinnedGlb());
    ImportOptions options;
    options.scale = 2;
    const SourceModel m = ImportModelFiles({a, b}, options).model;
    ASSERT_EQ(m.frames.size(), 1u + 7u);
    EXPECT_EQ(m.frames[0].name, "a");
    EXPECT_EQ(m.frames[1].name, "lift.002_01") << "an animation name's own digits kept apart from the number";
    ExpectNear(m.frames[7].positions[2], Model(0, 2, 4), "scaled, last frame of b");

    EXPECT_EQ(ErrorTextOf([&] { ImportModelFiles({a, other}, {}); }).rfind(other + ": ", 0), 0u);
    ImportOptions missing;
    missing.animations = {"swim"};
    EXPECT_EQ(ErrorTextOf([&] { ImportModelFiles({b}, missing); }), "No animation named \"swim\" in the input files");
}

TEST_F(Import, ObjKeepsItsAxesWindingAndBottomUpTextureCoordinates)
{
    // One quad, counter-clockwise seen from +z; its texture's bottom left at
    // the first corner. Triangulated into two triangles, drawn turned round.
    const std::string path = dir_ + "/quad.obj";
    std::ofstream(path) << "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\n"
                           "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                           "f 1/1 2/2 3/3 4/4\n";
    const SourceModel m = ImportModelFiles({path}, {}).model;
    ASSERT_EQ(m.frames.size(), 1u);
    EXPECT_EQ(m.frames[0].name, "quad");
    ASSERT_EQ(m.triangles.size(), 2u);
    for (const SourceTriangle& t : m.triangles) {
        // The face turns clockwise about model +x (= OBJ's +z) in GL order.
        const Vec3& p0 = m.frames[0].positions[size_t(t.corners[0].position)];
        const Vec3& p1 = m.frames[0].positions[size_t(t.corners[1].position)];
        const Vec3& p2 = m.frames[0].positions[size_t(t.corners[2].position)];
        const float e1y = p1[1] - p0[1], e1z = p1[2] - p0[2], e2y = p2[1] - p0[1], e2z = p2[2] - p0[2];
        EXPECT_LT(e1y * e2z - e1z * e2y, 0) << "the normal along model x of GL's order";
        for (const SourceCorner& c : t.corners) {
            const Vec3& p = m.frames[0].positions[size_t(c.position)];
            EXPECT_FLOAT_EQ(p[0], 0);
            EXPECT_FLOAT_EQ(c.u, p[1] / 2) << "u runs along OBJ x";
            EXPECT_FLOAT_EQ(c.v, 1 - p[2]) << "v runs down from the top";
        }
    }
    EXPECT_EQ(m.skins.size(), 1u);
    EXPECT_EQ(m.skins[0].name, "models/quad/skin0.wal");
}

TEST_F(Import, SkinsTakeGivenNamesThenGamePathImagesAndTheirPicturesSizes)
{
    // A glTF with two materials: one with an embedded 20 x 9 PNG named by a
    // game path, one with a picture beside the file named "face.png".
    const std::vector<uint8_t> png = Picture(20, 9);
    GltfMaker g;
    const int pos = g.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", true);
    const int uv = g.Floats({0, 0, 0.5f, 0.25f, 1, 1}, "VEC2");
    J prims = J::array();
    for (int material : {0, 1}) {
        J prim;
        prim["attributes"] = J{{"POSITION", pos}, {"TEXCOORD_0", uv}};
        prim["material"] = material;
        prims.push_back(prim);
    }
    g.json["meshes"] = J::array({J{{"primitives", prims}}});
    g.json["nodes"] = J::array({J{{"mesh", 0}}});
    g.json["scenes"] = J::array({J{{"nodes", J::array({0})}}});
    J materials = J::array();
    for (int i : {0, 1}) {
        J m;
        m["pbrMetallicRoughness"]["baseColorTexture"]["index"] = i;
        materials.push_back(m);
    }
    g.json["materials"] = materials;
    g.json["textures"] = J::array({J{{"source", 0}}, J{{"source", 1}}});
    const size_t at = g.bin.size();
    g.bin.insert(g.bin.end(), png.begin(), png.end());
    g.json["bufferViews"].push_back(J{{"buffer", 0}, {"byteOffset", at}, {"byteLength", png.size()}});
    J embedded = {{"name", "models/hero/body.wal"}, {"bufferView", g.json["bufferViews"].size() - 1}, {"mimeType", "image/png"}};
    J beside = {{"name", "Face picture"}, {"uri", "face.png"}};
    g.json["images"] = J::array({embedded, beside});
    const std::string path = dir_ + "/hero.glb";
    WriteBytes(path, g.Glb());
    WriteBytes(dir_ + "/face.png", Picture(100, 300));

    const ImportResult r = ImportModelFiles({path}, {});
    ASSERT_EQ(r.model.skins.size(), 2u);
    EXPECT_EQ(r.model.skins[0].name, "models/hero/body.wal");
    EXPECT_EQ(r.model.skins[0].width, 16);   // 20 rounded to a side a WAL may have
    EXPECT_EQ(r.model.skins[0].height, 8);
    EXPECT_EQ(r.model.skins[1].name, "models/hero/skin1.wal") << "an image name that is no game path is not taken";
    EXPECT_EQ(r.model.skins[1].width, 128);
    EXPECT_EQ(r.model.skins[1].height, 256);
    ASSERT_EQ(r.pictures.size(), 2u);
    EXPECT_EQ(r.pictures[0].file, png);
    // glTF's texture coordinates come through as the file holds them.
    EXPECT_FLOAT_EQ(r.model.triangles[0].corners[0].u, 0);
    EXPECT_FLOAT_EQ(r.model.triangles[0].corners[1].v, 1) << "corners in GL order: 0, 2, 1";
    EXPECT_FLOAT_EQ(r.model.triangles[0].corners[2].v, 0.25f);

    ImportOptions named;
    named.skinNames = {"models/x/a.wal"};
    named.skinWidth = 64;
    named.skinHeight = 32;
    const ImportResult n = ImportModelFiles({path}, named);
    EXPECT_EQ(n.model.skins[0].name, "models/x/a.wal");
    EXPECT_EQ(n.model.skins[1].name, "models/hero/skin1.wal");
    for (const SourceSkin& skin : n.model.skins) {
        EXPECT_EQ(skin.width, 64) << "--skin-size wins over a picture's own size";
        EXPECT_EQ(skin.height, 32);
    }
    EXPECT_EQ(n.pictures[1].file, ReadFileBytes(dir_ + "/face.png")) << "the picture is still there for its WAL";
    const std::string quad = dir_ + "/plain.obj";
    std::ofstream(quad) << "v 0 0 0\nv 2 0 0\nv 2 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nf 1/1 2/2 3/3\n";
    const ImportResult plain = ImportModelFiles({quad}, named);
    EXPECT_EQ(plain.model.skins[0].width, 64) << "--skin-size for a material without a picture";
    EXPECT_EQ(plain.model.skins[0].height, 32);
    EXPECT_EQ(ImportModelFiles({quad}, {}).model.skins[0].width, 256);

    // The WAL of a picture is the converter's: a picture of WAL sides as the
    // converter writes it, another scaled to the rounded size first.
    const std::vector<uint8_t> wal = SkinWalBytes(png, "models/hero/body.wal");
    EXPECT_EQ(GetI32(wal.data() + 36), 16);
    EXPECT_EQ(GetI32(wal.data() + 40), 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(wal.data() + 1)), "body.wal");
    const std::vector<uint8_t> sized = SkinWalBytes(png, "models/hero/body.wal", 64, 32);
    EXPECT_EQ(GetI32(sized.data() + 36), 64) << "a size given wins";
    EXPECT_EQ(GetI32(sized.data() + 40), 32);
}

// An image named by a game path names its skin; Blender drops the
// extension of an image's name, and a game path without one names a WAL.
TEST_F(Import, ImageNamesThatAreGamePathsNameTheSkins)
{
    struct Case {
        std::string image, skin;
    };
    const std::string longest(59, 'a');  // with ".wal", 63 bytes: the most a skin name holds
    const Case cases[] = {
        {"models/hero/body.wal", "models/hero/body.wal"},
        {"models/hero/body.tga", "models/hero/body.tga"},
        {"models/sydney/sydney", "models/sydney/sydney.wal"},
        {"m/" + longest.substr(2), "m/" + longest.substr(2) + ".wal"},
        {"m/" + longest.substr(1), "models/named/skin0.wal"},   // 64 bytes with ".wal"
        {"models/sydney/sydney.001", "models/named/skin0.wal"},  // Blender's second image of a name
        {"models/sydney/", "models/named/skin0.wal"},
        {"sydney", "models/named/skin0.wal"},
        {"/models/sydney/sydney", "models/named/skin0.wal"},
        {"models/../sydney", "models/named/skin0.wal"},
        {"Material picture", "models/named/skin0.wal"},
    };
    for (const Case& c : cases) {
        GltfMaker g;
        const int pos = g.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", true);
        J prim;
        prim["attributes"] = J{{"POSITION", pos}};
        g.TexturedMesh(prim);
        g.json["images"] = J::array({J{{"name", c.image}, {"uri", "missing.png"}}});
        const std::string path = dir_ + "/named.glb";
        WriteBytes(path, g.Glb());
        EXPECT_EQ(ImportModelFiles({path}, {}).model.skins.at(0).name, c.skin) << c.image;
    }
}

// The colour of a WAL's level-0 texel (x, y) as 0xRRGGBB.
uint32_t WalTexel(const std::vector<uint8_t>& wal, int x, int y)
{
    const int32_t width = GetI32(wal.data() + 36);
    const uint8_t index = wal[size_t(GetU32(wal.data() + 44)) + size_t(y * width + x)];
    const uint8_t* rgb = wal.data() + 120 + size_t(index) * 3;
    return uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
}

// Left half red, right half blue: what a WAL made of it shows at its corners.
uint32_t Halves(int x, int, int width) { return 2 * x < width ? 0xFF0000u : 0x0000FFu; }

TEST_F(Import, JpegAndTgaPicturesGiveTheirSkinsSizesAndWals)
{
    // Each OBJ names its picture as artists' tools write it; the picture is
    // found and read whatever its kind.
    auto jpeg = [](int w, int h) { return MakeJpeg(RgbJpeg(w, h, [w](int x, int y) { return Halves(x, y, w); })); };
    auto tga = [](int w, int h, bool rle) {
        TgaLayout t = TrueColorTga(w, h, 24, false, [w](int x, int y) { return 0xFF000000u | Halves(x, y, w); });
        t.imageType = rle ? 10 : 2;
        return MakeTga(t);
    };
    struct Case {
        const char* what;
        std::string mapKd;               // as the .mtl names it
        std::string file;                // where the picture lies, below the model's folder
        std::vector<uint8_t> picture;
        int32_t width, height;           // of the skin
    } cases[] = {
        {"a JPEG beside the model", "skin.jpg", "skin.jpg", jpeg(100, 300), 128, 256},
        {"a run-length TGA in a folder named with Windows separators", ".\\maps\\skin.tga", "maps/skin.tga",
         tga(20, 9, true), 16, 8},
        {"a TGA named by another machine's absolute path, in other case", "C:\\Users\\artist\\Skin.TGA", "skin.tga",
         tga(64, 64, false), 64, 64},
        {"a JPEG named .png", "skin.png", "skin.png", jpeg(32, 32), 32, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = ScratchDir("import_pictures");
        fs::create_directories(fs::path(folder + "/" + c.file).parent_path());
        WriteBytes(folder + "/" + c.file, c.picture);
        std::ofstream(folder + "/tri.mtl") << "newmtl skin\nmap_Kd " << c.mapKd << "\n";
        std::ofstream(folder + "/tri.obj") << "mtllib tri.mtl\nv 0 0 0\nv 2 0 0\nv 2 1 0\nvt 0 0\nvt 1 0\nvt 1 1\n"
                                              "usemtl skin\nf 1/1 2/2 3/3\n";
        const ImportResult r = ImportModelFiles({folder + "/tri.obj"}, {});
        ASSERT_EQ(r.model.skins.size(), 1u);
        EXPECT_EQ(r.model.skins[0].width, c.width);
        EXPECT_EQ(r.model.skins[0].height, c.height);
        for (const std::string& line : r.log)
            EXPECT_EQ(line.find("skin 0"), std::string::npos) << line;
        ASSERT_EQ(r.pictures.size(), 1u);
        EXPECT_EQ(r.pictures[0].file, c.picture);
        EXPECT_EQ(r.pictures[0].source, folder + "/" + c.file);

        const std::vector<uint8_t> wal = SkinWalBytes(r.pictures[0].file, r.pictures[0].gamePath);
        ASSERT_EQ(GetI32(wal.data() + 36), c.width);
        ASSERT_EQ(GetI32(wal.data() + 40), c.height);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(wal.data() + 1)), "skin0.wal");
        // Upright and in its colours: red on the left, blue on the right.
        for (int y : {0, c.height - 1}) {
            const uint32_t left = WalTexel(wal, 0, y), right = WalTexel(wal, c.width - 1, y);
            EXPECT_GT(left >> 16, 200u) << std::hex << left;
            EXPECT_LT(left & 0xFF, 60u) << std::hex << left;
            EXPECT_GT(right & 0xFF, 200u) << std::hex << right;
            EXPECT_LT(right >> 16, 60u) << std::hex << right;
        }
    }
}

TEST_F(Import, APictureEmbeddedInAGlbIsReadWhateverItsKind)
{
    const struct {
        const char* what;
        std::vector<uint8_t> picture;
        const char* mimeType;
    } cases[] = {
        {"a JPEG", MakeJpeg(RgbJpeg(60, 30, [](int x, int y) { return Halves(x, y, 60); })), "image/jpeg"},
        // Not a type glTF allows, but other tools embed them.
        {"a TGA", MakeTga(TrueColorTga(60, 30, 24, false, [](int x, int y) { return Halves(x, y, 60); })), "image/x-tga"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GltfMaker g;
        const int pos = g.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", true);
        const int uv = g.Floats({0, 0, 1, 0, 0, 1}, "VEC2");
        J prim;
        prim["attributes"] = J{{"POSITION", pos}, {"TEXCOORD_0", uv}};
        g.TexturedMesh(prim);
        const size_t at = g.bin.size();
        g.bin.insert(g.bin.end(), c.picture.begin(), c.picture.end());
        g.json["bufferViews"].push_back(J{{"buffer", 0}, {"byteOffset", at}, {"byteLength", c.picture.size()}});
        g.json["images"] = J::array({J{{"bufferView", g.json["bufferViews"].size() - 1}, {"mimeType", c.mimeType}}});
        const std::string path = dir_ + "/embedded.glb";
        WriteBytes(path, g.Glb());

        const ImportResult r = ImportModelFiles({path}, {});
        ASSERT_EQ(r.model.skins.size(), 1u);
        EXPECT_EQ(r.model.skins[0].width, 64);
        EXPECT_EQ(r.model.skins[0].height, 32);
        EXPECT_EQ(r.pictures[0].source, "embedded");
        EXPECT_EQ(r.pictures[0].file, c.picture);
        const std::vector<uint8_t> wal = SkinWalBytes(r.pictures[0].file, r.pictures[0].gamePath);
        EXPECT_GT(WalTexel(wal, 0, 0) >> 16, 200u);
        EXPECT_GT(WalTexel(wal, 63, 31) & 0xFF, 200u);
    }
}

TEST_F(Import, APictureThatCannotBeReadIsNamedInTheLogAndStoodInFor)
{
    std::vector<uint8_t> cut = MakeJpeg(RgbJpeg(64, 64, [](int x, int) { return uint32_t(x) * 0x040404u; }));
    cut.resize(cut.size() / 2);
    TgaLayout sixteen = TrueColorTga(8, 8, 24, false, [](int, int) { return 0u; });
    sixteen.bitsPerPixel = 16;
    sixteen.pixels.resize(8 * 8 * 2);
    const struct {
        const char* name;
        std::vector<uint8_t> picture;
        std::string reason;
    } cases[] = {
        {"cut.jpg", cut, "Read beyond end of file"},
        {"sixteen.tga", MakeTga(sixteen), "Unsupported TGA format (true colour, 16 bits per pixel)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = ScratchDir("import_bad_pictures");
        WriteBytes(folder + "/" + c.name, c.picture);
        std::ofstream(folder + "/tri.mtl") << "newmtl skin\nmap_Kd " << c.name << "\n";
        std::ofstream(folder + "/tri.obj") << "mtllib tri.mtl\nv 0 0 0\nv 2 0 0\nv 2 1 0\nusemtl skin\nf 1 2 3\n";
        const ImportResult r = ImportModelFiles({folder + "/tri.obj"}, {});
        const std::string path = folder + "/tri.obj";
        EXPECT_NE(std::find(r.log.begin(), r.log.end(), path + ": the picture of skin 0 cannot be read (" + c.reason + ")"),
                  r.log.end());
        EXPECT_EQ(r.model.skins[0].width, 256);
        EXPECT_TRUE(r.pictures[0].file.empty());
    }
}

// Debian's sample files of assimp (package assimp-testmodels): a spider
// whose OBJ names its JPEG skins with Windows separators (four materials in
// use of the five its .mtl lists), and the Collada duck with a TGA skin.
TEST(AssimpSamples, SpiderAndDuckComeOutTexturedWithTheirPicturesSizes)
{
    const std::string models = "/usr/share/assimp/models";
    if (!fs::exists(models + "/OBJ/spider.obj") || !fs::exists(models + "/Collada/duck.dae"))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    const struct {
        const char* file;
        std::map<std::string, std::pair<int32_t, int32_t>> sizes;  // picture file name -> skin size
    } cases[] = {
        {"OBJ/spider.obj",
         {{"wal67ar_small.jpg", {256, 256}},
          {"SpiderTex.jpg", {256, 256}},
          {"drkwood2.jpg", {256, 256}},
          {"engineflare1.jpg", {128, 128}}}},
        {"Collada/duck.dae", {{"duckCM.tga", {256, 256}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const ImportResult r = ImportModelFiles({models + "/" + c.file}, {});
        ASSERT_EQ(r.pictures.size(), r.model.skins.size());
        std::set<std::string> seen;
        for (size_t i = 0; i < r.pictures.size(); ++i) {
            const MaterialPicture& p = r.pictures[i];
            const std::string name = p.source.substr(p.source.rfind('/') + 1);
            ASSERT_EQ(c.sizes.count(name), 1u) << "skin " << i << " from " << p.source;
            seen.insert(name);
            EXPECT_EQ(r.model.skins[i].width, c.sizes.at(name).first) << name;
            EXPECT_EQ(r.model.skins[i].height, c.sizes.at(name).second) << name;
            const std::vector<uint8_t> wal = SkinWalBytes(p.file, p.gamePath);
            EXPECT_EQ(GetI32(wal.data() + 36), r.model.skins[i].width);
        }
        EXPECT_EQ(seen.size(), c.sizes.size()) << "every skin has its own picture";
        for (const std::string& line : r.log)
            EXPECT_EQ(line.find("has no picture"), std::string::npos) << line;
    }
}

// Assimp numbers a glTF's materials as its reader meets them, a node's
// children first: here the head's material before the body's. The skins
// still come in the file's order, each with the name of the image its own
// triangles show.
TEST_F(Import, SkinNamesFollowTheirTrianglesWhateverOrderAssimpGivesTheMaterials)
{
    GltfMaker g;
    J meshes = J::array(), materials = J::array(), images = J::array(), textures = J::array();
    const char* names[] = {"models/two/body.wal", "models/two/head.wal"};
    const int widths[] = {32, 16};
    for (int part : {0, 1}) {
        const float z = float(part);   // the body at height 0, the head at 1 (glTF's y)
        const int pos = g.Floats({0, z, 0, 1, z, 0, 0, z, 1}, "VEC3", true);
        J prim = {{"attributes", {{"POSITION", pos}}}, {"material", part}};
        meshes.push_back(J{{"primitives", J::array({prim})}});
        const std::vector<uint8_t> png = Picture(widths[part], 16);
        const size_t at = g.bin.size();
        g.bin.insert(g.bin.end(), png.begin(), png.end());
        g.json["bufferViews"].push_back(J{{"buffer", 0}, {"byteOffset", at}, {"byteLength", png.size()}});
        images.push_back(J{{"name", names[part]}, {"bufferView", g.json["bufferViews"].size() - 1}, {"mimeType", "image/png"}});
        textures.push_back(J{{"source", part}});
        materials.push_back(J{{"name", part ? "head" : "body"}, {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", part}}}}}});
    }
    g.json["meshes"] = meshes;
    g.json["materials"] = materials;
    g.json["images"] = images;
    g.json["textures"] = textures;
    g.json["nodes"] = J::array({J{{"name", "body"}, {"mesh", 0}, {"children", J::array({1})}}, J{{"name", "head"}, {"mesh", 1}}});
    g.json["scenes"] = J::array({J{{"nodes", J::array({0})}}});
    const std::string path = dir_ + "/two.glb";
    WriteBytes(path, g.Glb());

    const ImportResult r = ImportModelFiles({path}, {});
    ASSERT_EQ(r.model.skins.size(), 2u);
    EXPECT_EQ(r.model.skins[0].name, names[0]) << "skins in the file's order of materials, as --skin takes them";
    for (const SourceTriangle& t : r.model.triangles) {
        const bool head = r.model.frames[0].positions[size_t(t.corners[0].position)][2] > 0.5f;
        const SourceSkin& skin = r.model.skins[size_t(t.skin)];
        EXPECT_EQ(skin.name, names[head ? 1 : 0]);
        EXPECT_EQ(skin.width, widths[head ? 1 : 0]) << skin.name << ": the picture is the one its triangles show";
    }
}

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A binary glTF with its JSON changed by `edit` (the buffer kept).
std::vector<uint8_t> EditGlb(const std::vector<uint8_t>& glb, const std::function<void(J&)>& edit)
{
    const uint32_t jsonLength = GetU32(glb.data() + 12);
    J json = J::parse(glb.begin() + 20, glb.begin() + 20 + jsonLength);
    edit(json);
    std::string text = json.dump();
    while (text.size() % 4)
        text += ' ';
    std::vector<uint8_t> out(glb.begin(), glb.begin() + 12);
    out.resize(20);
    PutU32(out.data() + 12, uint32_t(text.size()));
    std::memcpy(out.data() + 16, "JSON", 4);
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), glb.begin() + 20 + jsonLength, glb.end());
    PutU32(out.data() + 8, uint32_t(out.size()));
    return out;
}

TEST_F(Import, BadFilesGiveAnErrorNamingThem)
{
    std::vector<uint8_t> glb = MorphGlb(1, {}, {});
    // A JSON chunk whose length says 2 GiB in a file of a few hundred bytes.
    std::vector<uint8_t> longChunk = glb;
    longChunk[15] = 0x80;
    struct Case {
        const char* what;
        std::string name;
        std::vector<uint8_t> bytes;
        const char* says;
    } cases[] = {
        {"a cut glTF", "cut.glb", std::vector<uint8_t>(glb.begin(), glb.begin() + long(glb.size() / 2)), "ends early"},
        {"text", "notes.obj", {'h', 'e', 'l', 'l', 'o', '\n'}, "cannot be read"},
        {"random bytes", "noise.fbx", {1, 2, 3, 4, 5, 6, 7, 8, 9}, ""},
        {"points and lines only", "points.obj", Text("v 0 0 0\nv 1 0 0\nv 0 1 0\np 1\np 2\nl 1 2 3\n"), "no triangles"},
        {"an empty file", "empty.glb", {}, "empty"},
        {"a chunk longer than the file", "chunk.glb", longChunk, "a chunk runs past the end"},
        // Files that the reader would follow into memory it does not own.
        {"a skin without inverse bind matrices", "noibm.glb",
         EditGlb(SkinnedGlb(), [](J& j) { j["skins"][0].erase("inverseBindMatrices"); }), "skin 0 has no inverseBindMatrices"},
        {"an accessor past its view", "past.glb",
         EditGlb(SkinnedGlb(), [](J& j) { j["accessors"][0]["count"] = 4; }), "accessor 0 runs past its buffer view"},
        {"a node naming a missing mesh", "nomesh.glb",
         EditGlb(SkinnedGlb(), [](J& j) { j["nodes"][0]["mesh"] = 7; }), "node 0's mesh names no entry of meshes"},
        {"joints of floats", "joints.glb",
         EditGlb(SkinnedGlb(), [](J& j) { j["meshes"][0]["primitives"][0]["attributes"]["JOINTS_0"] = 0; }),
         "attribute JOINTS_0 is not of a type and component type glTF allows it"},
        {"a rotation keyed by three numbers", "turn.glb",
         EditGlb(SkinnedGlb(), [](J& j) {
             for (J& c : j["animations"][0]["channels"])
                 if (c["target"]["path"] == "translation")
                     c["target"]["path"] = "rotation";
         }),
         "has a rotation channel whose values are not of the type glTF gives them"},
        {"a node listed twice in a scene", "twice.glb",
         EditGlb(SkinnedGlb(), [](J& j) { j["scenes"][0]["nodes"].push_back(j["scenes"][0]["nodes"][0]); }), "twice"},
        {"a node with two parents", "parents.glb",
         EditGlb(SkinnedGlb(), [](J& j) { j["nodes"][0]["children"] = J::array({2}); }), "is the child of more than one node"},
        {"JSON that is not UTF-8", "latin.glb",
         [&] { std::vector<uint8_t> b = glb; b[30] = 0xE9; return b; }(), "its JSON cannot be read"},
    };
    for (const Case& c : cases) {
        const std::string path = dir_ + "/" + c.name;
        WriteBytes(path, c.bytes);
        const std::string error = ErrorTextOf([&] { ImportModelFiles({path}, {}); });
        EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
    }
    EXPECT_EQ(ErrorTextOf([&] { ImportModelFiles({dir_ + "/none.glb"}, {}); }), dir_ + "/none.glb: File not found");
}

// Formats that assimp lists but whose files it fails on (every one of its
// own test files of the kind) say so and what to do, naming the file,
// instead of an internal error of assimp's or a model of nothing.
TEST_F(Import, FormatsAssimpCannotReallyReadSaySoAndWhatToDo)
{
    const std::string instead = "export glTF 2.0 (.glb) from the program that made it";
    const std::string xml = "<?xml version=\"1.0\"?>\n<irr_scene>\n</irr_scene>\n";
    std::vector<uint8_t> utf16 = {0xFF, 0xFE};
    for (char c : std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"))
        utf16.insert(utf16.end(), {uint8_t(c), 0});
    std::vector<uint8_t> lwob = Text("FORM");
    lwob.insert(lwob.end(), {0, 0, 0, 12});
    const std::vector<uint8_t> lwobTail = Text("LWOBPNTS");
    lwob.insert(lwob.end(), lwobTail.begin(), lwobTail.end());
    lwob.insert(lwob.end(), {0, 0, 0, 0});
    std::vector<uint8_t> glb1 = Text("glTF");
    glb1.insert(glb1.end(), {1, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        std::string says;
    };
    const Case cases[] = {
        {"scene.irr", Text(xml), "Irrlicht files cannot be read: this system's assimp fails on them; " + instead},
        {"mesh.irrmesh", Text(xml), "Irrlicht files cannot be read: this system's assimp fails on them; " + instead},
        {"land.ter", Text("TERRAGENTERRAIN SIZE"), "Terragen terrains cannot be read: this system's assimp fails on them; " + instead},
        {"old.lwo", lwob,
         "LightWave objects of the old kind (LWOB) cannot be read: this system's assimp fails on them; save it as a "
         "LightWave 6 object (LWO2), or " + instead},
        {"wide.obj", utf16, "the file is written in UTF-16, which this system's assimp cannot read; save it as UTF-8, or " + instead},
        {"old.gltf", Text("{\"asset\": {\"version\": \"1.0\"}, \"scene\": \"defaultScene\", \"scenes\": {}}"),
         "glTF 1.0 files are not read, only glTF 2.0; export glTF 2.0 from the program that made it"},
        {"old.glb", glb1, "glTF 1.0 files are not read, only glTF 2.0; export glTF 2.0 from the program that made it"},
    };
    for (const Case& c : cases) {
        const std::string path = dir_ + "/" + c.name;
        WriteBytes(path, c.bytes);
        EXPECT_EQ(ErrorTextOf([&] { ImportModelFiles({path}, {}); }), path + ": " + c.says);
    }
}

} // namespace
