// The fast paint (vertex arrays, the sky's covered pixels drawn once) against
// the reference paint (immediate mode, the sky's two full passes), rendered
// for real (Mesa, offscreen): the pictures must be the same, pixel for pixel.
#include <GL/gl.h>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <set>

#include "platform/paths.h"
#include "tests/support/mvmbuilder.h"
#include "tests/support/testsupport.h"
#include "tests/support/tgawriter.h"
#include "meshscope/gamedata/qorwals.h"
#include "meshscope/gamedata/skins.h"
#include "meshscope/model/framedraw.h"
#include "meshscope/model/viewerstate.h"
#include "meshscope/view/scene.h"
#include "meshscope/view/skybox.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

struct Camera {
    float angle1, angle2, zoom, viewHeight;
};

// Front, side, the 3D preset, looking up into the sky, down at the ground,
// the weapon preset (the model cut by the near plane), a camera inside the
// model and one from behind.
const Camera kCameras[] = {
    {0, 0, 30, 0}, {90, 0, 30, 0}, {45, 45, 30, 0}, {30, 300, 25, 3}, {200, 70, 40, -5},
    {175, 4, 1, 0}, {10, 20, 2, 0}, {0, 0, -30, 0},
};

class PaintMethods : public ::testing::Test {
protected:
    void SetUp() override
    {
        surface_.create();
        ASSERT_TRUE(context_.create());
        ASSERT_TRUE(context_.makeCurrent(&surface_));
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(kWidth, kHeight, QOpenGLFramebufferObject::Depth);
        fbo_->bind();
        InitGL(kWidth, kHeight);
        ResizeGL(kWidth, kHeight);
        glEnable(GL_TEXTURE_2D);
        data_ = ScratchDir("paintmethods");
        SetDataDirSource([this] { return data_; });
        CurrentFrame = 0;
        CurrentSkin = 0;
        ViewCentre = {};
    }
    void TearDown() override
    {
        ShownAids = {};
        LoadSkyBox("none");
        FreeModel(Model);
        Model.skinTextures.fill(0);
        ScenePaintMethod = PaintMethod::Fast;
        SetDataDirSource({});
        fbo_.reset();
        context_.doneCurrent();
    }

