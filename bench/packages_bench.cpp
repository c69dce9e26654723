// The package browser on 100,000 entries: reading the list, and the filter
// as the user types, each beside a plain pass over the same names.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "bench/benchmain.h"
#include "pak/pakcompress.h"
#include "pak/pakglob.h"
#include "platform/fileio.h"
#include "meshscope/gamedata/paku.h"
#include "meshscope/gamedata/qorwals.h"

namespace {

constexpr int kPackages = 4;
constexpr int kPerPackage = 25000;

std::string BenchDir()
{
    static std::string dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "packages_bench.XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            std::abort();
        return tmpl;
    }();
    return dir;
}

// Four packages of 25,000 entries named like a game's files; one in ten
// is listed again by a later package.
const std::string& DataDir()
{
    static std::string data = [] {
        std::string dir = BenchDir() + "/data";
        std::filesystem::create_directories(dir);
        const char* kinds[] = {"models", "textures", "sound", "env/32bit", "maps"};
        for (int n = 1; n <= kPackages; ++n) {
            std::vector<PakFileEntry> entries;
            for (int k = 0; k < kPerPackage; ++k) {
                const int id = k % 10 == 0 && n > 1 ? k : n * kPerPackage + k;
                entries.push_back({std::string(kinds[id % 5]) + "/set" + std::to_string(id % 97) + "/Item" +
                                       std::to_string(id) + (id % 3 ? ".wal" : ".tga"),
                                   {uint8_t(k)}, false});
            }
            const std::string pak = dir + "/pak" + std::to_string(n) + ".pak";
            WriteFileAtomic(pak, BuildPakFile(entries));
            // Written long before the viewer reads it, as a player's packages are.
            std::filesystem::last_write_time(pak, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        }
        return dir;
    }();
    return data;
}

void BM_ListPackages_100000(benchmark::State& state)
{
    const std::string data = DataDir();
    SetDataDirSource([data] { return data; });
    for (auto _ : state)
        benchmark::DoNotOptimize(ListGamePackages().entries.size());
    SetDataDirSource({});
}
BENCHMARK(BM_ListPackages_100000)->Unit(benchmark::kMillisecond);

// What the window does as one key is typed: filter, table reset, status line.
void BM_FilterAsYouType_100000(benchmark::State& state)
{
    const std::string data = DataDir();
    SetDataDirSource([data] { return data; });
    TPakForm form;
    form.ReloadButtonClick();
    const QString filters[] = {QStringLiteral("item4"), QStringLiteral("textures/set1"),
                               QStringLiteral("models/*/*.wal"), QStringLiteral("Item9999"),
                               QStringLiteral("item4[0-4]*.wal")};  // a file-name mask, in every folder
    const QString filter = filters[state.range(0)];
    for (auto _ : state) {
        form.FilterEdit->setText(filter);
        form.FilterEdit->clear();
    }
    state.SetLabel(filter.toStdString() + ", then cleared");
    SetDataDirSource({});
}
BENCHMARK(BM_FilterAsYouType_100000)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The baseline: one case-sensitive substring search over the same names.
void BM_PlainNameScan_100000(benchmark::State& state)
{
    const std::string data = DataDir();
    SetDataDirSource([data] { return data; });
    const GamePackages list = ListGamePackages();
    std::vector<std::string> names;
    for (const GamePakEntry& e : list.entries)
        names.emplace_back(list.Name(e));
    for (auto _ : state) {
        size_t hits = 0;
        for (const std::string& name : names)
            hits += name.find("item4") != std::string::npos;
        benchmark::DoNotOptimize(hits);
    }
    SetDataDirSource({});
}
BENCHMARK(BM_PlainNameScan_100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The browser keeps its place in the preferences: never the user's own.
    const std::string config = BenchDir() + "/config";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv, [] { std::filesystem::remove_all(BenchDir()); });
}
