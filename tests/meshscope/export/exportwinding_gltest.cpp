// The exported winding against the viewer's own front faces: the view is
// drawn for real (Mesa, offscreen) under the Front preset, and every
// triangle of the exported file is counter-clockwise seen from the camera
// exactly when the view shows it.
#include <GL/gl.h>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

#include "tests/support/glbreader.h"
#include "tests/support/mvmbuilder.h"
#include "tests/support/testsupport.h"
#include "meshscope/export/modelexport.h"
#include "meshscope/model/viewerstate.h"
#include "meshscope/view/scene.h"

namespace {

constexpr int kSize = 256;

// A 4 x 4 grid of cells, each with one list of its own: strips of three and
// four and fans of four and five, in both turning directions.
MvmBuilder Grid()
{
    MvmBuilder b;
    std::vector<MvmVertex> vs;
    for (uint32_t row = 0; row < 4; ++row) {
        for (uint32_t col = 0; col < 4; ++col) {
            const uint32_t x0 = col * 20 + 2, y0 = row * 20 + 2;
            // Corners of the cell (stored y is the view's x, stored z its y), and a centre.
            for (auto [dx, dy] : {std::pair{0u, 0u}, {16u, 0u}, {16u, 16u}, {0u, 16u}, {8u, 8u}})
                vs.push_back({0, x0 + dx, y0 + dy, 0});
        }
    }
    b.Frame("f", {1, 1, 1}, {0, -40, -40}, vs);
    for (int32_t cell = 0; cell < 16; ++cell) {
        const int32_t v = cell * 5;
        const bool turned = (cell / 4 + cell) % 2;
        auto corners = [&](std::vector<int32_t> order) {
            std::vector<MvmGlVertex> out;
            for (int32_t k : order)
                out.push_back({v + k, 0, 0});
            return out;
        };
        switch (cell % 4) {
        case 0: b.Strip(0, corners(turned ? std::vector<int32_t>{0, 2, 1} : std::vector<int32_t>{0, 1, 2})); break;
        case 1: b.Strip(0, corners(turned ? std::vector<int32_t>{1, 0, 2, 3} : std::vector<int32_t>{0, 1, 3, 2})); break;
        case 2: b.Fan(0, corners(turned ? std::vector<int32_t>{4, 0, 1, 2} : std::vector<int32_t>{4, 2, 1, 0})); break;
        default: b.Fan(0, corners(turned ? std::vector<int32_t>{4, 3, 2, 1, 0} : std::vector<int32_t>{4, 0, 1, 2, 3})); break;
        }
    }
    return b.End();
}

class ExportWinding : public ::testing::Test {
protected:
    void SetUp() override
    {
        surface.create();
        ASSERT_TRUE(context.create());
        ASSERT_TRUE(context.makeCurrent(&surface));
        fbo = std::make_unique<QOpenGLFramebufferObject>(kSize, kSize, QOpenGLFramebufferObject::Depth);
        fbo->bind();
        InitGL(kSize, kSize);
        ResizeGL(kSize, kSize);
    }
    void TearDown() override
    {
        FreeModel(Model);
        fbo.reset();
        context.doneCurrent();
    }

    QOffscreenSurface surface;
    QOpenGLContext context;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
};

TEST_F(ExportWinding, TheFacesTheViewShowsAreTheFilesCounterClockwiseFaces)
{
    LoadModelFromBytes(Model, Grid().Bytes());
    CurrentFrame = 0;
    CurrentSkin = 0;
    Angle1 = Angle2 = 0;  // the Front preset
    Zoom = 30;
    ViewHeight = 0;
    PaintScene();
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSize, kSize, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());

    const std::string path = ScratchDir("export_winding") + "/grid.glb";
    ExportOptions options;
    options.warn = [](const std::string&) {};
    ExportModel(Model, path, options);
    const GltfRead g = ReadGlb(ReadBytes(path));
    const auto& prim = g.json["meshes"][0]["primitives"][0];
    const auto pos = g.Floats(prim["attributes"]["POSITION"]);
    const auto idx = g.Integers(prim["indices"]);

    // The camera of the Front preset sits on +z looking at the origin, the
    // scene drawn at 0.3 of its size under a 60 degree field of view.
    const float f = 1.0f / std::tan(30.0f * 3.14159265f / 180.0f);
    int shown = 0, hidden = 0;
    ASSERT_EQ(idx.size(), 3u * 32);
    for (size_t t = 0; t < idx.size(); t += 3) {
        const float* a = &pos[idx[t] * 3];
        const float* b = &pos[idx[t + 1] * 3];
        const float* c = &pos[idx[t + 2] * 3];
        const float area = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
        const float cx = (a[0] + b[0] + c[0]) / 3, cy = (a[1] + b[1] + c[1]) / 3;
        const int px = int((cx * 0.3f * f / 30 + 1) / 2 * kSize);
        const int py = int((cy * 0.3f * f / 30 + 1) / 2 * kSize);  // from the bottom, as GL reads
        const uint8_t red = pixels[(size_t(py) * kSize + size_t(px)) * 3];
        const bool drawn = red > 200;  // the shade of normal 0 is white; the background grey
        EXPECT_EQ(drawn, area > 0) << "triangle " << t / 3 << " at (" << cx << ", " << cy << ")";
        (area > 0 ? shown : hidden) += 1;
    }
    EXPECT_GT(shown, 0);
    EXPECT_GT(hidden, 0);
}

} // namespace
