// Package extraction, game-file lookup and WAL writing, each beside a plain
// baseline doing the same amount of copying.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "bench/benchmain.h"
#include "qorwal/walfile.h"
#include "platform/fileio.h"
#include "pak/pakfiles.h"
#include "meshscope/gamedata/qorwals.h"
#include "pak/pakcompress.h"

namespace {

constexpr size_t kEntrySize = 16u << 20;

// Packages as a player has them: written long before the viewer reads them.
// (A package changed in the last moments is read again at every lookup.)
void AgePackage(const std::string& path)
{
    namespace fs = std::filesystem;
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

std::string BenchDir()
{
    static std::string dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "gamedata_bench.XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            std::abort();
        return tmpl;
    }();
    return dir;
}

// Texture-like bytes: stretches of noise, of short repeated patterns and of
// zero and single-byte runs, so every command kind occurs.
const std::vector<uint8_t>& EntryBytes()
{
    static std::vector<uint8_t> bytes = [] {
        std::mt19937 rng(7);
        std::vector<uint8_t> b;
        b.reserve(kEntrySize);
        while (b.size() < kEntrySize) {
            size_t len = 16 + rng() % 240;
            switch (rng() % 4) {
            case 0:
                for (size_t k = 0; k < len; ++k)
                    b.push_back(static_cast<uint8_t>(rng()));
                break;
            case 1: {
                uint8_t pattern[5];
                for (auto& p : pattern)
                    p = static_cast<uint8_t>(rng());
                for (size_t k = 0; k < len; ++k)
                    b.push_back(pattern[k % 5]);
                break;
            }
            case 2:
                b.insert(b.end(), len, 0);
                break;
            default:
                b.insert(b.end(), len, static_cast<uint8_t>(rng()));
            }
        }
        b.resize(kEntrySize);
        return b;
    }();
    return bytes;
}

const std::vector<uint8_t>& EntryStream()
{
    static std::vector<uint8_t> stream = CompressPakData(EntryBytes());
    return stream;
}

void BM_DecompressEntry16MiB(benchmark::State& state)
{
    const auto& stream = EntryStream();
    for (auto _ : state) {
        auto out = DecompressPakData(stream, kEntrySize);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kEntrySize));
    state.counters["stream_MiB"] = double(stream.size()) / (1 << 20);
}
BENCHMARK(BM_DecompressEntry16MiB)->Unit(benchmark::kMillisecond);

void BM_MemcpyOutput16MiB(benchmark::State& state)
{
    const auto& bytes = EntryBytes();
    std::vector<uint8_t> out(kEntrySize);
    for (auto _ : state) {
        std::memcpy(out.data(), bytes.data(), kEntrySize);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kEntrySize));
}
BENCHMARK(BM_MemcpyOutput16MiB)->Unit(benchmark::kMillisecond);

void BM_ExtractStoredEntry16MiB(benchmark::State& state)
{
    const std::string pak = BenchDir() + "/stored.pak";
    WriteFileAtomic(pak, BuildPakFile({PakFileEntry{"big/entry.bin", EntryBytes(), false}}));
    const std::string dest = BenchDir() + "/extracted.bin";
    for (auto _ : state) {
        OpenPakFile(pak);
        ExtractPakEntry("big/entry.bin", dest);
        FreePakDirectory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kEntrySize));
}
BENCHMARK(BM_ExtractStoredEntry16MiB)->Unit(benchmark::kMillisecond);

// The same bytes copied by the standard library (no flush to disk).
void BM_PlainFileCopy16MiB(benchmark::State& state)
{
    const std::string src = BenchDir() + "/plain.bin";
    WriteFileAtomic(src, EntryBytes());
    const std::string dest = BenchDir() + "/plain-copy.bin";
    for (auto _ : state)
        std::filesystem::copy_file(src, dest, std::filesystem::copy_options::overwrite_existing);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kEntrySize));
}
BENCHMARK(BM_PlainFileCopy16MiB)->Unit(benchmark::kMillisecond);

// The atomic copy a loose game file takes (temporary file, flush, rename).
void BM_AtomicFileCopy16MiB(benchmark::State& state)
{
    const std::string src = BenchDir() + "/plain.bin";
    WriteFileAtomic(src, EntryBytes());
    const std::string dest = BenchDir() + "/atomic-copy.bin";
    for (auto _ : state)
        CopyFileReplace(src, dest);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kEntrySize));
}
BENCHMARK(BM_AtomicFileCopy16MiB)->Unit(benchmark::kMillisecond);

// Four packages of 10,000 entries; arg 0 looks for the last entry of the
// last package, arg 1 for a name listed nowhere.
void BM_GameFileExists4x10000(benchmark::State& state)
{
    static const std::string dataDir = [] {
        std::string dir = BenchDir() + "/data";
        std::filesystem::create_directories(dir);
        for (int n = 1; n <= 4; ++n) {
            std::vector<PakFileEntry> entries;
            for (int k = 0; k < 10000; ++k)
                entries.push_back(PakFileEntry{"textures/pak" + std::to_string(n) + "/tex" + std::to_string(k) + ".wal",
                                               {uint8_t(k)}, false});
            const std::string pak = dir + "/pak" + std::to_string(n) + ".pak";
            WriteFileAtomic(pak, BuildPakFile(entries));
            AgePackage(pak);
        }
        return dir;
    }();
    SetDataDirSource([] { return dataDir; });
    const std::string name = state.range(0) == 0 ? "textures/pak4/tex9999.wal" : "textures/none.wal";
    for (auto _ : state)
        benchmark::DoNotOptimize(GameFileExists(name));
    SetDataDirSource(nullptr);
}
BENCHMARK(BM_GameFileExists4x10000)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

TFast256 Picture256()
{
    TFast256 p;
    p.SetSize(256, 256);
    for (size_t k = 0; k < p.Pixels.size(); ++k)
        p.Pixels[k] = static_cast<uint8_t>(k * 2654435761u >> 24);
    return p;
}

void BM_WriteWal256(benchmark::State& state)
{
    const TFast256 p = Picture256();
    const std::string file = BenchDir() + "/bench.wal";
    for (auto _ : state)
        WriteWal(file, p);
}
BENCHMARK(BM_WriteWal256)->Unit(benchmark::kMicrosecond);

// The same file made in memory only: what the levels and layout cost without the disk.
void BM_WalBytes256(benchmark::State& state)
{
    const TFast256 p = Picture256();
    for (auto _ : state)
        benchmark::DoNotOptimize(WalBytes("bench.wal", p).data());
}
BENCHMARK(BM_WalBytes256)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv, [] { std::filesystem::remove_all(BenchDir()); });
}
