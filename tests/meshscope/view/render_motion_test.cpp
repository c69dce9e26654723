// meshscope --render with the choices of smooth playback, fit and the skin
// list, run as a user runs it from a shell without a display: a fractional
// frame is drawn between its two frames, fit brings a model that lies far
// off-centre into the middle of the picture, and a chosen skin shows.
#include <QImage>
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/support/modelpixels.h"
#include "tests/support/mvmbuilder.h"
#include "tests/support/testsupport.h"
#include "tests/support/tgawriter.h"
#include "meshscope/shell/settings.h"

namespace {

namespace fs = std::filesystem;

// A box of `size` units whose middle is at `centre` (model axes) in frame i
// + `step` x i, frames "move1", "move2", ...
MvmBuilder MovingBox(int frames, std::array<float, 3> centre, std::array<float, 3> step, float size,
                     const std::vector<std::string>& skins = {})
{
    std::vector<BoxFrame> boxes;
    for (int f = 0; f < frames; ++f) {
        std::array<float, 3> at;
        for (size_t k = 0; k < 3; ++k)
            at[k] = centre[k] + step[k] * float(f);
        boxes.push_back({"move" + std::to_string(f + 1), at});
    }
    return BoxModel(boxes, size, skins);
}

class RenderMotion : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
    }

    void SetUp() override
    {
        dir_ = ScratchDir("render-motion");
        data_ = dir_ + "/data";
        fs::create_directories(data_ + "/models/m");
        out_ = dir_ + "/out.png";
        fs::remove_all(fs::path(SettingsFilePath()).parent_path());
    }

    ProcessResult Meshscope(std::vector<std::string> args)
    {
        args.insert(args.begin(), QOR_MESHSCOPE_PATH);
        return RunProgram(args, {"DISPLAY", "WAYLAND_DISPLAY"}, dir_);
    }

    QImage Render(const std::string& model, std::vector<std::string> choices)
    {
        std::vector<std::string> args = {"--render", out_, "--data", data_};
        args.insert(args.end(), choices.begin(), choices.end());
        args.push_back(model);
        fs::remove(out_);
        const ProcessResult r = Meshscope(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        QImage picture(QString::fromStdString(out_));
        EXPECT_FALSE(picture.isNull());
        return picture;
    }

    std::string dir_, data_, out_;
};

TEST_F(RenderMotion, AFractionalFrameLiesBetweenItsTwoFrames)
{
    // Frame 0 on the left of the front view, frame 1 on its right, frame 2
    // further right, out of sight.
    const std::string model = dir_ + "/move.mvm";
    MovingBox(3, {0, -40, 0}, {0, 80, 0}, 20).WriteTo(model);
    struct Point {
        const char* frame;
        double x;
    };
    std::vector<Point> points;
    for (const char* frame : {"0", "0.25", "0.5", "0.75", "1"}) {
        SCOPED_TRACE(frame);
        const Spread s = ModelPixels(Render(model, {"--view", "front", "--frame", frame}));
        ASSERT_GT(s.count, 100);
        points.push_back({frame, s.cx});
    }
    // In order from left to right, the halfway picture halfway between.
    for (size_t i = 1; i < 5; ++i)
        EXPECT_LT(points[i - 1].x, points[i].x) << points[i - 1].frame << " then " << points[i].frame;
    EXPECT_NEAR(points[2].x, (points[0].x + points[4].x) / 2, 3);
    // A whole number with a point is that frame.
    EXPECT_EQ(Render(model, {"--view", "front", "--frame", "1.0"}), Render(model, {"--view", "front", "--frame", "1"}));

    // No frame after the last one to go towards.
    fs::remove(out_);
    const ProcessResult r = Meshscope({"--render", out_, "--frame", "2.5", model});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "meshscope: " + model + ": frame 2.5 is out of range (the model has 3 frames, 0 to 2)\n");
    EXPECT_FALSE(fs::exists(out_));
}

TEST_F(RenderMotion, FitBringsAFarModelIntoTheMiddle)
{
    const std::string model = dir_ + "/far.mvm";
    MovingBox(1, {260, -310, 180}, {0, 0, 0}, 30).WriteTo(model);
    EXPECT_EQ(ModelPixels(Render(model, {})).count, 0) << "out of sight in the 3D view";

    struct Case {
        const char* size;
        int width, height;
    };
    for (const Case& c : {Case{"512", 512, 512}, Case{"640x360", 640, 360}, Case{"300x600", 300, 600}}) {
        SCOPED_TRACE(c.size);
        const QImage picture = Render(model, {"--view", "fit", "--size", c.size});
        ASSERT_EQ(picture.size(), QSize(c.width, c.height));
        const Spread s = ModelPixels(picture);
        ASSERT_GT(s.count, 0);
        EXPECT_NEAR(s.cx, c.width / 2.0, c.width * 0.05);
        EXPECT_NEAR(s.cy, c.height / 2.0, c.height * 0.05);
        const double filled = double(s.bottom - s.top + 1) / c.height;
        if (c.width >= c.height) {
            EXPECT_GT(filled, 0.65);
            EXPECT_LT(filled, 0.85);
        } else {
            EXPECT_LT(filled, 0.85);  // a narrow picture: the width decides
        }
    }
}

TEST_F(RenderMotion, AChosenSkinShowsWhereTheModelUsesSkinZero)
{
    WriteBytes(data_ + "/models/m/red.tga", MakeTga(TrueColorTga(4, 4, 24, false, [](int, int) { return 0xFFFF0000u; })));
    WriteBytes(data_ + "/models/m/green.tga", MakeTga(TrueColorTga(4, 4, 24, false, [](int, int) { return 0xFF00FF00u; })));
    const std::string model = dir_ + "/skins.mvm";
    MovingBox(1, {0, 0, 0}, {0, 0, 0}, 30, {"models/m/red.tga", "models/m/green.tga"}).WriteTo(model);
    auto centre = [](const QImage& p) { return p.pixelColor(p.width() / 2, p.height() / 2); };
    const QColor red = centre(Render(model, {}));
    EXPECT_TRUE(red.red() > 150 && red.green() < 60) << red.name().toStdString();
    const QColor green = centre(Render(model, {"--skin", "1"}));
    EXPECT_TRUE(green.green() > 150 && green.red() < 60) << green.name().toStdString();
    EXPECT_EQ(Render(model, {"--skin", "0"}), Render(model, {}));

    fs::remove(out_);
    const ProcessResult r = Meshscope({"--render", out_, "--data", data_, "--skin", "2", model});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "meshscope: " + model + ": the model has no skin 2 (it has 2 skins)\n");
    EXPECT_FALSE(fs::exists(out_));
}

} // namespace