    std::vector<uint8_t> Render(PaintMethod method, const FrameBlend& blend = {})
    {
        ScenePaintMethod = method;
        // Both paints start from the same picture and the same tile scroll;
        // with a sky the colour buffer is never cleared.
        glClearColor(0.2f, 0.7f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        SkyTileScroll = 0.25f;
        PaintScene(blend);
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // Both methods at every camera; returns how many pictures showed more
    // than the background (so that a case cannot pass by drawing nothing).
    int ExpectSamePictures(const std::string& what)
    {
        int busy = 0;
        for (const Camera& c : kCameras) {
            Angle1 = c.angle1;
            Angle2 = c.angle2;
            Zoom = c.zoom;
            ViewHeight = c.viewHeight;
            const auto reference = Render(PaintMethod::Reference);
            const auto fast = Render(PaintMethod::Fast);
            size_t differing = 0;
            for (size_t i = 0; i < reference.size(); i += 4)
                differing += reference[i] != fast[i] || reference[i + 1] != fast[i + 1] ||
                             reference[i + 2] != fast[i + 2];
            EXPECT_EQ(differing, 0u) << what << " at angles " << c.angle1 << ", " << c.angle2 << " zoom " << c.zoom;
            std::set<uint32_t> colours;
            for (size_t i = 0; i < reference.size(); i += 4)
                colours.insert(uint32_t(reference[i]) << 16 | uint32_t(reference[i + 1]) << 8 | reference[i + 2]);
            busy += colours.size() > 2;
        }
        return busy;
    }

    void WriteTga(const std::string& gamePath, int side, int bits, const TgaColorFn& color)
    {
        const std::filesystem::path path = data_ + "/" + gamePath;
        std::filesystem::create_directories(path.parent_path());
        WriteBytes(path.string(), MakeTga(TrueColorTga(side, side, bits, false, color)));
    }

    QOffscreenSurface surface_;
    QOpenGLContext context_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
    std::string data_;
};

// Many short and long strips and fans over random vertices, on three skins,
// a slot outside the table, vertex indexes past the frame (skipped) and
// normals past the table: what the arrays hold must be what the lists give.
MvmBuilder RandomModel(unsigned seed, int frames)
{
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    MvmBuilder b;
    b.Version(2).Skin("models/r/a.tga").Skin("models/r/b.tga").Skin("models/r/c.tga");
    constexpr int kVertices = 60;
    for (int f = 0; f < frames; ++f) {
        std::vector<MvmVertex> vs(kVertices);
        for (auto& v : vs)
            v = {uint32_t(pick(2048)), uint32_t(pick(1024)), uint32_t(pick(2048)), uint8_t(pick(256))};
        std::string name = "r";
        name += std::to_string(f);
        b.Frame(name, {0.04f, 0.08f, 0.04f}, {-40, -40, -40}, vs);
    }
    const int32_t listSlots[] = {0, 0, 1, 2, 40, -1};
    for (int list = 0; list < 40; ++list) {
        std::vector<MvmGlVertex> gv;
        const int n = 1 + pick(12);
        for (int k = 0; k < n; ++k)
            gv.push_back({pick(20) == 0 ? kVertices + pick(5) : pick(kVertices), float(pick(100)) / 37.f,
                          float(pick(100)) / 41.f});
        const int32_t slot = listSlots[pick(6)];
        if (pick(2))
            b.Fan(slot, gv);
        else
            b.Strip(slot, gv);
    }
    b.End();
    return b;
}

TEST_F(PaintMethods, TheDemoModelInItsSkyLooksTheSame)
{
    const std::string makedemo = QOR_BINARY_DIR "/tools/makedemo";
    ASSERT_TRUE(std::filesystem::exists(makedemo));
    ASSERT_EQ(std::system(("'" + makedemo + "' '" + data_ + "' >/dev/null").c_str()), 0);
    LoadModel(Model, data_ + "/demo.mvm");
    LoadModelSkins(Model);
    ASSERT_TRUE(Model.HasModel());
    ASSERT_NE(Model.skinTextures[0], 0u);

    EXPECT_GT(ExpectSamePictures("demo model, no sky"), 4);
    LoadSkyBox("e1m1");
    ASSERT_TRUE(SkyTileEnabled);
    for (int32_t frame : {0, 3, 9}) {
        CurrentFrame = frame;
        std::string what = "demo model in e1m1, frame ";
        what += std::to_string(frame);
        EXPECT_GT(ExpectSamePictures(what), 4);
    }
    CurrentSkin = 1;  // the other outfit
    EXPECT_GT(ExpectSamePictures("demo model with skin 1"), 4);
}

TEST_F(PaintMethods, RepaintsIntoAKeptPictureLookTheSame)
{
    // The view keeps its picture between paints; a fast paint then redraws
    // only what changed. Each picture of a run of paints, with the model
    // moving, the camera turning, the sky switched off and on and changed,
    // must equal the reference paint of the same moment.
    const std::string makedemo = QOR_BINARY_DIR "/tools/makedemo";
    ASSERT_EQ(std::system(("'" + makedemo + "' '" + data_ + "' >/dev/null").c_str()), 0);
    WriteTga("env/32bit/t1m1up.tga", 8, 32, [](int x, int) { return uint32_t(x * 30) << 24 | 0x4080C0u; });
    LoadModel(Model, data_ + "/demo.mvm");
    LoadModelSkins(Model);
    LoadSkyBox("e1m1");
    QOpenGLFramebufferObject keptFbo(kWidth, kHeight, QOpenGLFramebufferObject::Depth);
    keptFbo.bind();
    InitGL(kWidth, kHeight);
    ResizeGL(kWidth, kHeight);
    glEnable(GL_TEXTURE_2D);
    KeptPicture kept;

    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"first paint", [] {}},
        {"next frame", [] { CurrentFrame = 1; }},
        {"next frame again", [] { CurrentFrame = 2; }},
        {"between two frames", [] {}},
        {"turned camera", [] { Angle1 = 60; }},
        {"same camera", [] { CurrentFrame = 5; }},
        {"model moved up", [] { ViewHeight = 6; }},
        {"model moved far", [] { Zoom = 80; }},
        {"camera inside the model", [] { Zoom = 2; }},
        {"back out", [] { Zoom = 30; ViewHeight = 0; }},
        {"sky off", [] { SkyEnabled = false; }},
        {"sky on again", [] { SkyEnabled = true; }},
        {"another sky", [] { LoadSkyBox("t1m1"); }},
        {"still another frame", [] { CurrentFrame = 7; }},
        {"skin 1", [] { CurrentSkin = 1; }},
        // The aids reach past the model (grid, axes, box): where they were
        // is sky again once they go.
        {"all the aids", [] { ShownAids = {true, true, true, true, true}; }},
        {"aids at another frame", [] { CurrentFrame = 2; }},
        {"aids between two frames", [] {}},
        {"aids hidden", [] { ShownAids = {}; }},
        {"the grid alone, camera turned", [] { ShownAids.grid = true; Angle1 = 80; }},
        {"the grid gone", [] { ShownAids = {}; }},
    };
    Angle1 = 45;
    Angle2 = 10;
    Zoom = 30;
    ViewHeight = 0;
    CurrentFrame = 0;
    for (const Step& step : steps) {
        step.change();
        const FrameBlend blend = std::string(step.what).find("between two frames") != std::string::npos
                                     ? FrameBlend{3, 0.4f}
                                     : FrameBlend{};
        fbo_->bind();
        const auto reference = Render(PaintMethod::Reference, blend);
        keptFbo.bind();
        ScenePaintMethod = PaintMethod::Fast;
        SkyTileScroll = 0.25f;
        PaintScene(blend, &kept);
        std::vector<uint8_t> fast(reference.size());
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, fast.data());
        size_t differing = 0;
        for (size_t i = 0; i < fast.size(); i += 4)
            differing += reference[i] != fast[i] || reference[i + 1] != fast[i + 1] || reference[i + 2] != fast[i + 2];
        EXPECT_EQ(differing, 0u) << step.what;
    }
    fbo_->bind();
}

