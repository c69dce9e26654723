// The loaders on real OpenGL (Mesa): what lands in the texture (row 0 is the
// picture's top row, colours in place), and a model's skin drawn offscreen.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <filesystem>
#include <memory>

#include "qorwal/walfile.h"
#include "tests/support/bmpwriter.h"
#include "tests/support/pakbuilder.h"
#include "tests/support/testsupport.h"
#include "tests/support/tgawriter.h"
#include "meshscope/gamedata/qorwals.h"
#include "meshscope/gamedata/skins.h"
#include "meshscope/gamedata/textures.h"
#include "platform/logmessage.h"

namespace {

// Loads pictures into textures of an offscreen context and reads the results back, texel by texel
// in the first test and from a drawn square in the second. SetUp makes the context current and
// points the game data at a scratch directory, and both must hold for as long as a test runs. The
// pictures have red top left, green top right, blue bottom left and white bottom right, so turning
// one over, mirroring it or swapping red and blue changes at least one corner.
class RealGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        surface_ = std::make_unique<QOffscreenSurface>();
        surface_->create();
        context_ = std::make_unique<QOpenGLContext>();
        ASSERT_TRUE(context_->create());
        ASSERT_TRUE(context_->makeCurrent(surface_.get()));
        dir_ = ScratchDir("textures_gl");
        data_ = dir_ + "/data";
        std::filesystem::create_directories(data_ + "/models/demo");
        SetDataDirSource([this] { return data_; });
        SetLogSink([](const std::string&) {});
    }
    void TearDown() override
    {
        // The source captures this fixture and would be left dangling after the test.
        SetDataDirSource({});
        SetLogSink({});
        if (context_)
            context_->doneCurrent();
    }

    // The texture's pixels as 0xAARRGGBB, row 0 first.
    static std::vector<uint32_t> TextureRgba(uint32_t name, int w, int h)
    {
        std::vector<uint8_t> bytes(size_t(w) * h * 4);
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // GL writes straight into the vector without knowing its length, so w and h must be the
        // texture's real size. A larger texture would write past the end.
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        std::vector<uint32_t> out;
        // GL delivers red, green, blue, alpha: the bytes FF 00 00 FF become 0xFFFF0000, opaque
        // red.
        for (size_t i = 0; i < bytes.size(); i += 4)
            out.push_back(uint32_t(bytes[i + 3]) << 24 | uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 |
                          bytes[i + 2]);
        return out;
    }

    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    std::string dir_, data_;
};

// Fixes the size at 8 x 8, so that this can be handed to the TGA writer as its colour function and
// also serve as the expected value.
uint32_t Quad(int x, int y) { return QuadrantColor(x, y, 8, 8); }

