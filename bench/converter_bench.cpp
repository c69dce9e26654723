// The converter's costly steps: reducing a true-colour picture to 256
// colours (the colour cube alone, and a whole 24-bit BMP load), and a "-c"
// batch over 500 WAL files, wall time and files per second.
// Run under an X server (xvfb-run) or with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <filesystem>
#include <unistd.h>

#include "bench/benchmain.h"
#include "qorwal/mainu.h"
#include "qorwal/walfile.h"
#include "fastbmp/colorcube.h"
#include "platform/errorbox.h"

namespace fs = std::filesystem;

namespace {

// Smooth gradients with a little noise: tens of thousands of distinct
// colours spread over much of the cube, as in a photograph.
std::vector<uint8_t> TrueColourPicture(int side)
{
    std::vector<uint8_t> bgr(size_t(side) * size_t(side) * 3);
    uint32_t noise = 12345;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            noise = noise * 1664525u + 1013904223u;
            uint8_t* p = &bgr[(size_t(y) * size_t(side) + size_t(x)) * 3];
            p[0] = uint8_t(x * 255 / side + (noise >> 28));
            p[1] = uint8_t(y * 255 / side + ((noise >> 24) & 15));
            p[2] = uint8_t((x + y) * 127 / side + ((noise >> 20) & 15));
        }
    return bgr;
}

void BM_ColorCubeReduce(benchmark::State& state)
{
    const int side = int(state.range(0));
    const auto bgr = TrueColourPicture(side);
    std::array<BgrQuad, 256> palette{};
    std::vector<uint8_t> indexes;
    int boxes = 0;
    for (auto _ : state) {
        boxes = ColorCubeReduce(bgr, palette, indexes);
        benchmark::DoNotOptimize(indexes.data());
    }
    state.counters["boxes"] = boxes;
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}
BENCHMARK(BM_ColorCubeReduce)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond);

// The same pictures as 24-bit BMP files: decoding, the failed exact-palette
// attempt and the reduction together.
void BM_LoadTrueColourBmp(benchmark::State& state)
{
    const int side = int(state.range(0));
    const auto bgr = TrueColourPicture(side);
    std::vector<uint8_t> file(54 + bgr.size(), 0);
    file[0] = 'B';
    file[1] = 'M';
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put(10, 54);
    put(14, 40);
    put(18, uint32_t(side));
    put(22, uint32_t(-side));  // top row first, like the buffer
    file[26] = 1;
    file[28] = 24;
    std::copy(bgr.begin(), bgr.end(), file.begin() + 54);  // rows of side * 3 bytes need no padding
    TFast256 picture;
    for (auto _ : state) {
        picture.LoadBmpBytes(file);
        benchmark::DoNotOptimize(picture.Pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}
BENCHMARK(BM_LoadTrueColourBmp)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond);

const std::string& BatchFolder()
{
    static const std::string dir = (fs::temp_directory_path() / ("qorwal-bench-" + std::to_string(::getpid()))).string();
    return dir;
}

constexpr int kBatchFiles = 500;

// 500 WALs of 64 x 64, converted to BMPs beside them by a "-c" batch.
void BM_WalBatch(benchmark::State& state)
{
    const std::string dir = BatchFolder();
    fs::remove_all(dir);
    fs::create_directories(dir);
    TFast256 texture;
    texture.SetSize(64, 64);
    for (size_t i = 0; i < texture.Pixels.size(); ++i)
        texture.Pixels[i] = uint8_t(i * 7);
    for (int i = 0; i < kBatchFiles; ++i)
        WriteWal(dir + "/tex" + std::to_string(1000 + i) + ".wal", texture);

    int errors = 0;
    SetMessageHook([&](const QString&, const QString&) { ++errors; });
    for (auto _ : state) {
        TForm1 form({QStringLiteral("-c"), QString::fromStdString(dir + "/*.wal")});
        form.StartBatch();
    }
    SetMessageHook({});
    if (errors)
        state.SkipWithError("the batch reported errors");
    state.counters["files_per_second"] = benchmark::Counter(double(state.iterations()) * kBatchFiles, benchmark::Counter::kIsRate);
    fs::remove_all(dir);
}
BENCHMARK(BM_WalBatch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qorwal"));
    return RunBenchmarks(argc, argv, [] { fs::remove_all(BatchFolder()); });
}
