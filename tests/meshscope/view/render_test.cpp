// meshscope --render as a user runs it from a shell without a display: the
// picture shows the model in its skin colours over the view's background,
// the frame, view, sky and size chosen; every failure leaves no file behind
// and says why on standard error.
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/support/mvmbuilder.h"
#include "tests/support/testsupport.h"
#include "tests/support/tgawriter.h"
#include "meshscope/shell/settings.h"

namespace {

namespace fs = std::filesystem;

struct Rgb {
    int r, g, b;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

bool IsBackground(Rgb c) { return c.r >= 127 && c.r <= 128 && c.g == c.r && c.b == c.r; }
bool IsRed(Rgb c) { return c.r > 150 && c.g < 40 && c.b < 40; }
bool IsGreen(Rgb c) { return c.g > 150 && c.r < 40 && c.b < 40; }
bool IsWhitish(Rgb c) { return c.r > 150 && c.g > 150 && c.b > 150 && !IsBackground(c); }

// One triangle standing in the model's y-z plane (it faces the Front preset),
// 30 units wide and high, its middle at model y = `middle`, z = 0.
void AddTriangle(std::vector<MvmVertex>& vertices, int middle)
{
    const uint32_t left = static_cast<uint32_t>(middle + 500 - 15);
    vertices.push_back({0, left, 490, 0});
    vertices.push_back({0, left + 30, 490, 0});
    vertices.push_back({0, left + 15, 520, 0});
}

// Two triangles: the first drawn with skin 0 (red), the second with skin 1
// (green). Frame "apart" has the first on the left and the second on the
// right, frame "swapped" the other way round.
MvmBuilder TwoTriangles()
{
    MvmBuilder b;
    b.Version(2).Skin("models/t/red.wal").Skin("models/t/green.wal");
    for (const auto& [name, first, second] : {std::tuple{"apart", -30, 30}, std::tuple{"swapped", 30, -30}}) {
        std::vector<MvmVertex> vertices;
        AddTriangle(vertices, first);
        AddTriangle(vertices, second);
        // Stored value v stands for v - 500 (model y) or v - 500 (model z).
        b.Frame(name, {1, 1, 1}, {0, -500, -500}, vertices);
    }
    // Both windings, so that one of them faces the camera whatever is culled.
    for (int slot : {0, 1}) {
        const int32_t v = slot * 3;
        b.Strip(slot, {{v, 0.f, 0.f}, {v + 1, 1.f, 0.f}, {v + 2, 0.5f, 1.f}});
        b.Strip(slot, {{v, 0.f, 0.f}, {v + 2, 0.5f, 1.f}, {v + 1, 1.f, 0.f}});
    }
    b.End();
    return b;
}

class RenderCommand : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Nothing here may need a display server.
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
    }

    void SetUp() override
    {
        dir_ = ScratchDir("render");
        data_ = dir_ + "/data";
        fs::create_directories(data_ + "/models/t");
        fs::create_directories(data_ + "/env/32bit");
        WriteBytes(data_ + "/models/t/red.tga", MakeTga(TrueColorTga(8, 8, 24, false, [](int, int) { return 0xFFFF0000u; })));
        WriteBytes(data_ + "/models/t/green.tga",
                   MakeTga(TrueColorTga(8, 8, 24, false, [](int, int) { return 0xFF00FF00u; })));
        for (const char* side : {"lf", "ft", "rt", "bk", "up", "dn"})
            WriteBytes(data_ + "/env/32bit/blue" + side + ".tga",
                       MakeTga(TrueColorTga(4, 4, 24, false, [](int, int) { return 0xFF0000FFu; })));
        model_ = dir_ + "/two.mvm";
        TwoTriangles().WriteTo(model_);
        out_ = dir_ + "/out.png";
        fs::remove_all(fs::path(SettingsFilePath()).parent_path());
    }

    ProcessResult Meshscope(std::vector<std::string> args)
    {
        args.insert(args.begin(), QOR_MESHSCOPE_PATH);
        return RunProgram(args, {"DISPLAY", "WAYLAND_DISPLAY"}, dir_);
    }

