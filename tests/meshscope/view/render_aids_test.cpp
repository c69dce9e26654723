// The inspection aids in pictures made with meshscope --render --show: each
// aid's colour where it belongs (the box's edges where the frame's scale and
// translate put them, the axes from the origin), and not one aid pixel when
// none is asked for.
#include <QImage>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "tests/support/mvmbuilder.h"
#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;

struct Rgb {
    int r, g, b;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

// The aids' colours as they land in the picture, each told apart from the
// others, from the grey background and from the untextured model (light
// greys).
bool IsBox(Rgb c) { return c.r < 70 && c.g > 190 && c.b > 190; }
bool IsNormal(Rgb c) { return c.r > 200 && c.g > 190 && c.b < 70; }
bool IsWire(Rgb c) { return c.r < 40 && c.g < 40 && c.b < 40; }
bool IsGrid(Rgb c) { return std::abs(c.r - 77) < 12 && c.g == c.r && c.b == c.r; }
bool IsAxisY(Rgb c) { return c.g > 170 && c.r < 90 && c.b < 90; }
bool IsAxisZ(Rgb c) { return c.b > 200 && c.r < 110 && c.g < 140; }
bool IsAxisX(Rgb c) { return c.r > 200 && c.g < 80 && c.b < 80; }

struct AidColour {
    const char* name;
    bool (*is)(Rgb);
};
const AidColour kAidColours[] = {{"box", IsBox},     {"normals", IsNormal}, {"wireframe", IsWire}, {"grid", IsGrid},
                                 {"y axis", IsAxisY}, {"z axis", IsAxisZ},   {"x axis", IsAxisX}};

Rgb At(const QImage& picture, int x, int y)
{
    const QColor c = picture.pixelColor(x, y);
    return {c.red(), c.green(), c.blue()};
}

int Count(const QImage& picture, bool (*is)(Rgb))
{
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            n += is(At(picture, x, y));
    return n;
}

// Whether a pixel within `reach` of (x, y) has the colour.
bool Near(const QImage& picture, double x, double y, bool (*is)(Rgb), int reach = 2)
{
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            if (is(At(picture, int(std::lround(x)) + dx, int(std::lround(y)) + dy)))
                return true;
    return false;
}

constexpr int kSide = 512;

// Where the Front preset (eye at 30 units on the view's +z, 60 degrees high,
// the model drawn at 0.3) puts a point of the model (x, y, z): picture
// column and row.
std::pair<double, double> FrontPixel(double x, double y, double z)
{
    const double glX = 0.3 * y, glY = 0.3 * z, depth = 30 - 0.3 * x;
    const double f = 1 / std::tan(30 * 3.14159265358979 / 180);
    return {(glX / depth * f + 1) / 2 * kSide, (1 - glY / depth * f) / 2 * kSide};
}

class RenderAids : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
    }

    void SetUp() override
    {
        dir_ = ScratchDir("render-aids");
        fs::create_directories(dir_ + "/data");
        model_ = dir_ + "/square.mvm";
        // Version 1, every axis from -12.75 (stored 0) to 12.75 (stored 255):
        // the frame's box is a cube of 25.5 around the origin. In it a
        // square 20 wide and high in the model's y-z plane (it faces the
        // Front preset), its normals straight up; its skin is missing, so
        // it is drawn in its light shades.
        MvmBuilder b;
        b.Version(1).Skin("models/none/skin.wal");
        b.Frame("still", {0.1f, 0.1f, 0.1f}, {-12.75f, -12.75f, -12.75f},
                {{127, 27, 27, 5}, {127, 227, 27, 5}, {127, 27, 227, 5}, {127, 227, 227, 5}});
        // Both windings, so one of them faces the camera whatever is culled.
        b.Strip(0, {{0, 0.f, 0.f}, {1, 1.f, 0.f}, {2, 0.f, 1.f}, {3, 1.f, 1.f}});
        b.Strip(0, {{1, 1.f, 0.f}, {0, 0.f, 0.f}, {3, 1.f, 1.f}, {2, 0.f, 1.f}});
        b.End();
        b.WriteTo(model_);
        out_ = dir_ + "/out.png";
    }

    QImage Render(std::vector<std::string> choices)
    {
        std::vector<std::string> args = {QOR_MESHSCOPE_PATH, "--render", out_, "--data", dir_ + "/data"};
        args.insert(args.end(), choices.begin(), choices.end());
        args.push_back(model_);
        fs::remove(out_);
        const ProcessResult r = RunProgram(args, {"DISPLAY", "WAYLAND_DISPLAY"}, dir_);
        EXPECT_EQ(r.status, 0) << r.err;
        QImage picture(QString::fromStdString(out_));
        EXPECT_EQ(picture.size(), QSize(kSide, kSide));
        return picture;
    }

    std::string dir_, model_, out_;
};

