// Texture loading on real OpenGL (an offscreen context): a model's skins from
// a large package, a large TGA, and the TGA decoder alone.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "bench/benchmain.h"
#include "qorwal/walfile.h"
#include "pak/pakcompress.h"
#include "platform/fileio.h"
#include "meshscope/gamedata/qorwals.h"
#include "meshscope/gamedata/skins.h"
#include "meshscope/gamedata/textures.h"
#include "platform/logmessage.h"

namespace {

constexpr int kSkins = 8;
constexpr int kPakEntries = 10000;

std::string BenchDir()
{
    static std::string dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "textures_bench.XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            std::abort();
        return tmpl;
    }();
    return dir;
}

std::vector<uint8_t> SkinWal(int seed)
{
    TFast256 pic;
    pic.SetSize(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            pic.Row(y)[x] = static_cast<uint8_t>((x / 8 + y / 8 + seed) * 7);
    for (int i = 0; i < 256; ++i)
        pic.Palette[size_t(i)] = BgrQuad{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
    return WalBytes("skin.wal", pic);
}

// pak1.pak of 10,000 entries; the model's eight 256 x 256 skins come last,
// compressed, so every lookup walks the whole directory. A package as a
// player has it was written long before the viewer reads it; one stamped
// in the future stands for a package that is still changing, whose
// directory is read again at every lookup, as every lookup read it before
// directories were kept: the baseline.
const std::string& DataDirWithLargePackage(bool changing)
{
    static std::map<bool, std::string> dirs;
    auto found = dirs.find(changing);
    if (found != dirs.end())
        return found->second;
    std::string dir = BenchDir() + (changing ? "/changing" : "/data");
    std::filesystem::create_directories(dir);
    std::vector<PakFileEntry> entries;
    for (int i = 0; i < kPakEntries - kSkins; ++i)
        entries.push_back({"textures/filler/" + std::to_string(i) + ".wal", std::vector<uint8_t>(64, uint8_t(i)), false});
    for (int i = 0; i < kSkins; ++i)
        entries.push_back({"models/bench/skin" + std::to_string(i) + ".wal", SkinWal(i), true});
    WriteFileAtomic(dir + "/pak1.pak", BuildPakFile(entries));
    std::filesystem::last_write_time(dir + "/pak1.pak", std::filesystem::file_time_type::clock::now() +
                                                             std::chrono::hours(changing ? 1 : -1));
    return dirs.emplace(changing, dir).first->second;
}

// Arg 0: the package's directory kept between lookups; 1: read at each.
void BM_LoadModelSkins_8SkinsIn10000EntryPackage(benchmark::State& state)
{
    const bool changing = state.range(0) != 0;
    const std::string data = DataDirWithLargePackage(changing);
    SetDataDirSource([data] { return data; });
    SetLogSink([](const std::string&) {});
    TModel model;
    model.numSkins = kSkins;
    model.skins.assign(size_t(kSkins) * kSkinNameSize, 0);
    for (int i = 0; i < kSkins; ++i) {
        const std::string name = "models/bench/skin" + std::to_string(i) + ".pcx";
        std::copy(name.begin(), name.end(), model.skins.begin() + long(i) * kSkinNameSize);
    }
    model.glCommands = {0};
    for (auto _ : state) {
        LoadModelSkins(model);  // deletes the previous round's textures first
        glFinish();
    }
    if (model.skinTextures[kSkins - 1] == 0)
        state.SkipWithError("skins not loaded");
    for (int i = 0; i < kSkins; ++i) {
        const GLuint name = model.skinTextures[size_t(i)];
        glDeleteTextures(1, &name);
    }
    SetDataDirSource({});
    SetLogSink({});
    state.SetLabel(changing ? "directory read at each lookup (baseline)" : "directory kept");
}
BENCHMARK(BM_LoadModelSkins_8SkinsIn10000EntryPackage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// What no lookup can save: the eight skins' texture uploads alone, with the
// calls that the WAL loader makes, from pictures already decoded.
void BM_UploadOnly_8Skins(benchmark::State& state)
{
    std::vector<RgbPicture> pictures;
    for (int i = 0; i < kSkins; ++i)
        pictures.push_back(DecodeWalRgb(SkinWal(i)));
    GLuint names[kSkins] = {};
    for (auto _ : state) {
        glDeleteTextures(kSkins, names);
        glGenTextures(kSkins, names);
        for (int i = 0; i < kSkins; ++i) {
            glBindTexture(GL_TEXTURE_2D, names[i]);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexImage2D(GL_TEXTURE_2D, 0, 3, 256, 256, 0, GL_RGB, GL_UNSIGNED_BYTE, pictures[size_t(i)].rgb.data());
        }
        glFinish();
    }
    glDeleteTextures(kSkins, names);
}
BENCHMARK(BM_UploadOnly_8Skins)->Unit(benchmark::kMillisecond);

// A 512 x 512 32-bit picture, uncompressed or run-length encoded (runs of 8).
std::vector<uint8_t> BigTga(bool rle)
{
    std::vector<uint8_t> out(18, 0);
    out[2] = rle ? 10 : 2;
    out[12] = 0x00, out[13] = 0x02;  // 512
    out[14] = 0x00, out[15] = 0x02;
    out[16] = 32;
    out[17] = 8;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; x += rle ? 8 : 1) {
            const uint8_t px[4] = {uint8_t(x), uint8_t(y), uint8_t(x ^ y), 255};
            if (rle)
                out.push_back(0x87);
            out.insert(out.end(), px, px + 4);
        }
    return out;
}

void BM_LoadTGATexture_512x512x32(benchmark::State& state)
{
    const std::string path = BenchDir() + "/big.tga";
    WriteFileAtomic(path, BigTga(false));
    for (auto _ : state) {
        TextureInfo info;
        LoadTGATexture(path, info, kTexLinear);
        glFinish();
        if (info.name == 0)
            state.SkipWithError("no texture");
        const GLuint name = info.name;
        glDeleteTextures(1, &name);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 512 * 512 * 4);
}
BENCHMARK(BM_LoadTGATexture_512x512x32)->Unit(benchmark::kMillisecond);

void BM_DecodeTga_512x512x32(benchmark::State& state)
{
    const std::vector<uint8_t> file = BigTga(state.range(0) != 0);
    for (auto _ : state) {
        TgaPicture pic = DecodeTga(file);
        benchmark::DoNotOptimize(pic.pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 512 * 512 * 4);
    state.SetLabel(state.range(0) ? "run-length" : "uncompressed");
}
BENCHMARK(BM_DecodeTga_512x512x32)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface))
        return 1;
    return RunBenchmarks(argc, argv, [] { std::filesystem::remove_all(BenchDir()); });
}
