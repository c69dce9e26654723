// The scene painting against the recording GL stand-in: camera, frame wrap,
// status texts, the current skin's bind and the sky pass, for both ways of
// painting (the reference drawing and the fast one).
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "tests/support/glrecorder.h"
#include "tests/support/mvmbuilder.h"
#include "mvm/models.h"
#include "meshscope/model/viewerstate.h"
#include "meshscope/view/scene.h"
#include "meshscope/view/skybox.h"

namespace {

// The model positions a paint sent, from immediate-mode calls or from
// vertex arrays (one per vertex of each triangle).
std::vector<std::vector<double>> DrawnPositions()
{
    // Both ways of painting are read into one shape, so the tests below need no branch on the
    // method. An "arrayElement" entry carries the position in its arguments 8 to 10, behind the
    // other vertex data. The order is that of the calls, so entry 0 is the first vertex drawn.
    std::vector<std::vector<double>> out;
    for (const auto& c : GlCalls()) {
        if (c.name == "glVertex3f")
            out.push_back(c.args);
        else if (c.name == "arrayElement")
            out.push_back({c.args[8], c.args[9], c.args[10]});
    }
    return out;
}

// Each test runs once per paint method. The scene keeps its camera, frame, skin and model in
// globals, so SetUp puts every one that these tests change back to a known value before the test
// body starts.
class PaintSceneTest : public ::testing::TestWithParam<PaintMethod> {
protected:
    void SetUp() override
    {
        ScenePaintMethod = GetParam();
        ViewCentre = {};
        FreeModel(Model);
        Model.skinTextures.fill(0);
        Angle1 = Angle2 = ViewHeight = 0;
        Zoom = 30;
        CurrentFrame = 0;
        CurrentSkin = 0;
        SkyEnabled = false;
        // Cleared last, so that nothing the resets above record shows up in what a test reads.
        ClearGlCalls();
    }
    void TearDown() override
    {
        // The tests after this fixture in the same process see the same globals: the model goes,
        // the sky is off and the fast method is chosen again.
        FreeModel(Model);
        SkyEnabled = false;
        ScenePaintMethod = PaintMethod::Fast;
    }

    // Three frames of one triangle; frame i is shifted by 100 * i along the
    // model's x axis (GL z), so a vertex tells which frame was drawn.
    static void LoadThreeFrameModel()
    {
        // The stored vertices are the same in all frames and only the frame's offset differs: the
        // first vertex, stored as 0, 0, 0, lies at model x 0, 100 or 200 for frames 0, 1 and 2.
        MvmBuilder b;
        b.Version(2).Skin("models/test/a.wal").Skin("models/test/b.wal");
        for (int i = 0; i < 3; ++i)
            b.Frame(std::string(1, static_cast<char>('a' + i)), {1, 1, 1}, {100.0f * i, 0, 0}, {{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}});
        b.Strip(0, {{0, 0.f, 0.f}, {1, 1.f, 0.f}, {2, 0.f, 1.f}}).End();
        const auto bytes = b.Bytes();
        LoadModelFromBytes(Model, bytes);
        // A fatal check in a helper ends the helper only; the calling test goes on, with the
        // failure recorded.
        ASSERT_EQ(Model.numFrames, 3);
    }

