// One complete picture of the 3D view at 1280 x 1024, offscreen through real
// OpenGL (Mesa), each measured as a ratio against a baseline in the same run:
//   - the demo model inside the sky of "e1m1" with its tile layer, against
//     the same model on the plain background (goal: at most 5 times);
//   - a frame of 121,496 triangles drawn as the view draws it, against the
//     same triangles as one OpenGL 1.1 vertex array (goal: at most 1.1
//     times), and in immediate mode;
//   - one smooth-playback paint (between two frames) of the demo model and
//     of a model of 2,000 vertices, against a plain paint of one frame;
//   - the 121,496-triangle frame with all five inspection aids shown
//     (wireframe, normals, box, axes, grid), against a plain paint of it
//     (goal: at most 2 times); and with every aid hidden, against the
//     frame drawn alone after the same camera (goal: 1, nothing added).
// The two paints of a ratio take turns inside one loop, so that whatever
// else the machine does falls on both alike. The demo data comes from the
// makedemo tool of the same build. Run under an X server (xvfb-run).
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <unistd.h>

#include "bench/benchmain.h"
#include "platform/paths.h"
#include "tests/support/mvmbuilder.h"
#include "meshscope/gamedata/qorwals.h"
#include "meshscope/gamedata/skins.h"
#include "meshscope/model/framedraw.h"
#include "mvm/models.h"
#include "meshscope/model/viewerstate.h"
#include "meshscope/view/scene.h"
#include "meshscope/view/skybox.h"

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
        second_ = std::make_unique<QOpenGLFramebufferObject>(kWidth, kHeight, QOpenGLFramebufferObject::Depth);
        fbo_->bind();
        InitGL(kWidth, kHeight);
        ResizeGL(kWidth, kHeight);
        glEnable(GL_TEXTURE_2D);

        const std::string data = DemoDataDir();
        SetDataDirSource([data] { return data; });
        second_->bind();
        InitGL(kWidth, kHeight);
        ResizeGL(kWidth, kHeight);
        fbo_->bind();
        LoadModel(Model, data + "/demo.mvm");
        LoadModelSkins(Model);
        if (!Model.HasModel()) {
            error = "the demo model did not load";
            return false;
        }
        CurrentFrame = 0;
        CurrentSkin = 0;
        ScenePaintMethod = PaintMethod::Fast;
        // The "3D" preset, a little flatter so the view shows sky and ground.
        Angle1 = 45;
        Angle2 = 10;
        Zoom = 30;
        ViewHeight = 0;
        return true;
    }
    ~OffscreenView()
    {
        ScenePaintMethod = PaintMethod::Fast;
        LoadSkyBox("none");
        FreeModel(Model);
        fbo_.reset();
        second_.reset();
        context_.doneCurrent();
        SetDataDirSource({});
    }

private:
    QOffscreenSurface surface_;
    QOpenGLContext context_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
    std::unique_ptr<QOpenGLFramebufferObject> second_;

public:
    // Two pictures of the same size: one for each side of a comparison, so
    // that each keeps its own picture from one paint to the next.
    void UseFirst() { fbo_->bind(); }
    void UseSecond() { second_->bind(); }
};

// The processor time of the whole process (the rasteriser's threads too).
double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs `baseline` and `measured` in turn, each ending with glFinish, and
// reports both times and their ratio: "ratio" in elapsed time, "cpu_ratio"
// in processor time, which other work on the machine disturbs less.
void Compare(benchmark::State& state, const std::function<void()>& baseline, const std::function<void()>& measured,
             const char* baselineName, const char* measuredName)
{
    using Clock = std::chrono::steady_clock;
    baseline();
    measured();
    glFinish();
    double baseSeconds = 0, measuredSeconds = 0, baseCpu = 0, measuredCpu = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const double c0 = ProcessSeconds();
        baseline();
        glFinish();
        const auto t1 = Clock::now();
        const double c1 = ProcessSeconds();
        measured();
        glFinish();
        const auto t2 = Clock::now();
        const double c2 = ProcessSeconds();
        baseSeconds += std::chrono::duration<double>(t1 - t0).count();
        measuredSeconds += std::chrono::duration<double>(t2 - t1).count();
        baseCpu += c1 - c0;
        measuredCpu += c2 - c1;
    }
    const double n = double(state.iterations());
    state.counters[std::string(baselineName) + "_ms"] = baseSeconds / n * 1e3;
    state.counters[std::string(measuredName) + "_ms"] = measuredSeconds / n * 1e3;
    state.counters["ratio"] = baseSeconds > 0 ? measuredSeconds / baseSeconds : 0;
    state.counters["cpu_ratio"] = baseCpu > 0 ? measuredCpu / baseCpu : 0;
}

enum class SkyCase { StillCamera, TurningCamera, Reference };

