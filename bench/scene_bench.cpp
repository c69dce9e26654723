// One complete picture of the 3D view at 1280 x 1024, offscreen through real
// OpenGL (Mesa): the demo model inside the sky of "e1m1" with its tile layer,
// and the same model on the plain background for comparison. The demo data
// comes from the makedemo tool of the same build. Run under an X server
// (xvfb-run).
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "bench/benchmain.h"
#include "platform/paths.h"
#include "viewer/gamedata/qorwals.h"
#include "viewer/model/models.h"
#include "viewer/shell/viewerstate.h"
#include "viewer/view/scene.h"
#include "viewer/view/skins.h"
#include "viewer/view/skybox.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 1024;

// The demo data directory, written once by this build's makedemo.
const std::string& DemoDataDir()
{
    static const std::string dir = [] {
        const std::string makedemo = ExtractFilePath(QOR_QORWAL_PATH) + "tools/makedemo";
        auto d = std::filesystem::temp_directory_path() / ("scene_bench_" + std::to_string(::getpid()));
        std::filesystem::remove_all(d);
        const std::string command = "'" + makedemo + "' '" + d.string() + "'";
        if (!std::filesystem::exists(makedemo) || std::system(command.c_str()) != 0)
            return std::string();
        return d.string();
    }();
    return dir;
}

// An offscreen 1280 x 1024 picture with the view's GL state, the demo model
// and its skins loaded into it.
class OffscreenView {
public:
    bool Open(std::string& error)
    {
        if (DemoDataDir().empty()) {
            error = "no demo data (build tools/makedemo first)";
            return false;
        }
        surface_.create();
        if (!context_.create() || !context_.makeCurrent(&surface_)) {
            error = "no OpenGL context";
            return false;
        }
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(kWidth, kHeight, QOpenGLFramebufferObject::Depth);
        fbo_->bind();
        InitGL(kWidth, kHeight);
        ResizeGL(kWidth, kHeight);
        glEnable(GL_TEXTURE_2D);

        const std::string data = DemoDataDir();
        SetDataDirSource([data] { return data; });
        LoadModel(Model, data + "/demo.mvm");
        LoadModelSkins(Model);
        if (!Model.HasModel()) {
            error = "the demo model did not load";
            return false;
        }
        // The "3D" preset, a little flatter so the view shows sky and ground.
        Angle1 = 45;
        Angle2 = 10;
        Zoom = 30;
        ViewHeight = 0;
        return true;
    }
    ~OffscreenView()
    {
        LoadSkyBox("none");
        FreeModel(Model);
        fbo_.reset();
        context_.doneCurrent();
        SetDataDirSource({});
    }

private:
    QOffscreenSurface surface_;
    QOpenGLContext context_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
};

void PaintFrames(benchmark::State& state)
{
    int32_t frame = 0;
    for (auto _ : state) {
        CurrentFrame = frame++;
        PaintScene();
        glFinish();  // the picture is complete, not merely queued
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(kWidth) * kHeight * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_PaintScene_SkyTileModel(benchmark::State& state)
{
    OffscreenView view;
    std::string error;
    if (!view.Open(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    LoadSkyBox("e1m1");
    if (!SkyEnabled || !SkyTileEnabled) {
        state.SkipWithError("the demo sky or its tile layer did not load");
        return;
    }
    PaintFrames(state);
}
BENCHMARK(BM_PaintScene_SkyTileModel)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PaintScene_ModelOnly(benchmark::State& state)
{
    OffscreenView view;
    std::string error;
    if (!view.Open(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    LoadSkyBox("none");
    PaintFrames(state);
}
BENCHMARK(BM_PaintScene_ModelOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    return RunBenchmarks(argc, argv, [] {
        if (!DemoDataDir().empty())
            std::filesystem::remove_all(DemoDataDir());
    });
}