    static std::vector<double> LastLookAt() { return GlCallsNamed("gluLookAt").back().args; }
};

// The expected eye is zoom times (sin a1 · |cos a2|, sin a2, cos a1 · |cos a2|). For 45, 45 and 30
// that gives 30 · 0.7071 · 0.7071 = 15 for x and z and 30 · 0.7071 = 21.2132 for y. The absolute
// value is why elevations 135 and 180 give the same eye as 45 and 0.
TEST_P(PaintSceneTest, TheEyeCirclesTheOriginAtTheZoomDistance)
{
    struct Case {
        const char* name;
        float angle1, angle2, zoom;
        double x, y, z;
    };
    const Case cases[] = {
        {"Front looks from +z", 0, 0, 30, 0, 0, 30},
        {"Side looks from +x", 90, 0, 30, 30, 0, 0},
        {"3D looks from above the diagonal", 45, 45, 30, 15, 21.2132, 15},
        {"elevation 135 is the same eye as 45", 45, 135, 30, 15, 21.2132, 15},
        {"elevation 180 is the same eye as 0", 0, 180, 30, 0, 0, 30},
        {"Weapon sits one unit away", 175, 4, 1, 0.0869434, 0.0697565, -0.993768},
        {"negative zoom looks from the opposite side", 0, 0, -30, 0, 0, -30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Angle1 = c.angle1;
        Angle2 = c.angle2;
        Zoom = c.zoom;
        // Without this the calls of the earlier cases would stay in the record and the count of
        // one gluLookAt would fail.
        ClearGlCalls();
        PaintScene();
        const auto looks = GlCallsNamed("gluLookAt");
        ASSERT_EQ(looks.size(), 1u);
        const auto& a = looks[0].args;
        EXPECT_NEAR(a[0], c.x, 1e-4);
        EXPECT_NEAR(a[1], c.y, 1e-4);
        EXPECT_NEAR(a[2], c.z, 1e-4);
        // The last six arguments are the point looked at, the origin, and the up direction, +y.
        // They stay the same for every angle and zoom.
        EXPECT_EQ(std::vector<double>(a.begin() + 3, a.end()), (std::vector<double>{0, 0, 0, 0, 1, 0}));
    }
}

TEST_P(PaintSceneTest, WithoutASkyTheGreyBackgroundIsClearedAndTheModelPlaced)
{
    LoadThreeFrameModel();
    ViewHeight = 2.5f;
    PaintScene();
    std::vector<std::string> names;
    for (const auto& c : GlCalls())
        names.push_back(c.name);
    // The order matters to GL. The matrix mode comes first because ResizeGL leaves the projection
    // matrix current, and the translation precedes the scale so that ViewHeight is counted in
    // unscaled units. Texturing is on before the first bind.
    const std::vector<std::string> head = {"glClear", "glMatrixMode", "glLoadIdentity", "gluLookAt",
                                           "glTranslatef", "glScalef", "glEnable", "glBindTexture"};
    // Stops here when the record is too short, as the range and the indexes below would run past
    // its end.
    ASSERT_GE(names.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + static_cast<long>(head.size())), head);
    EXPECT_EQ(names.back(), "glFlush");
    EXPECT_EQ(GlCalls()[0].args, (std::vector<double>{GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT}));
    EXPECT_EQ(GlCalls()[1].args, (std::vector<double>{GL_MODELVIEW}));
    EXPECT_EQ(GlCalls()[4].args, (std::vector<double>{0, 2.5, 0}));
    // The scale is a 32-bit 0.3 widened to double, which differs from the double 0.3 by about
    // 1e-8, hence the tolerance.
    EXPECT_NEAR(GlCalls()[5].args[0], 0.3, 1e-7);
    EXPECT_EQ(GlCalls()[6].args, (std::vector<double>{GL_TEXTURE_2D}));
    EXPECT_EQ(DrawnPositions().size(), 3u);
}

// The wrap is a reset and not a remainder: with three frames, 1000 becomes 0, although 1000 modulo
// 3 is 1. Only the upper end is checked by the paint, so -1 stays in CurrentFrame and in the
// status text.
TEST_P(PaintSceneTest, TheFrameWrapsToZeroOnlyPastTheLastFrame)
{
    LoadThreeFrameModel();
    struct Case {
        const char* name;
        int32_t before, after;
        const char* panel;
        size_t vertices;
    };
    const Case cases[] = {
        {"last frame stays", 2, 2, "Frame: 2", 3},
        {"one past the last wraps to 0", 3, 0, "Frame: 0", 3},
        {"far past wraps to 0", 1000, 0, "Frame: 0", 3},
        {"negative is left alone and draws nothing", -1, -1, "Frame: -1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentFrame = c.before;
        ClearGlCalls();
        const StatusTexts status = PaintScene();
        EXPECT_EQ(CurrentFrame, c.after);
        EXPECT_EQ(status.panels[0], c.panel);
        const auto vertices = DrawnPositions();
        ASSERT_EQ(vertices.size(), c.vertices);
        // The negative frame sends no vertices, so there is no first vertex to look at.
        if (!vertices.empty()) {
            EXPECT_FLOAT_EQ(vertices[0][2], 100.0f * c.after);  // model x is GL z
        }
    }
}

// A frame number left over from an earlier model must not survive without one: 7 becomes 0 in the
// global as well as in the text. The camera texts are filled in all the same.
TEST_P(PaintSceneTest, WithNoModelTheFrameIsZeroAndNothingIsBound)
{
    CurrentFrame = 7;
    const StatusTexts status = PaintScene();
    EXPECT_EQ(CurrentFrame, 0);
    EXPECT_EQ(status.panels, (std::array<std::string, 4>{"Frame: 0", "Zoom: 30", "Angle1: 0", "Angle2: 0"}));
    EXPECT_TRUE(GlCallsNamed("glBindTexture").empty());
    EXPECT_TRUE(DrawnPositions().empty());
    EXPECT_EQ(GlCallsNamed("glEnable").size(), 1u);  // texturing is on all the same
}

// Numbers appear without trailing zeros or a needless decimal point: 30.5 stays "30.5" and 359
// gets no ".0".
TEST_P(PaintSceneTest, StatusTextsUseTheGeneralNumberFormat)
{
    Zoom = 30.5f;
    Angle1 = 359;
    Angle2 = -1.5f;
    const StatusTexts status = PaintScene();
    EXPECT_EQ(status.panels, (std::array<std::string, 4>{"Frame: 0", "Zoom: 30.5", "Angle1: 359", "Angle2: -1.5"}));
}

TEST_P(PaintSceneTest, TheCurrentSkinIsBoundBeforeTheModelAndDrawsTheListsOfSlotZero)
{
    LoadThreeFrameModel();
    // Set after the load, so that these names are the ones in place during the paint. Each slot
    // gets its own name, 500 plus its index, so a bind tells which slot it came from.
    for (size_t i = 0; i < Model.skinTextures.size(); ++i)
        Model.skinTextures[i] = static_cast<uint32_t>(500 + i);
    // Slot 7 lies inside the table but has no texture, which tests that case apart from an index
    // outside the table.
    Model.skinTextures[7] = 0;
    struct Case {
        int32_t skin;
        double bound;  // before the lists
        double list;   // the model's list, which names slot 0
    };
    // The chosen skin replaces slot 0 while it holds a texture; skin 0, a
    // slot without a texture or one outside the table leave slot 0's own.
    const Case cases[] = {{0, 500, 500}, {1, 501, 501}, {32, 532, 532}, {7, 0, 500}, {33, 0, 500}, {-1, 0, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skin);
        CurrentSkin = c.skin;
        ClearGlCalls();
        PaintScene();
        const auto binds = GlCallsNamed("glBindTexture");
        // The first bind is the paint's own for the chosen skin, the second comes from the model's
        // list. For skin 7 they differ: 0 is bound first, then the list falls back to slot 0's own
        // 500.
        ASSERT_GE(binds.size(), 2u);
        EXPECT_EQ(binds[0].args, (std::vector<double>{GL_TEXTURE_2D, c.bound}));
        EXPECT_EQ(binds[1].args, (std::vector<double>{GL_TEXTURE_2D, c.list}));
    }
}

// The first translation is the view height, the second the negated centre. As the second follows
// the scale in the call order, GL applies it to the vertices first, so the centre is given in the
// model's own units, before the 0.3 scale.
TEST_P(PaintSceneTest, AFittedCentreMovesTheModelAfterItsScale)
{
    LoadThreeFrameModel();
    ViewCentre = {5, -2, 100};
    PaintScene();
    const auto translates = GlCallsNamed("glTranslatef");
    ASSERT_EQ(translates.size(), 2u);
    EXPECT_EQ(translates[1].args, (std::vector<double>{-5, 2, -100}));
    // TearDown leaves the centre alone, so it is put back here for tests outside this fixture.
    ViewCentre = {};
}

// A blend names the next frame and how far to go towards it. From frame 1 with t 0.25 towards
// frame 2, z is 100 + 0.25 · (200 - 100) = 125. The blend changes only what is drawn, so
// CurrentFrame stays 1.
TEST_P(PaintSceneTest, ABlendDrawsBetweenTheFrameAndTheNext)
{
    LoadThreeFrameModel();
    CurrentFrame = 1;
    PaintScene(FrameBlend{2, 0.25f});
    const auto vertices = DrawnPositions();
    ASSERT_EQ(vertices.size(), 3u);
    EXPECT_FLOAT_EQ(vertices[0][2], 125.0f);  // frame 1 at 100, frame 2 at 200
    EXPECT_EQ(CurrentFrame, 1);
    struct Case {
        const char* what;
        FrameBlend blend;
        float z;
    };
    // A next frame outside 0 to 2 is ignored and the current frame is drawn as it is. A t above 1
    // is held at 1, which gives 200 and not 800. Going back to frame 0 gives 100 + 0.5 · (0 - 100)
    // = 50.
    const Case cases[] = {
        {"no blend", FrameBlend{}, 100},
        {"t 0", FrameBlend{2, 0}, 100},
        {"t past 1 stops at the next frame", FrameBlend{2, 7}, 200},
        {"next frame out of range", FrameBlend{3, 0.5f}, 100},
        {"next frame negative", FrameBlend{-1, 0.5f}, 100},
        {"back to frame 0", FrameBlend{0, 0.5f}, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearGlCalls();
        PaintScene(c.blend);
        ASSERT_EQ(DrawnPositions().size(), 3u);
        EXPECT_FLOAT_EQ(DrawnPositions()[0][2], c.z);
    }
}

TEST_P(PaintSceneTest, TheSkyIsDrawnFirstFromOneUnitAwayAndOnlyTurns)
{
    SkyEnabled = true;
    // At angle 90 both eyes lie on the +x axis, so the first argument of each gluLookAt is simply
    // the distance from the origin.
    Angle1 = 90;
    Zoom = 50;
    ViewHeight = 4;
    PaintScene();
    const auto& calls = GlCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].name, "glClear");
    EXPECT_EQ(calls[0].args, (std::vector<double>{GL_DEPTH_BUFFER_BIT}));

    // Positions in the record, not arguments: the test compares them to prove which call came
    // before which.
    std::vector<size_t> depthClears, looks;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].name == "glClear") {
            EXPECT_EQ(calls[i].args, (std::vector<double>{GL_DEPTH_BUFFER_BIT})) << "the colour is never cleared";
            depthClears.push_back(i);
        }
        if (calls[i].name == "gluLookAt")
            looks.push_back(i);
    }
    ASSERT_EQ(depthClears.size(), 2u);
    ASSERT_EQ(looks.size(), 2u);
    // The sky is seen and drawn before the second depth clear and the model after it. Without that
    // clear the depth of the sky's faces, only some ten units away, would hide a model looked at
    // from 50.
    EXPECT_LT(looks[0], depthClears[1]);
    EXPECT_GT(looks[1], depthClears[1]);
    EXPECT_NEAR(calls[looks[0]].args[0], 1, 1e-6);   // sky eye: one unit along +x
    EXPECT_NEAR(calls[looks[1]].args[0], 50, 1e-4);  // model eye: at the zoom distance
    // The sky's own drawing (it culls the other faces) sits between the two depth clears.
    bool skyDrawn = false;
    // InitGL culls front faces, so a switch to GL_BACK inside this stretch of calls marks the
    // sky's drawing.
    for (size_t i = looks[0]; i < depthClears[1]; ++i)
        skyDrawn = skyDrawn || (calls[i].name == "glCullFace" && calls[i].args[0] == GL_BACK);
    EXPECT_TRUE(skyDrawn);
    // The last translation belongs to the model: the view height raises it.
    EXPECT_EQ(GlCallsNamed("glTranslatef").back().args, (std::vector<double>{0, 4, 0}));
}

