// Exporting a model of 200 frames x 2,000 vertices to a binary glTF file,
// against writing the same number of bytes with a plain file write (with and
// without the flush to disk that the export's atomic write makes), and the
// export's work in memory alone.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "bench/benchmain.h"
#include "bench/gridmodel.h"
#include "platform/fileio.h"
#include "tests/support/mvmbuilder.h"
#include "tests/support/testsupport.h"
#include "meshscope/export/exportmesh.h"
#include "meshscope/export/gltfwriter.h"
#include "meshscope/export/modelexport.h"
#include "meshscope/gamedata/qorwals.h"
#include "mvm/sequences.h"

namespace {

const std::string& Folder()
{
    static const std::string dir = [] {
        auto d = (std::filesystem::temp_directory_path() / ("export_bench_" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(d + "/data/models/bench");
        WriteBytes(d + "/data/models/bench/skin.wal", BlankWal(256, 256));
        return d;
    }();
    return dir;
}

// The moving grid of bench/gridmodel.h, loaded once.
const TModel& BenchModel()
{
    static const TModel model = [] {
        TModel m;
        LoadModelFromBytes(m, MovingGridModel("models/bench/skin.pcx"));
        return m;
    }();
    return model;
}

std::string GlbPath() { return Folder() + "/bench.glb"; }

uint64_t GlbSize()
{
    static const uint64_t size = [] {
        ExportModel(BenchModel(), GlbPath(), {});
        return FileSizeOf(GlbPath());
    }();
    return size;
}

void SetUpData()
{
    const std::string data = Folder() + "/data";
    SetDataDirSource([data] { return data; });
}

void BM_ExportGlb(benchmark::State& state)
{
    SetUpData();
    for (auto _ : state)
        ExportModel(BenchModel(), GlbPath(), {});
    state.SetBytesProcessed(state.iterations() * int64_t(GlbSize()));
}
BENCHMARK(BM_ExportGlb)->Unit(benchmark::kMillisecond);

// The export's work without the lookups and the write: mesh, buffer, JSON.
void BM_BuildGlbInMemory(benchmark::State& state)
{
    const std::vector<ExportSkin> skins;
    for (auto _ : state) {
        const ExportMesh mesh = BuildExportMesh(BenchModel(), AllFrames(BenchModel()));
        auto files = BuildGlb({&mesh, &skins, SplitSequences(BenchModel()), "bench"}, GlbPath());
        benchmark::DoNotOptimize(files.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(GlbSize()));
}
BENCHMARK(BM_BuildGlbInMemory)->Unit(benchmark::kMillisecond);

void PlainWrite(benchmark::State& state, bool sync)
{
    const std::vector<uint8_t> bytes(GlbSize(), 0x5A);
    const std::string path = Folder() + "/plain.bin";
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) || (sync && ::fsync(fd) != 0))
            state.SkipWithError("cannot write");
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}

void BM_PlainWrite(benchmark::State& state) { PlainWrite(state, false); }
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);

void BM_PlainWriteAndFsync(benchmark::State& state) { PlainWrite(state, true); }
BENCHMARK(BM_PlainWriteAndFsync)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    SetUpData();
    return RunBenchmarks(argc, argv, [] { std::filesystem::remove_all(Folder()); });
}
