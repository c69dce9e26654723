// qorwal's texture view: one repaint of a 256 x 256 texture at 16x with the
// pixel grid, against a plain QPainter::drawImage of an already scaled
// picture of the same visible area (the least any repaint of that area
// costs). Compare BM_TexViewRepaint with BM_PlainDrawImage of the same size.
// Run under an X server (xvfb-run) or with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QScrollBar>

#include "bench/benchmain.h"
#include "qorwal/miplevels.h"
#include "qorwal/texview.h"

namespace {

TFast256 Texture()
{
    TFast256 picture;
    picture.SetSize(256, 256);
    for (size_t i = 0; i < picture.Pixels.size(); ++i)
        picture.Pixels[i] = uint8_t(i * 7 + i / 256 * 3);
    for (int i = 0; i < 256; ++i)
        picture.Palette[size_t(i)] = BgrQuad{uint8_t(i), uint8_t(255 - i), uint8_t(i * 5), 0};
    return picture;
}

// The visible area of a window of w x h, scrolled into the middle of the
// 4096 x 4096 canvas: the texels at its edges are cut, as they usually are.
QRect VisibleArea(int w, int h) { return QRect(1500 + 7, 1500 + 9, w, h); }

// Kept scaled squares are reused from the second repaint on (a window
// uncovered, scrolled back); `cold` drops them before each repaint, as a
// change of zoom, level, grid or highlight does.
void Repaint(benchmark::State& state, bool cold)
{
    const int w = int(state.range(0));
    const int h = int(state.range(1));
    const bool grid = state.range(2) != 0;
    const TFast256 picture = Texture();
    TexView view;
    view.resize(w, h);
    view.SetTexture(picture, LevelsOfPicture(picture));
    view.SetZoom(16);
    view.SetGrid(grid);
    const QRect area = VisibleArea(w, h);
    QImage target(w, h, QImage::Format_RGB32);
    for (auto _ : state) {
        if (cold)
            view.SetGrid(grid);
        QPainter painter(&target);
        painter.translate(-area.topLeft());
        painter.setClipRect(area);
        view.PaintCanvas(painter, area);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
}
void BM_TexViewRepaint(benchmark::State& state) { Repaint(state, false); }
void BM_TexViewRepaintCold(benchmark::State& state) { Repaint(state, true); }
BENCHMARK(BM_TexViewRepaint)
    ->Args({1024, 768, 1})
    ->Args({1024, 768, 0})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TexViewRepaintCold)->Args({1024, 768, 1})->Args({1920, 1080, 1})->Unit(benchmark::kMicrosecond);

void BM_PlainDrawImage(benchmark::State& state)
{
    const int w = int(state.range(0));
    const int h = int(state.range(1));
    // The same texels already scaled: what the view would show, drawn 1:1.
    const TFast256 picture = Texture();
    QImage scaled(w, h, QImage::Format_RGB32);
    const QRect area = VisibleArea(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const BgrQuad& e = picture.Palette[picture.Pixels[size_t((area.y() + y) / 16 * 256 + (area.x() + x) / 16)]];
            scaled.setPixel(x, y, qRgb(e.r, e.g, e.b));
        }
    QImage target(w, h, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.drawImage(0, 0, scaled);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
}
BENCHMARK(BM_PlainDrawImage)->Args({1024, 768})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv, [] {});
}