INSTANTIATE_TEST_SUITE_P(BothMethods, PaintSceneTest, ::testing::Values(PaintMethod::Reference, PaintMethod::Fast),
                         [](const ::testing::TestParamInfo<PaintMethod>& info) {
                             // These names end up in the test names, where googletest accepts only
                             // letters, digits and underscores and wants each one different.
                             return info.param == PaintMethod::Reference ? std::string("Reference")
                                                                          : std::string("Fast");
                         });

// The centre is the middle of the bounding box: x from 100 to 140 gives 120, y from 50 to 90 gives
// 70, z from -3 to 7 gives 2. The angles are globals that FitPoints reads, so they are set first.
TEST(FitPoints, PutsTheMiddleOfThePointsAtTheCentreAndTheFarthestAtEightyPercent)
{
    // Points seen from the front (+z): screen right is +x, up is +y.
    Angle1 = 0;
    Angle2 = 0;
    const std::vector<float> points = {100, 50, 7, 140, 50, 7, 100, 90, 7, 140, 90, -3};
    FitCamera camera;
    ASSERT_TRUE(FitPoints(points, 1.0, camera));
    EXPECT_FLOAT_EQ(camera.centre[0], 120);
    EXPECT_FLOAT_EQ(camera.centre[1], 70);
    EXPECT_FLOAT_EQ(camera.centre[2], 2);
    // The nearest points (z 7, 5 in front of the middle, 1.5 after the
    // scale) lie 20 x 0.3 = 6 from it: 6 / ((zoom - 1.5) tan 30) = 0.8,
    // zoom 14.49, taken up to the next half unit for a short status text.
    EXPECT_EQ(camera.zoom, 14.5f);

    // A wide view: the height decides; a narrow one: the width (27.48).
    FitCamera narrow;
    // At aspect 0.5 the half width is half as large: 1.5 + 6 / (0.8 · tan 30 · 0.5) = 27.48, which
    // goes up to 27.5.
    ASSERT_TRUE(FitPoints(points, 0.5, narrow));
    EXPECT_EQ(narrow.zoom, 27.5f);
    // Close up, sixteenths: the same points ten times smaller (1.45).
    std::vector<float> small = points;
    // A tenth of the exact 14.49 is 1.449, which lies between 23/16 = 1.4375 and 24/16 = 1.5 and
    // is taken up to the latter.
    for (float& v : small)
        v /= 10;
    FitCamera near;
    ASSERT_TRUE(FitPoints(small, 1.0, near));
    EXPECT_EQ(near.zoom, 1.5f);

    struct Case {
        const char* what;
        std::vector<float> points;
        float angle2;
        bool fits;
        float zoom;
    };
    // A zoom of -1 means that the points must fit but no exact distance is expected; the result
    // still has to be finite and above zero. An empty list and a point at infinity are refused
    // through the return value.
    const Case cases[] = {
        {"no points", {}, 0, false, 0},
        {"one point: a unit in front of it", {5, 6, 7}, 0, true, 1},
        {"looking straight down", {0, 0, 0, 10, 0, 10}, 90, true, -1},
        {"a point at infinity", {0, 0, 0, std::numeric_limits<float>::infinity(), 0, 0}, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Angle2 = c.angle2;
        FitCamera fit;
        EXPECT_EQ(FitPoints(c.points, 1.0, fit), c.fits);
        if (c.fits && c.zoom > 0) {
            EXPECT_FLOAT_EQ(fit.zoom, c.zoom);
        }
        if (c.fits) {
            EXPECT_TRUE(std::isfinite(fit.zoom) && fit.zoom > 0);
        }
    }
    // There is no fixture here to reset the elevation for later tests.
    Angle2 = 0;
}

// The height is raised from 0 to 1 for both the aspect, 800 / 1 = 800, and the viewport, which
// avoids a division by zero. The vertical angle of 60 degrees is also where the tan 30 in the
// fitting sums comes from.
TEST(ViewProjection, AZeroHeightSurfaceCountsAsOnePixelHigh)
{
    ClearGlCalls();
    ResizeGL(800, 0);
    EXPECT_EQ(GlCallsNamed("gluPerspective")[0].args, (std::vector<double>{60, 800, 0.5, 3000}));
    EXPECT_EQ(GlCallsNamed("glViewport")[0].args, (std::vector<double>{0, 0, 800, 1}));
    ClearGlCalls();
    ResizeGL(640, 480);
    EXPECT_NEAR(GlCallsNamed("gluPerspective")[0].args[1], 640.0 / 480.0, 1e-12);
    EXPECT_EQ(GlCalls()[0].args, (std::vector<double>{GL_PROJECTION}));  // left current for the paint to switch
}

// Other code counts on this state: the sky switches culling to GL_BACK and back to GL_FRONT, and
// turns the alpha test, blending and depth test off and on again.
TEST(ViewProjection, TheFixedStateCullsFrontFacesAndDropsNearlyClearPixels)
{
    ClearGlCalls();
    InitGL(640, 480);
    EXPECT_EQ(GlCallsNamed("glClearColor")[0].args, (std::vector<double>{0.5, 0.5, 0.5, 1}));
    EXPECT_EQ(GlCallsNamed("glCullFace")[0].args, (std::vector<double>{GL_FRONT}));
    EXPECT_EQ(GlCallsNamed("glBlendFunc")[0].args, (std::vector<double>{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
    const auto alpha = GlCallsNamed("glAlphaFunc")[0].args;
    EXPECT_EQ(alpha[0], GL_GREATER);
    EXPECT_NEAR(alpha[1], 0.1, 1e-7);
    std::vector<double> enabled;
    for (const auto& c : GlCallsNamed("glEnable"))
        enabled.push_back(c.args[0]);
    // The list is compared whole and in order, so one more or one fewer enabled state fails.
    // Texturing is not among them, as each paint enables it.
    EXPECT_EQ(enabled, (std::vector<double>{GL_DEPTH_TEST, GL_CULL_FACE, GL_BLEND, GL_ALPHA_TEST}));
    EXPECT_EQ(GlCalls().back().name, "glEnable");
}

} // namespace
