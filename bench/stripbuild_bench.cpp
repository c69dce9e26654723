// The strip and fan builder against the greedy method on the same meshes:
// vertices sent per triangle of each (counters "sent/tri" and
// "greedy sent/tri"), and the time each takes. Also the whole build of a
// model of 200 frames x 2,000 vertices.
#include <benchmark/benchmark.h>

#include <random>

#include "bench/benchmain.h"
#include "mvm/mvmwriter.h"
#include "mvm/stripbuild.h"
#include "tests/mvm/sourcemeshes.h"

namespace {

// A closed sphere of rings and segments, with fans at the poles.
std::vector<IndexTriangle> Sphere(uint32_t rings, uint32_t segments)
{
    std::vector<IndexTriangle> out;
    const uint32_t top = 0, bottom = 1;
    auto at = [&](uint32_t r, uint32_t s) { return 2 + r * segments + s % segments; };
    for (uint32_t s = 0; s < segments; ++s) {
        out.push_back({top, at(0, s + 1), at(0, s)});
        out.push_back({bottom, at(rings - 1, s), at(rings - 1, s + 1)});
    }
    for (uint32_t r = 0; r + 1 < rings; ++r)
        for (uint32_t s = 0; s < segments; ++s) {
            out.push_back({at(r, s), at(r, s + 1), at(r + 1, s)});
            out.push_back({at(r, s + 1), at(r + 1, s + 1), at(r + 1, s)});
        }
    return out;
}

// The tube of the writer's tests, as index triangles (its seam column split).
std::vector<IndexTriangle> Tube(int columns, int rows)
{
    const SourceModel m = TubeModel(columns, rows, 1, 1);
    std::vector<IndexTriangle> out;
    for (const SourceTriangle& t : m.triangles)
        out.push_back({uint32_t(t.corners[0].position), uint32_t(t.corners[1].position), uint32_t(t.corners[2].position)});
    return out;
}

const std::vector<std::pair<const char*, std::vector<IndexTriangle>>>& Meshes()
{
    static const std::vector<std::pair<const char*, std::vector<IndexTriangle>>> meshes = {
        {"grid 60x60", Grid(60, 60, 0, false, 1)},
        {"grid 60x60, 10% holes", Grid(60, 60, 0.1, false, 2)},
        {"grid 60x60, 40% holes", Grid(60, 60, 0.4, false, 3)},
        {"sphere 30x40", Sphere(30, 40)},
        {"tube 50x20", Tube(50, 20)},
    };
    return meshes;
}

void Strips(benchmark::State& state, bool greedy)
{
    const auto& mesh = Meshes()[size_t(state.range(0))];
    state.SetLabel(mesh.first);
    uint64_t sent = 0;
    for (auto _ : state) {
        const auto lists = greedy ? GreedyStrips(mesh.second) : BuildStrips(mesh.second);
        sent = VerticesSent(lists);
        benchmark::DoNotOptimize(sent);
    }
    const double triangles = double(mesh.second.size());
    state.counters["sent/tri"] = double(sent) / triangles;
    state.counters["greedy sent/tri"] = double(VerticesSent(GreedyStrips(mesh.second))) / triangles;
}

void BM_GreedyStrips(benchmark::State& state) { Strips(state, true); }
void BM_BuildStrips(benchmark::State& state) { Strips(state, false); }
BENCHMARK(BM_GreedyStrips)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildStrips)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// 200 frames of a tube of 2,000 positions (1,960 vertices once the seam is welded).
void BM_BuildMvm(benchmark::State& state)
{
    const SourceModel source = TubeModel(49, 39, 200, 5);
    const BuildOptions options{int32_t(state.range(0)), BoundsMode::Frame};
    BuildStats stats;
    for (auto _ : state) {
        const BuiltModel built = BuildMvm(source, options);
        stats = built.stats;
        benchmark::DoNotOptimize(built.bytes.data());
    }
    state.counters["vertices"] = stats.vertices;
    state.counters["frames"] = stats.frames;
    state.counters["sent/tri"] = stats.verticesSentPerTriangle;
}
BENCHMARK(BM_BuildMvm)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv, [] {});
}