// The demo model in the sky of "e1m1" against the demo model alone. The view
// keeps its picture between paints, and so do the two pictures here. Still
// camera: what playback repaints; turning camera: a drag, every paint at new
// angles; reference: the designed drawing.
void BM_SkyTileAgainstModelOnly(benchmark::State& state, SkyCase sky)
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
    int32_t frame = 0;
    KeptPicture alone, withSky;
    Compare(
        state,
        [&] {
            view.UseFirst();
            SkyEnabled = false;
            ScenePaintMethod = PaintMethod::Fast;
            CurrentFrame = frame % 10;
            Angle1 = 45;
            PaintScene(FrameBlend{}, &alone);
        },
        [&] {
            view.UseSecond();
            SkyEnabled = true;
            ScenePaintMethod = sky == SkyCase::Reference ? PaintMethod::Reference : PaintMethod::Fast;
            CurrentFrame = frame++ % 10;
            Angle1 = sky == SkyCase::TurningCamera ? float(45 + frame % 90) : 45.0f;
            PaintScene(FrameBlend{}, &withSky);
        },
        "model_only", "sky_tile_model");
    Angle1 = 45;
}
BENCHMARK_CAPTURE(BM_SkyTileAgainstModelOnly, still_camera, SkyCase::StillCamera)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_SkyTileAgainstModelOnly, turning_camera, SkyCase::TurningCamera)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_SkyTileAgainstModelOnly, reference, SkyCase::Reference)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A closed surface of 121,496 triangles: 6,074 strips of 20 triangles and
// one of 16 over a sphere of 123 x 500 vertices, in four frames that breathe.
constexpr int kRows = 123, kColumns = 500, kLargeTriangles = 121496, kStripQuads = 10;

const std::vector<uint8_t>& LargeModelBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        MvmBuilder b;
        b.Version(2).Skin("models/demo/body.wal");
        for (int f = 0; f < 4; ++f) {
            std::vector<MvmVertex> vs;
            vs.reserve(size_t(kRows) * kColumns);
            for (int r = 0; r < kRows; ++r)
                for (int c = 0; c < kColumns; ++c) {
                    const double lat = std::numbers::pi * (r + 0.5) / kRows - std::numbers::pi / 2, lon = 2 * std::numbers::pi * c / kColumns;
                    const double radius = 1000 + 40 * f;
                    vs.push_back({uint32_t(1024 + radius * std::cos(lat) * std::cos(lon)),
                                  uint32_t(512 + radius / 2 * std::cos(lat) * std::sin(lon)),
                                  uint32_t(1024 + radius * std::sin(lat)), uint8_t((r * 7 + c) % 162)});
                }
            b.Frame("big" + std::to_string(f), {0.05f, 0.1f, 0.05f}, {-51.2f, -51.2f, -51.2f}, std::move(vs));
        }
        int triangles = 0;
        for (int r = 0; r + 1 < kRows && triangles < kLargeTriangles; ++r)
            for (int c0 = 0; c0 < kColumns && triangles < kLargeTriangles; c0 += kStripQuads) {
                const int quads = std::min(kStripQuads, (kLargeTriangles - triangles) / 2);
                std::vector<MvmGlVertex> strip;
                for (int c = c0; c <= c0 + quads; ++c) {
                    const int column = c % kColumns;
                    strip.push_back({r * kColumns + column, c / float(kColumns), r / float(kRows)});
                    strip.push_back({(r + 1) * kColumns + column, c / float(kColumns), (r + 1) / float(kRows)});
                }
                b.Strip(0, strip);
                triangles += 2 * quads;
            }
        b.End();
        return b.Bytes();
    }();
    return bytes;
}

// The frame's triangles, three vertices each, as one set of arrays.
struct TriangleArrays {
    std::vector<float> positions, normals, colours, texCoords;
};

TriangleArrays OneArrayOf(const FrameArrays& a)
{
    TriangleArrays t;
    for (uint32_t i : a.indices) {
        t.positions.insert(t.positions.end(), &a.positions[3 * i], &a.positions[3 * i] + 3);
        t.normals.insert(t.normals.end(), &a.normals[3 * i], &a.normals[3 * i] + 3);
        t.colours.insert(t.colours.end(), &a.colours[3 * i], &a.colours[3 * i] + 3);
        t.texCoords.insert(t.texCoords.end(), &a.texCoords[2 * i], &a.texCoords[2 * i] + 2);
    }
    return t;
}

void DrawOneArray(const TriangleArrays& t)
{
    glEnable(GL_TEXTURE_2D);
    glPushMatrix();
    glBindTexture(GL_TEXTURE_2D, Model.skinTextures[0]);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, t.positions.data());
    glNormalPointer(GL_FLOAT, 0, t.normals.data());
    glColorPointer(3, GL_FLOAT, 0, t.colours.data());
    glTexCoordPointer(2, GL_FLOAT, 0, t.texCoords.data());
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(t.positions.size() / 3));
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopMatrix();
}

// Puts the model of `bytes` on show in place of the demo's; the demo's body
// skin stays in slot 0.
void ShowModelKeepingSkin(const std::vector<uint8_t>& bytes)
{
    const uint32_t skin = Model.skinTextures[0];
    Model.skinTextures[0] = 0;
    FreeModel(Model);
    LoadModelFromBytes(Model, bytes);
    Model.skinTextures[0] = skin;
}

// The camera and background of a paint, without drawing the model.
void PaintWithout()
{
    TModel none;
    std::swap(Model, none);
    PaintScene();
    std::swap(Model, none);
}

