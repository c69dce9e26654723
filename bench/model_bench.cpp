// Loading a large model against a plain read of the same file, and drawing
// one of its frames (decoding alone, and through real OpenGL in an offscreen
// context). Run under an X server (xvfb-run) for the GL figure.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "bench/benchmain.h"
#include "platform/fileio.h"
#include "meshscope/model/framedraw.h"
#include "mvm/framewalk.h"
#include "mvm/models.h"
#include "tests/support/mvmbuilder.h"

// The bench links no test support library; the builder is compiled in.

namespace {

// Times reading, walking and drawing one generated model file that all the benchmarks here share.
// The first call to LargeModelPath builds and writes the file, and later calls only return its
// path. The load and the plain read report bytes per second from the same file size, so their
// rates compare directly. The walk and the GL drawing both step through the frames in turn and
// count vertices.
constexpr int kFrames = 200;
constexpr int kVertices = 2000;
constexpr int kListLength = 20;

// 200 frames of 2,000 version-2 vertices; 100 strips and 100 fans of 20
// vertices each, so every frame draws 4,000 vertices.
const std::string& LargeModelPath()
{
    // Built once, on first use. The process id in the name keeps two runs at the same time from
    // sharing a file.
    static const std::string path = [] {
        MvmBuilder b;
        b.Version(2).Skin("models/bench/skin.wal");
        for (int f = 0; f < kFrames; ++f) {
            std::vector<MvmVertex> vs(kVertices);
            for (uint32_t i = 0; i < kVertices; ++i)
                vs[i] = {(i * 7 + static_cast<uint32_t>(f)) % 2048, (i * 13) % 1024, (i * 29 + static_cast<uint32_t>(f)) % 2048,
                         static_cast<uint8_t>(i % 162)};
            b.Frame("frame" + std::to_string(f), {0.05f, 0.1f, 0.05f}, {-50, -50, -50}, std::move(vs));
        }
        for (int list = 0; list < 200; ++list) {
            std::vector<MvmGlVertex> gv;
            // Each list starts 10 vertices after the one before and so overlaps half of it. The
            // modulo matters only at the end: list 199 starts at 1990, and its k = 10 wraps to
            // vertex 0.
            for (int k = 0; k < kListLength; ++k)
                gv.push_back({(list * 10 + k) % kVertices, k / 20.f, (k % 2) * 1.f});
            if (list % 2)
                b.Fan(0, gv);
            else
                b.Strip(0, gv);
        }
        b.End();
        auto p = (std::filesystem::temp_directory_path() / ("model_bench_" + std::to_string(::getpid()) + ".mvm")).string();
        b.WriteTo(p);
        return p;
    }();
    return path;
}

void BM_LoadModel(benchmark::State& state)
{
    // Fetched before the loop, so that building the file is never timed.
    const auto& path = LargeModelPath();
    TModel m;
    for (auto _ : state) {
        // Releasing the previous iteration's model is part of the measured time.
        FreeModel(m);
        LoadModel(m, path);
        benchmark::DoNotOptimize(m.frames.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(FileSizeOf(path)));
}
BENCHMARK(BM_LoadModel)->Unit(benchmark::kMillisecond);

void BM_ReadWholeFile(benchmark::State& state)
{
    const auto& path = LargeModelPath();
    for (auto _ : state) {
        auto bytes = ReadFileBytes(path);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(FileSizeOf(path)));
}
BENCHMARK(BM_ReadWholeFile)->Unit(benchmark::kMillisecond);

class SumVisitor : public FrameWalkVisitor {
public:
    void BeginList(bool, int32_t, uint32_t) override {}
    // Using every decoded value gives the walk a result that DoNotOptimize can keep alive.
    void Vertex(const WalkVertex& v) override { sum += v.x + v.y + v.z + v.shade; }
    void EndList() override {}
    float sum = 0;
};

void BM_WalkModelFrame(benchmark::State& state)
{
    TModel m;
    LoadModel(m, LargeModelPath());
    int32_t frame = 0;
    for (auto _ : state) {
        SumVisitor v;
        WalkModelFrame(m, frame, v);
        benchmark::DoNotOptimize(v.sum);
        frame = (frame + 1) % m.numFrames;
    }
    // 200 is the number of lists here, not of frames: 200 x 20 = 4,000 vertices per iteration.
    state.SetItemsProcessed(state.iterations() * 200 * kListLength);
}
BENCHMARK(BM_WalkModelFrame)->Unit(benchmark::kMicrosecond);

void BM_DrawModelFrame(benchmark::State& state)
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface)) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    TModel m;
    LoadModel(m, LargeModelPath());
    int32_t frame = 0;
    for (auto _ : state) {
        DrawModelFrame(m, frame);
        // Waits until GL has finished the frame; otherwise the loop could time little more than
        // queuing the commands.
        glFinish();
        frame = (frame + 1) % m.numFrames;
    }
    state.SetItemsProcessed(state.iterations() * 200 * kListLength);
    context.doneCurrent();
}
BENCHMARK(BM_DrawModelFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Must exist before the benchmarks run, as the offscreen surface and context need it. It also
    // takes Qt's own options out of argv, which the benchmark library would report as unknown.
    QGuiApplication app(argc, argv);
    return RunBenchmarks(argc, argv, [] { std::filesystem::remove(LargeModelPath()); });
}