TEST_F(PaintMethods, TranslucentAndMissingFacesWithTheTileLayerLookTheSame)
{
    // Opaque, fully clear, half clear, an alpha ramp, one face missing, and a
    // 32-bit face with alpha 255 everywhere; a tile that is partly clear.
    WriteTga("env/32bit/t1m1lf.tga", 8, 24, [](int x, int y) { return 0xFF000000u | uint32_t(x * 30) << 16 | uint32_t(y * 30); });
    WriteTga("env/32bit/t1m1ft.tga", 8, 32, [](int, int) { return 0x00FF0000u; });
    WriteTga("env/32bit/t1m1rt.tga", 16, 32, [](int x, int) { return (x < 8 ? 0x80000000u : 0xFF000000u) | 0x3060A0u; });
    WriteTga("env/32bit/t1m1bk.tga", 8, 32, [](int x, int y) { return uint32_t(x * 36) << 24 | uint32_t(y * 30) << 8; });
    WriteTga("env/32bit/t1m1up.tga", 4, 32, [](int, int) { return 0xFF203040u; });
    WriteTga("env/32bit/t1m1tile.tga", 8, 32, [](int x, int y) { return uint32_t((x + y) * 16) << 24 | 0xE0E0E0u; });
    LoadSkyBox("t1m1");
    ASSERT_TRUE(SkyTileEnabled);
    ASSERT_EQ(SkyTextures[5].name, 0u);  // "dn" is missing
    EXPECT_GT(ExpectSamePictures("translucent sky without a model"), 4);

    const auto bytes = RandomModel(7, 1).Bytes();
    LoadModelFromBytes(Model, bytes);
    EXPECT_GT(ExpectSamePictures("translucent sky with a model"), 4);
}

TEST_F(PaintMethods, RandomStripsAndFansLookTheSame)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        const auto bytes = RandomModel(seed, 2).Bytes();
        LoadModelFromBytes(Model, bytes);
        ASSERT_TRUE(Model.HasModel());
        // Three skins of their own colours with a translucent corner, so
        // that blending and the order of the triangles show.
        WriteTga("models/r/a.tga", 8, 32, [](int x, int y) { return (x + y < 4 ? 0x60000000u : 0xFF000000u) | 0xC04020u; });
        WriteTga("models/r/b.tga", 8, 24, [](int x, int) { return 0xFF000000u | uint32_t(x * 30) << 8 | 0x20u; });
        WriteTga("models/r/c.tga", 8, 32, [](int, int y) { return uint32_t(40 + y * 25) << 24 | 0x2020F0u; });
        LoadModelSkins(Model);
        for (int32_t frame : {0, 1}) {
            CurrentFrame = frame;
            std::string what = "random model ";
            what += std::to_string(seed) + " frame " + std::to_string(frame);
            EXPECT_GT(ExpectSamePictures(what), 4);
        }
    }
}

} // namespace