TEST_F(RenderAids, NoAidPixelWhileNoneIsAsked)
{
    for (const char* view : {"front", "3d"}) {
        const QImage plain = Render({"--view", view});
        for (const AidColour& aid : kAidColours)
            EXPECT_EQ(Count(plain, aid.is), 0) << view << ": " << aid.name;
    }
}

TEST_F(RenderAids, TheBoxEdgesStandWhereTheFrameScaleAndTranslatePutThem)
{
    const QImage picture = Render({"--view", "front", "--show", "box"});
    constexpr double e = 12.75;
    // The right edges of the front face (model x = +e, nearer the eye) and
    // of the back face, half way up; between them and beyond, background.
    const auto [frontRight, middleRow] = FrontPixel(e, e, 0);
    const auto [backRight, unused] = FrontPixel(-e, e, 0);
    (void)unused;
    EXPECT_NEAR(middleRow, kSide / 2, 1e-9);
    EXPECT_TRUE(Near(picture, frontRight, middleRow, IsBox)) << frontRight << " " << At(picture, int(frontRight), 256);
    EXPECT_TRUE(Near(picture, backRight, middleRow, IsBox)) << backRight << " " << At(picture, int(backRight), 256);
    EXPECT_FALSE(Near(picture, (frontRight + backRight) / 2, middleRow, IsBox, 1));
    EXPECT_FALSE(Near(picture, frontRight + 12, middleRow, IsBox, 1));
    // The left edge of the front face, and its top edge in the middle.
    const auto [frontLeft, row] = FrontPixel(e, -e, 0);
    EXPECT_TRUE(Near(picture, frontLeft, row, IsBox)) << frontLeft;
    const auto [middle, top] = FrontPixel(e, 0, e);
    EXPECT_TRUE(Near(picture, middle, top, IsBox)) << top;
    // The square itself is not the box.
    EXPECT_FALSE(Near(picture, kSide / 2.0, kSide / 2.0, IsBox));
    // Nothing else of the aids.
    for (const AidColour& aid : kAidColours)
        if (aid.is != IsBox) {
            EXPECT_EQ(Count(picture, aid.is), 0) << aid.name;
        }
}

TEST_F(RenderAids, TheAxesRunFromTheOriginOverTheModel)
{
    const QImage picture = Render({"--view", "front", "--show", "axes"});
    // Half the model's largest side (20): 10 units along model y (to the
    // right) in green and along model z (up) in blue, over the square.
    const auto [cx, cy] = FrontPixel(0, 0, 0);
    const auto [yTip, yRow] = FrontPixel(0, 10, 0);
    const auto [zColumn, zTip] = FrontPixel(0, 0, 10);
    for (double t : {0.3, 0.6, 0.9}) {
        EXPECT_TRUE(Near(picture, cx + (yTip - cx) * t, yRow, IsAxisY, 1)) << t;
        EXPECT_TRUE(Near(picture, zColumn, cy + (zTip - cy) * t, IsAxisZ, 1)) << t;
    }
    // Model x points at the eye: its line and its label stay in the middle.
    int red = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (IsAxisX(At(picture, x, y))) {
                ++red;
                EXPECT_LE(std::hypot(x - cx, y - cy), 12) << x << ", " << y;
            }
    EXPECT_GT(red, 0);
    // Not down, not to the left.
    EXPECT_FALSE(Near(picture, cx - (yTip - cx) * 0.6, yRow, IsAxisY, 1));
    EXPECT_FALSE(Near(picture, zColumn, cy - (zTip - cy) * 0.6, IsAxisZ, 1));
}

TEST_F(RenderAids, EachAidShowsInItsColourAlone)
{
    struct Case {
        const char* show;
        const char* view;
        bool (*is)(Rgb);
        int atLeast;
    };
    const Case cases[] = {
        {"wireframe", "front", IsWire, 200},  // the square's outline and diagonal
        {"normals", "front", IsNormal, 4},    // short lines up from the corners
        {"grid", "3d", IsGrid, 300},          // under the square
        {"box", "3d", IsBox, 300},
        {"axes", "3d", IsAxisZ, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.show);
        const QImage picture = Render({"--view", c.view, "--show", c.show});
        EXPECT_GE(Count(picture, c.is), c.atLeast);
    }
    // All of them together: each still there.
    const QImage all = Render({"--view", "3d", "--show", "wireframe,normals,box,axes,grid"});
    for (const Case& c : cases)
        EXPECT_GT(Count(all, c.is), 0) << c.show;
}

} // namespace
