// A picture of the demo model at 1280 x 1024: `meshscope --render` as a whole
// process (start, EGL context, model and skins, paint, read-back, PNG, atomic
// write, exit) against the same paint inside a running viewer (the view's
// paint into its framebuffer with the picture read back, as the render reads
// it; and the view's repaint on screen, composed into the window and sent to
// the X server). The render's work without the process and the PNG is
// measured as well. The ratios to the viewer's paint are printed at the end.
// Run under an X server (xvfb-run); the render processes run without DISPLAY.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <QApplication>
#include <QImage>
#include <QMdiArea>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/paths.h"
#include "tests/support/testsupport.h"
#include "meshscope/gamedata/qorwals.h"
#include "mvm/models.h"
#include "meshscope/model/viewerstate.h"
#include "meshscope/shell/modelu.h"
#include "meshscope/shell/windows.h"
#include "meshscope/view/render.h"
#include "meshscope/view/scene.h"
#include "meshscope/view/viewu.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1280;
constexpr int kHeight = 1024;

std::string BuildDir() { return ExtractFilePath(QOR_QORWAL_PATH); }

// A scratch folder with the demo data (from this build's makedemo), a
// settings file that points at it, and the private runtime folder.
const std::string& Scratch()
{
    static const std::string dir = [] {
        const std::string d = (fs::temp_directory_path() / ("render_bench_" + std::to_string(::getpid()))).string();
        fs::remove_all(d);
        fs::create_directories(d + "/config/meshscope");
        fs::create_directories(d + "/runtime");
        fs::permissions(d + "/runtime", fs::perms::owner_all);
        std::string command = BuildDir() + "tools/makedemo";
        command = "'" + command + "' '" + d + "/data' >/dev/null";
        if (std::system(command.c_str()) != 0)
            return std::string();
        const std::string settings = "[Misc]\nQorPath=" + d + "/data\n";
        WriteBytes(d + "/config/meshscope/qormdl.ini", std::vector<uint8_t>(settings.begin(), settings.end()));
        return d;
    }();
    return dir;
}

std::string DemoModel() { return Scratch() + "/data/demo.mvm"; }

RenderRequest DemoRequest()
{
    RenderRequest request;
    request.modelPath = DemoModel();
    request.width = kWidth;
    request.height = kHeight;
    request.view = CameraPreset::ThreeD;
    return request;
}

void BM_RenderProcess(benchmark::State& state)
{
    if (Scratch().empty()) {
        state.SkipWithError("no demo data (build tools/makedemo first)");
        return;
    }
    const std::string out = Scratch() + "/render.png";
    const std::vector<std::string> command = {BuildDir() + "meshscope", "--render", out, "--size", "1280x1024",
                                              "--view", "3d", "--data", Scratch() + "/data", DemoModel()};
    for (auto _ : state) {
        const ProcessResult r = RunProgram(command, {"DISPLAY", "WAYLAND_DISPLAY"});
        if (r.status != 0) {
            state.SkipWithError(("meshscope --render failed: " + r.err).c_str());
            return;
        }
    }
    state.counters["png_bytes"] = double(fs::file_size(out));
}
BENCHMARK(BM_RenderProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The same work in this process (EGL context, model, skins, paint, read-back),
// without process start, PNG encoding and the file.
void BM_RenderInProcess(benchmark::State& state)
{
    if (Scratch().empty()) {
        state.SkipWithError("no demo data (build tools/makedemo first)");
        return;
    }
    const std::string data = Scratch() + "/data";
    SetDataDirSource([data] { return data; });
    for (auto _ : state)
        benchmark::DoNotOptimize(RenderModelPicture(DemoRequest()).pixels.data());
    FreeModel(Model);
    SetDataDirSource({});
}
BENCHMARK(BM_RenderInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The viewer's main window with the demo model open and a 3D view of
// 1280 x 1024 device pixels, made once.
std::unique_ptr<TMainForm>& ViewerInstance()
{
    static std::unique_ptr<TMainForm> viewer;
    return viewer;
}

TMainForm* RunningViewer(std::string& error)
{
    std::unique_ptr<TMainForm>& viewer = ViewerInstance();
    static std::string failure;
    if (!viewer && failure.empty()) {
        viewer = std::make_unique<TMainForm>();
        viewer->show();
        viewer->OpenModelFile(QString::fromStdString(DemoModel()));
        viewer->N3d1->trigger();
        TViewGLWidget* gl = Windows().viewForm->GLView;
        for (int attempt = 0; attempt < 5 && gl->size() != QSize(kWidth, kHeight); ++attempt) {
            viewer->resize(viewer->size() + QSize(kWidth, kHeight) - gl->size());
            QApplication::processEvents();
        }
        if (!Model.HasModel())
            failure = "the demo model did not open";
        else if (gl->size() * gl->devicePixelRatioF() != QSize(kWidth, kHeight))
            failure = "the 3D view is not 1280 x 1024";
    }
    error = failure;
    return failure.empty() ? viewer.get() : nullptr;
}

// The running viewer's GL view, or null with the benchmark skipped.
TViewGLWidget* ViewerGLOrSkip(benchmark::State& state)
{
    std::string error;
    if (Scratch().empty() || !RunningViewer(error)) {
        state.SkipWithError(Scratch().empty() ? "no demo data" : error.c_str());
        return nullptr;
    }
    return Windows().viewForm->GLView;
}

void BM_ViewerRepaintOnScreen(benchmark::State& state)
{
    TViewGLWidget* gl = ViewerGLOrSkip(state);
    if (!gl)
        return;
    for (auto _ : state) {
        gl->repaint();
        // The picture is complete, not merely queued.
        gl->makeCurrent();
        glFinish();
        gl->doneCurrent();
    }
}
BENCHMARK(BM_ViewerRepaintOnScreen)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The paint with the picture read back, as the render reads it: the base.
void BM_ViewerPaintAndReadBack(benchmark::State& state)
{
    TViewGLWidget* gl = ViewerGLOrSkip(state);
    if (!gl)
        return;
    for (auto _ : state) {
        const QImage picture = gl->grabFramebuffer();
        benchmark::DoNotOptimize(picture.constBits());
    }
}
BENCHMARK(BM_ViewerPaintAndReadBack)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Prints as usual and keeps each benchmark's real time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal.
    RatioReporter() : ConsoleReporter(::isatty(1) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const
    {
        double base = 0;
        for (const auto& [name, time] : times_)
            if (name.rfind("BM_ViewerPaintAndReadBack/", 0) == 0)
                base = time;
        if (base <= 0)
            return;
        std::printf("\nReal time per picture against one paint in the running viewer:\n");
        for (const auto& [name, time] : times_)
            std::printf("  %-55s %8.2f ms  %6.2f x\n", name.c_str(), time, time / base);
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv)
{
    // The viewer's settings and temporary files stay in the scratch folder.
    ::setenv("XDG_CONFIG_HOME", (Scratch() + "/config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (Scratch() + "/runtime").c_str(), 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    ViewerInstance().reset();
    if (!Scratch().empty())
        fs::remove_all(Scratch());
    return 0;
}