TEST_F(RealGl, EveryLoaderPutsThePicturesTopRowInTextureRowZero)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> tga;
        // True when the file has no alpha; GL then reads the missing channel back as full, 0xFF.
        bool opaque;
    };
    std::vector<Case> cases;
    // The same picture in both row orders has to give the same texels, so the loader must heed the
    // order stated in the file.
    cases.push_back({"24-bit TGA stored bottom first", MakeTga(TrueColorTga(8, 8, 24, false, Quad)), true});
    cases.push_back({"24-bit TGA stored top first", MakeTga(TrueColorTga(8, 8, 24, true, Quad)), true});
    {
        // Alpha rises by 20 a column, from 0 to 140 at x = 7, so a lost or shifted alpha value
        // shows. Image type 10 is run-length coded true colour.
        TgaLayout s = TrueColorTga(8, 8, 32, false, [](int x, int y) { return (Quad(x, y) & 0xFFFFFF) | uint32_t(x * 20) << 24; });
        s.imageType = 10;
        cases.push_back({"32-bit run-length TGA keeps alpha", MakeTga(s), false});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(dir_ + "/p.tga", c.tga);
        TextureInfo info;
        LoadTGATexture(dir_ + "/p.tga", info, GL_LINEAR);
        ASSERT_NE(info.name, 0u);
        const auto texels = TextureRgba(info.name, 8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const uint32_t alpha = c.opaque ? 0xFF000000u : uint32_t(x * 20) << 24;
                ASSERT_EQ(texels[size_t(y) * 8 + x], (Quad(x, y) & 0xFFFFFF) | alpha) << x << "," << y;
            }
    }

    // A WAL's rows go up as the file holds them, first row first.
    TFast256 pic;
    pic.SetSize(8, 8);
    // Palette entries are in the order blue, green, red, so a 255 in third place is red.
    pic.Palette[1] = {0, 0, 255, 0};    // red
    pic.Palette[2] = {0, 255, 0, 0};    // green
    pic.Palette[3] = {255, 0, 0, 0};    // blue
    pic.Palette[4] = {255, 255, 255, 0};
    // The indices follow the quadrants of Quad, with the borders at 4, so Quad also gives the
    // expected colours below.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            pic.Row(y)[x] = static_cast<uint8_t>(y < 4 ? (x < 4 ? 1 : 2) : (x < 4 ? 3 : 4));
    WriteBytes(data_ + "/models/demo/q.wal", WalBytes("q.wal", pic));
    TextureInfo wal;
    LoadWALTexture("models/demo/q.wal", wal, GL_LINEAR);
    // The WAL loader marks a failure with this value, so a comparison with 0 would let a failed
    // load through.
    ASSERT_NE(wal.name, 0xFFFFFFFFu);
    auto texels = TextureRgba(wal.name, 8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(texels[size_t(y) * 8 + x], Quad(x, y)) << "WAL " << x << "," << y;

    // A BMP stored bottom row first.
    std::vector<uint32_t> rgb;
    // The colours are handed over from the top row down and without alpha; the expected texels
    // have alpha 0xFF again because the upload is plain RGB.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            rgb.push_back(Quad(x, y) & 0xFFFFFF);
    WriteBytes(dir_ + "/p.bmp", MakeBmp24(8, 8, rgb));
    TextureInfo bmp;
    LoadBMPTexture(dir_ + "/p.bmp", bmp, GL_LINEAR);
    ASSERT_NE(bmp.name, 0u);
    texels = TextureRgba(bmp.name, 8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(texels[size_t(y) * 8 + x], Quad(x, y)) << "BMP " << x << "," << y;
}

TEST_F(RealGl, AModelsPackagedSkinIsDrawnWithItsColoursInPlace)
{
    // A 16 x 16 skin in four colours, stored compressed in pak1.pak.
    TFast256 pic;
    pic.SetSize(16, 16);
    pic.Palette[1] = {0, 0, 255, 0};
    pic.Palette[2] = {0, 255, 0, 0};
    pic.Palette[3] = {255, 0, 0, 0};
    pic.Palette[4] = {255, 255, 255, 0};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            pic.Row(y)[x] = static_cast<uint8_t>(y < 8 ? (x < 8 ? 1 : 2) : (x < 8 ? 3 : 4));
    PakBuilder().AddCompressed("models/demo/skin.wal", WalBytes("skin.wal", pic)).Write(data_ + "/pak1.pak");

    TModel model;
    model.numSkins = 1;
    // Each skin name has a field of fixed size. Filling it with zeros first leaves the shorter
    // name terminated.
    model.skins.assign(kSkinNameSize, 0);
    // The model asks for a .pcx while the package holds only the .wal, so the load succeeds only
    // if the extension is replaced.
    const std::string name = "models/demo/skin.pcx";
    std::copy(name.begin(), name.end(), model.skins.begin());
    model.glCommands = {0};
    LoadModelSkins(model);
    ASSERT_NE(model.skinTextures[0], 0u);

    // The skin on a square that fills a 64 x 64 picture, texture coordinate
    // (0, 0) at the top left as the model's coordinates have it.
    QOpenGLFramebufferObject fbo(64, 64);
    ASSERT_TRUE(fbo.bind());
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom is 1 and top is 0, so y grows downwards and each corner's position equals its texture
    // coordinate.
    glOrtho(0, 1, 1, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    // GL_REPLACE takes the texel's colour as it is, so the current colour cannot tint the result.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBindTexture(GL_TEXTURE_2D, model.skinTextures[0]);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0); glVertex2f(0, 0);
    glTexCoord2f(1, 0); glVertex2f(1, 0);
    glTexCoord2f(1, 1); glVertex2f(1, 1);
    glTexCoord2f(0, 1); glVertex2f(0, 1);
    glEnd();
    glFinish();
    const QImage shot = fbo.toImage();  // top row first
    fbo.release();

    // Each texel covers 4 x 4 pixels and the quadrants meet at 32. The points 10 and 54 lie far
    // from that border and from the edges, where filtering could mix in a neighbouring colour.
    EXPECT_EQ(shot.pixel(10, 10), 0xFFFF0000u);  // red top left
    EXPECT_EQ(shot.pixel(54, 10), 0xFF00FF00u);  // green top right
    EXPECT_EQ(shot.pixel(10, 54), 0xFF0000FFu);  // blue bottom left
    EXPECT_EQ(shot.pixel(54, 54), 0xFFFFFFFFu);  // white bottom right
}

} // namespace