void BM_LargeFrameAgainstOneVertexArray(benchmark::State& state, PaintMethod method)
{
    OffscreenView view;
    std::string error;
    if (!view.Open(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    ShowModelKeepingSkin(LargeModelBytes());
    FrameArrays decoded;
    DecodeFrameArrays(Model, 0, decoded);
    if (decoded.indices.size() != size_t(3) * kLargeTriangles) {
        state.SkipWithError("the large model does not hold the triangles it should");
        return;
    }
    const TriangleArrays one = OneArrayOf(decoded);
    CurrentFrame = 0;
    Compare(
        state,
        [&] {
            PaintWithout();
            DrawOneArray(one);
        },
        [&] {
            PaintWithout();
            if (method == PaintMethod::Fast)
                DrawModelFrameCached(Model, 0);
            else
                DrawModelFrame(Model, 0);
        },
        "one_vertex_array", method == PaintMethod::Fast ? "view_drawing" : "immediate_mode");
    state.counters["triangles"] = kLargeTriangles;
}
BENCHMARK_CAPTURE(BM_LargeFrameAgainstOneVertexArray, view_drawing, PaintMethod::Fast)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_LargeFrameAgainstOneVertexArray, immediate_mode, PaintMethod::Reference)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A model of 2,000 vertices: a sphere of 40 x 50 in ten frames that breathe,
// strips of 10 quads around it.
std::vector<uint8_t> TwoThousandVertexModel()
{
    MvmBuilder b;
    b.Version(2).Skin("models/demo/body.wal");
    constexpr int rows = 40, columns = 50;
    for (int f = 0; f < 10; ++f) {
        std::vector<MvmVertex> vs;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const double lat = std::numbers::pi * (r + 0.5) / rows - std::numbers::pi / 2, lon = 2 * std::numbers::pi * c / columns;
                const double radius = 800 + 30 * f;
                vs.push_back({uint32_t(1024 + radius * std::cos(lat) * std::cos(lon)),
                              uint32_t(512 + radius / 2 * std::cos(lat) * std::sin(lon)),
                              uint32_t(1024 + radius * std::sin(lat)), uint8_t((r + c) % 162)});
            }
        b.Frame("pulse" + std::to_string(f), {0.05f, 0.1f, 0.05f}, {-51.2f, -51.2f, -51.2f}, std::move(vs));
    }
    for (int r = 0; r + 1 < rows; ++r)
        for (int c0 = 0; c0 < columns; c0 += 10) {
            std::vector<MvmGlVertex> strip;
            for (int c = c0; c <= c0 + 10; ++c)
                strip.push_back({r * columns + c % columns, c / float(columns), r / float(rows)}),
                    strip.push_back({(r + 1) * columns + c % columns, c / float(columns), (r + 1) / float(rows)});
            b.Strip(0, strip);
        }
    b.End();
    return b.Bytes();
}

void BM_SmoothAgainstPlainPaint(benchmark::State& state, bool demo)
{
    OffscreenView view;
    std::string error;
    if (!view.Open(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (!demo) {
        ShowModelKeepingSkin(TwoThousandVertexModel());
    }
    int32_t frame = 0;
    float t = 0;
    Compare(
        state,
        [&] {
            CurrentFrame = frame;
            PaintScene();
        },
        [&] {
            // A sixtieth of a second further on at 15 frames a second.
            t += 0.25f;
            if (t >= 1) {
                t = 0;
                frame = (frame + 1) % Model.numFrames;
            }
            CurrentFrame = frame;
            PaintScene(FrameBlend{(frame + 1) % Model.numFrames, t});
        },
        "plain_paint", "smooth_paint");
}

// The large frame in a whole paint, with the aids of View > Show.
void BM_LargeFrameAids(benchmark::State& state, bool shown)
{
    OffscreenView view;
    std::string error;
    if (!view.Open(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    ShowModelKeepingSkin(LargeModelBytes());
    CurrentFrame = 0;
    const InspectionAids all{true, true, true, true, true};
    if (shown) {
        Compare(
            state,
            [&] {
                ShownAids = {};
                PaintScene();
            },
            [&] {
                ShownAids = all;
                PaintScene();
            },
            "plain_paint", "all_aids_paint");
    } else {
        // What a paint costs with every aid hidden, against the frame drawn
        // on its own after the same camera and background.
        ShownAids = {};
        Compare(
            state,
            [&] {
                PaintWithout();
                DrawModelFrameCached(Model, 0);
            },
            [&] { PaintScene(); }, "frame_alone", "paint_aids_hidden");
    }
    ShownAids = {};
    state.counters["triangles"] = kLargeTriangles;
}
BENCHMARK_CAPTURE(BM_LargeFrameAids, all_five_shown, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LargeFrameAids, all_hidden, false)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_CAPTURE(BM_SmoothAgainstPlainPaint, demo_model, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SmoothAgainstPlainPaint, model_of_2000_vertices, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    return RunBenchmarks(argc, argv, [] {
        if (!DemoDataDir().empty())
            std::filesystem::remove_all(DemoDataDir());
    });
}