    // Renders with the data directory and returns the picture.
    QImage Render(std::vector<std::string> choices)
    {
        std::vector<std::string> args = {"--render", out_, "--data", data_};
        args.insert(args.end(), choices.begin(), choices.end());
        args.push_back(model_);
        fs::remove(out_);
        const ProcessResult r = Meshscope(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        QImage picture(QString::fromStdString(out_));
        EXPECT_FALSE(picture.isNull());
        return picture;
    }

    // x and y as fractions of the picture's width and height, from the top left.
    static Rgb At(const QImage& picture, double x, double y)
    {
        const QColor c = picture.pixelColor(static_cast<int>(x * picture.width()), static_cast<int>(y * picture.height()));
        return {c.red(), c.green(), c.blue()};
    }

    std::vector<std::string> FilesIn(const std::string& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir_, data_, model_, out_;
};

TEST_F(RenderCommand, DrawsTheModelInItsSkinColoursOverTheBackground)
{
    const QImage picture = Render({"--view", "front"});
    ASSERT_EQ(picture.size(), QSize(512, 512));
    EXPECT_TRUE(picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_RGB888)
        << "an RGB picture, no alpha: " << picture.format();
    EXPECT_TRUE(IsBackground(At(picture, 0.02, 0.02))) << At(picture, 0.02, 0.02);
    EXPECT_TRUE(IsBackground(At(picture, 0.5, 0.5))) << At(picture, 0.5, 0.5);
    EXPECT_TRUE(IsRed(At(picture, 0.24, 0.5))) << At(picture, 0.24, 0.5);
    EXPECT_TRUE(IsGreen(At(picture, 0.76, 0.5))) << At(picture, 0.76, 0.5);
    // The triangles' tips point up: above them is background, below their base too.
    EXPECT_TRUE(IsBackground(At(picture, 0.24, 0.3))) << At(picture, 0.24, 0.3);
    EXPECT_TRUE(IsBackground(At(picture, 0.24, 0.7))) << At(picture, 0.24, 0.7);
}

TEST_F(RenderCommand, FrameViewSkyAndSizeChoicesShow)
{
    struct Case {
        const char* what;
        std::vector<std::string> choices;
        QSize size;
        std::function<bool(Rgb)> left, right, corner;
    };
    const Case cases[] = {
        {"frame 1 by number swaps the sides", {"--view", "front", "--frame", "1"}, {512, 512}, IsGreen, IsRed, IsBackground},
        {"frame by name", {"--view", "front", "--frame", "swapped"}, {512, 512}, IsGreen, IsRed, IsBackground},
        {"frame 0 by name", {"--view", "front", "--frame", "apart"}, {512, 512}, IsRed, IsGreen, IsBackground},
        {"from the side the triangles are edge-on", {"--view", "side"}, {512, 512}, IsBackground, IsBackground,
         IsBackground},
        {"the weapon view, small", {"--view", "weapon", "--size", "64"}, {64, 64}, nullptr, nullptr, nullptr},
        {"a sky fills the background", {"--view", "front", "--sky", "blue"}, {512, 512}, IsRed, IsGreen,
         [](Rgb c) { return c.b > 200 && c.r < 30 && c.g < 30; }},
        {"sky none is no sky", {"--view", "front", "--sky", "none"}, {512, 512}, IsRed, IsGreen, IsBackground},
        {"a size of its own", {"--view", "front", "--size", "300x200"}, {300, 200}, nullptr, nullptr, IsBackground},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage picture = Render(c.choices);
        ASSERT_EQ(picture.size(), c.size);
        if (c.left) {
            EXPECT_TRUE(c.left(At(picture, 0.24, 0.5))) << At(picture, 0.24, 0.5);
        }
        if (c.right) {
            EXPECT_TRUE(c.right(At(picture, 0.76, 0.5))) << At(picture, 0.76, 0.5);
        }
        if (c.corner) {
            EXPECT_TRUE(c.corner(At(picture, 0.02, 0.02))) << At(picture, 0.02, 0.02);
        }
    }

    // The default view is the 3D preset: neither the front nor the side picture.
    const QImage threeD = Render({});
    EXPECT_NE(threeD, Render({"--view", "front"}));
    EXPECT_NE(threeD, Render({"--view", "side"}));
    EXPECT_EQ(threeD, Render({"--view", "3d"}));
}

TEST_F(RenderCommand, SkinsComeFromTheDataDirectoryOfTheSettingsOrOfTheCommandLine)
{
    // No --data: the settings file's data directory.
    fs::create_directories(fs::path(SettingsFilePath()).parent_path());
    const std::string settings = "[Misc]\nQorPath=" + data_ + "\n";
    WriteBytes(SettingsFilePath(), std::vector<uint8_t>(settings.begin(), settings.end()));
    ProcessResult r = Meshscope({"--render", out_, "--view", "front", model_});
    ASSERT_EQ(r.status, 0) << r.err;
    QImage picture(QString::fromStdString(out_));
    EXPECT_TRUE(IsRed(At(picture, 0.24, 0.5))) << At(picture, 0.24, 0.5);

    // --data wins over the settings file: there the skins are missing, and the
    // model is drawn untextured; the settings file is not changed.
    const std::string empty = ScratchDir("render-empty");
    r = Meshscope({"--render", out_, "--view", "front", "--data", empty, model_});
    ASSERT_EQ(r.status, 0) << r.err;
    picture = QImage(QString::fromStdString(out_));
    EXPECT_TRUE(IsWhitish(At(picture, 0.24, 0.5))) << At(picture, 0.24, 0.5);
    const auto kept = ReadBytes(SettingsFilePath());
    EXPECT_EQ(std::string(kept.begin(), kept.end()), settings);
}

TEST_F(RenderCommand, VerboseSendsTheLogLinesToStandardError)
{
    ProcessResult r = Meshscope({"--render", out_, "--data", data_, "--verbose", model_});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("Loading: " + model_ + "\n-==Warning version 2 model==-\nmagic: MVM2\n", 0), 0u) << r.err;
    // The skin lookups log as on open: no WAL, then the TGA beside it.
    EXPECT_NE(r.err.find("using existing file \"" + data_ + "/models/t/red.tga\"\n"), std::string::npos) << r.err;
}

TEST_F(RenderCommand, FailuresSayWhyAndLeaveNoFileBehind)
{
    const std::string cut = dir_ + "/cut.mvm";
    auto bytes = TwoTriangles().Bytes();
    bytes.resize(100);
    WriteBytes(cut, bytes);
    const std::string v3 = dir_ + "/v3.mvm";
    MvmBuilder::OneTriangle().Patch([](TModelHeader& h) { h.version = 3; }).WriteTo(v3);
    fs::create_directories(dir_ + "/folder.mvm");

    const struct {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string err;
        std::string output;  // the file that must not appear
    } cases[] = {
        {"missing model", {"--render", out_, "nothing.mvm"}, 1, "meshscope: nothing.mvm: File not found\n", out_},
        {"a folder for a model", {"--render", out_, "folder.mvm"}, 1, "meshscope: folder.mvm: is a folder, not a model file\n", out_},
        {"a cut model", {"--render", out_, cut}, 1, "meshscope: " + cut + ": Read beyond end of file\n", out_},
        {"a rejected version", {"--render", out_, v3}, 1, "meshscope: " + v3 + ": Wrong model version: 3\n", out_},
        {"frame out of range", {"--render", out_, "--frame", "2", model_}, 1,
         "meshscope: " + model_ + ": frame 2 is out of range (the model has 2 frames, 0 to 1)\n", out_},
        {"unknown frame name", {"--render", out_, "--frame", "walk", model_}, 1,
         "meshscope: " + model_ + ": the model has no frame named \"walk\"\n", out_},
        {"output folder missing", {"--render", dir_ + "/no/such/out.png", model_}, 1,
         "meshscope: " + dir_ + "/no/such/out.png: File not found\n", dir_ + "/no"},
        {"usage error", {"--render", out_, "--size", "4", model_}, 2,
         "meshscope: option '--size' takes WxH or N with sides from 16 to 8192, not '4' (see 'meshscope --help')\n",
         out_},
    };
    const std::vector<std::string> before = FilesIn(dir_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProcessResult r = Meshscope(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(c.output));
        EXPECT_EQ(FilesIn(dir_), before) << "a file was left behind";
    }

    // An output that cannot be written (marked read-only, which holds for
    // root too) keeps what was there.
    const std::string readOnly = ScratchDir("render-readonly");
    WriteBytes(readOnly + "/out.png", {1, 2, 3});
    fs::permissions(readOnly + "/out.png", fs::perms::owner_read);
    const ProcessResult r = Meshscope({"--render", readOnly + "/out.png", model_});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "meshscope: " + readOnly + "/out.png: File access denied\n");
    EXPECT_EQ(ReadBytes(readOnly + "/out.png"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(FilesIn(readOnly), std::vector<std::string>{"out.png"});
}

TEST_F(RenderCommand, HelpVersionAndUsageErrorsNeedNoDisplay)
{
    ProcessResult r = Meshscope({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: meshscope", 0), 0u);
    EXPECT_EQ(r.err, "");
    r = Meshscope({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("meshscope ", 0), 0u);
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1);

    // Window forms with a bad option or data directory end before any window.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--bogus"}, "meshscope: unknown option '--bogus' (see 'meshscope --help')\n"},
        {{"--data"}, "meshscope: option '--data' needs a value (DIR) (see 'meshscope --help')\n"},
        {{"--data", "/nonexistent", "a.mvm"},
         "meshscope: option '--data': '/nonexistent' is not a folder (see 'meshscope --help')\n"},
        {{"--data", model_}, "meshscope: option '--data': '" + model_ + "' is not a folder (see 'meshscope --help')\n"},
    };
    for (const auto& c : cases) {
        r = Meshscope(c.args);
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

} // namespace
