// The sky drawn for real (Mesa, offscreen): which face the camera sees, the
// faces' orientation, a missing face in white, the tile layer through a
// transparent face, and a sky that zooming and lifting do not move.
#include <GL/gl.h>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

#include "tests/support/testsupport.h"
#include "tests/support/tgawriter.h"
#include "meshscope/gamedata/qorwals.h"
#include "meshscope/model/viewerstate.h"
#include "meshscope/view/scene.h"
#include "meshscope/view/skybox.h"

namespace {

constexpr int kSize = 128;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

void WriteTga(const std::string& path, int bits, const TgaColorFn& color)
{
    WriteBytes(path, MakeTga(TrueColorTga(4, 4, bits, false, color)));
}

TgaColorFn Solid(uint32_t argb)
{
    return [argb](int, int) { return argb; };
}

class SkyRender : public ::testing::Test {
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
        // Every paint leaves 2D texturing on; the view has painted long before
        // a sky can be chosen.
        glEnable(GL_TEXTURE_2D);

        data = ScratchDir("skyrender");
        SetDataDirSource([this]() { return data; });
        std::filesystem::create_directories(data + "/env/32bit");
        Angle1 = Angle2 = 0;
        Zoom = 30;
        ViewHeight = 0;
        SkyTileScroll = 0;
    }
    void TearDown() override
    {
        LoadSkyBox("none");
        SetDataDirSource({});
        fbo.reset();
        context.doneCurrent();
    }
    void Face(const std::string& level, const char* suffix, int bits, const TgaColorFn& color)
    {
        WriteTga(data + "/env/32bit/" + level + suffix + ".tga", bits, color);
    }
    std::vector<uint8_t> Render()
    {
        PaintScene();
        std::vector<uint8_t> pixels(size_t(kSize) * kSize * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kSize, kSize, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // x, y from the top left of the picture.
    static Rgb At(const std::vector<uint8_t>& pixels, int x, int y)
    {
        size_t at = (size_t(kSize - 1 - y) * kSize + size_t(x)) * 3;
        return {pixels[at], pixels[at + 1], pixels[at + 2]};
    }
    Rgb Centre() { return At(Render(), kSize / 2, kSize / 2); }

    QOffscreenSurface surface;
    QOpenGLContext context;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    std::string data;
};

} // namespace

TEST_F(SkyRender, CameraTurnsToEachFaceAndAMissingFaceIsWhite)
{
    const struct {
        const char* suffix;
        uint32_t color;
    } faces[] = {{"lf", 0xFF400000}, {"ft", 0xFF004000}, {"bk", 0xFF000040}, {"up", 0xFF404000}, {"dn", 0xFF004040}};
    for (const auto& f : faces)
        Face("e2m2", f.suffix, 24, Solid(f.color));  // no "rt" face
    LoadSkyBox("e2m2");
    ASSERT_TRUE(SkyEnabled);

    const struct {
        const char* what;
        float angle1, angle2;
        Rgb expected;
    } views[] = {
        {"looking along -z sees bk", 0, 0, {0, 0, 0x40}},       {"looking along -x sees lf", 90, 0, {0x40, 0, 0}},
        {"looking along +z sees ft", 180, 0, {0, 0x40, 0}},     {"looking along +x sees rt, missing", -90, 0, {255, 255, 255}},
        {"looking down sees dn", 0, 85, {0, 0x40, 0x40}},       {"looking up sees up", 0, -85, {0x40, 0x40, 0}},
    };
    for (const auto& v : views) {
        Angle1 = v.angle1;
        Angle2 = v.angle2;
        EXPECT_EQ(Centre(), v.expected) << v.what;
    }
}

TEST_F(SkyRender, FacesAreNotMirroredAndZoomOrLiftDoNotMoveTheSky)
{
    Face("e3m5", "bk", 24, [](int x, int y) { return QuadrantColor(x, y, 4, 4); });
    LoadSkyBox("e3m5");
    const auto picture = Render();
    // Seen from the centre the face shows its picture as drawn: red top left,
    // green top right, blue bottom left, white bottom right.
    EXPECT_EQ(At(picture, kSize / 4, kSize / 4), (Rgb{255, 0, 0}));
    EXPECT_EQ(At(picture, 3 * kSize / 4, kSize / 4), (Rgb{0, 255, 0}));
    EXPECT_EQ(At(picture, kSize / 4, 3 * kSize / 4), (Rgb{0, 0, 255}));
    EXPECT_EQ(At(picture, 3 * kSize / 4, 3 * kSize / 4), (Rgb{255, 255, 255}));

    Zoom = 2;
    ViewHeight = 7;
    EXPECT_TRUE(Render() == picture) << "the sky moved with Zoom or ViewHeight";
    Angle1 = 10;
    EXPECT_FALSE(Render() == picture) << "the sky did not turn with Angle1";
}

TEST_F(SkyRender, TileLayersShowThroughATransparentFace)
{
    Face("e1m1", "up", 32, Solid(0x000000FF));   // blue, fully transparent
    Face("e1m1", "tile", 32, Solid(0xFFFF0000));  // red, opaque
    LoadSkyBox("e1m1");
    ASSERT_TRUE(SkyTileEnabled);
    Angle2 = -85;
    Rgb c = Centre();
    // The opaque first pass gives blue; each of the two tile layers mixes in
    // red at alpha 128 (three quarters red in all); the transparent second
    // pass changes nothing.
    EXPECT_NEAR(c.r, 191, 3);
    EXPECT_EQ(c.g, 0);
    EXPECT_NEAR(c.b, 64, 3);
    EXPECT_FLOAT_EQ(SkyTileScroll, 0.01f);
}
