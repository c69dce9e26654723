// Building a model of 200 frames x 2,000 vertices from a .glb, against
// assimp reading the same file alone (the goal: at most twice its time).
// Two files: a skinned grid whose animation is sampled into 200 frames (as
// a modeller's file is), and the viewer's own export of a 200-frame model
// (200 morph targets, one frame each).
#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <cmath>

#include "bench/benchmain.h"
#include "bench/gridmodel.h"
#include "importer/importer.h"
#include "mvm/mvmwriter.h"
#include "tests/support/gltfmaker.h"
#include "tests/support/mvmbuilder.h"
#include "meshscope/export/exportmesh.h"
#include "meshscope/export/exportskins.h"
#include "meshscope/export/gltfwriter.h"
#include "mvm/sequences.h"

namespace {

using J = nlohmann::json;

constexpr int kColumns = 50;
constexpr int kRows = 40;  // 2,000 vertices
constexpr int kFrames = 200;

// A grid of 50 x 40 vertices, its right half bound to a joint that turns a
// quarter round and moves over 199/15 s: 200 frames at 15 a second.
std::vector<uint8_t> SkinnedGrid()
{
    GltfMaker g;
    std::vector<float> pos, uv, weights;
    std::vector<uint8_t> joints;
    std::vector<uint16_t> indices;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            pos.insert(pos.end(), {float(c), float(r), float((c * r) % 7)});
            uv.insert(uv.end(), {float(c) / kColumns, float(r) / kRows});
            const bool right = c >= kColumns / 2;
            joints.insert(joints.end(), {uint8_t(right ? 1 : 0), 0, 0, 0});
            weights.insert(weights.end(), {1, 0, 0, 0});
        }
    }
    for (int r = 0; r + 1 < kRows; ++r) {
        for (int c = 0; c + 1 < kColumns; ++c) {
            const uint16_t a = uint16_t(r * kColumns + c), b = uint16_t(a + 1), d = uint16_t(a + kColumns), e = uint16_t(d + 1);
            indices.insert(indices.end(), {a, b, e, a, e, d});
        }
    }
    J prim;
    prim["attributes"] = J{{"POSITION", g.Floats(pos, "VEC3", true)},
                           {"TEXCOORD_0", g.Floats(uv, "VEC2")},
                           {"JOINTS_0", g.Bytes(joints, "VEC4")},
                           {"WEIGHTS_0", g.Floats(weights, "VEC4")}};
    prim["indices"] = g.Shorts(indices);
    g.json["meshes"] = J::array({J{{"primitives", J::array({prim})}}});
    const float mid = kColumns / 2.0f;
    const int ibm = g.Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                              1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -mid, 0, 0, 1}, "MAT4");
    g.json["nodes"] = J::array({J{{"name", "grid"}, {"mesh", 0}, {"skin", 0}},
                                J{{"name", "root"}, {"children", J::array({2})}},
                                J{{"name", "arm"}, {"translation", J::array({mid, 0, 0})}}});
    g.json["skins"] = J::array({J{{"joints", J::array({1, 2})}, {"inverseBindMatrices", ibm}}});
    g.json["scenes"] = J::array({J{{"nodes", J::array({0, 1})}}});
    const float h = std::sqrt(0.5f);
    const int times = g.Floats({0, float(kFrames - 1) / 15}, "SCALAR", true);
    const int turns = g.Floats({0, 0, 0, 1, 0, h, 0, h}, "VEC4");
    const int moves = g.Floats({0, 0, 0, 0, 5, 0}, "VEC3");
    g.json["animations"] = J::array({J{
        {"name", "swing"},
        {"samplers", J::array({J{{"input", times}, {"output", turns}}, J{{"input", times}, {"output", moves}}})},
        {"channels", J::array({J{{"sampler", 0}, {"target", J{{"node", 2}, {"path", "rotation"}}}},
                               J{{"sampler", 1}, {"target", J{{"node", 1}, {"path", "translation"}}}}})}}});
    return g.Glb();
}

// The export's bench model: 200 frames of a moving 50 x 40 grid, written by
// the viewer's glTF export.
std::vector<uint8_t> ExportedGrid()
{
    TModel m;
    LoadModelFromBytes(m, MovingGridModel("models/bench/skin.wal"));
    const ExportMesh mesh = BuildExportMesh(m, AllFrames(m));
    const std::vector<ExportSkin> skins;
    std::vector<uint8_t> glb;
    const std::vector<ExportFile> files = BuildGlb({&mesh, &skins, SplitSequences(m), "bench"}, "bench.glb");
    for (const auto& part : files[0].parts)
        glb.insert(glb.end(), part.begin(), part.end());
    return glb;
}

const std::vector<uint8_t>& File(int which)
{
    static const std::vector<uint8_t> skinned = SkinnedGrid();
    static const std::vector<uint8_t> exported = ExportedGrid();
    return which == 0 ? skinned : exported;
}

const char* const kNames[] = {"skinned", "exported"};

void AssimpRead(benchmark::State& state)
{
    const std::vector<uint8_t>& glb = File(int(state.range(0)));
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFileFromMemory(glb.data(), glb.size(),
                                                           aiProcess_Triangulate | aiProcess_FlipUVs |
                                                               aiProcess_ValidateDataStructure,
                                                           "glb");
        if (!scene)
            state.SkipWithError(importer.GetErrorString());
        benchmark::DoNotOptimize(scene);
    }
    state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(AssimpRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

ImportResult Import(const std::vector<uint8_t>& glb)
{
    ImportInput input;
    input.path = "bench.glb";
    input.bytes = glb;
    input.inMemory = true;
    return ImportModel({input}, {});
}

void ImportOnly(benchmark::State& state)
{
    const std::vector<uint8_t>& glb = File(int(state.range(0)));
    for (auto _ : state) {
        const ImportResult r = Import(glb);
        if (r.model.frames.size() != size_t(kFrames))
            state.SkipWithError("not 200 frames");
    }
    state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(ImportOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole build in memory: read, sample, weld, pack, strips.
void BuildFromGlb(benchmark::State& state)
{
    const std::vector<uint8_t>& glb = File(int(state.range(0)));
    for (auto _ : state) {
        const BuiltModel built = BuildMvm(Import(glb).model, {});
        benchmark::DoNotOptimize(built.bytes.data());
    }
    state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BuildFromGlb)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The writer alone on the imported model: weld, normals, packing, strips;
// frames on one thread (second argument 1) or one per core (0).
void BuildOnly(benchmark::State& state)
{
    const SourceModel model = Import(File(int(state.range(0)))).model;
    BuildOptions options;
    options.threads = int32_t(state.range(1));
    for (auto _ : state) {
        const BuiltModel built = BuildMvm(model, options);
        benchmark::DoNotOptimize(built.bytes.data());
    }
    state.SetLabel(std::string(kNames[state.range(0)]) + (options.threads == 1 ? ", one thread" : ", a thread per core"));
}
BENCHMARK(BuildOnly)->Args({0, 1})->Args({0, 0})->Args({1, 1})->Args({1, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv, [] {});
}
