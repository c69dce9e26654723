// The inspection aids: where each lies (the frame's box from its scale and
// translate, the grid's spacing and place), and what the drawing asks of
// GL, against the recording stand-in: nothing at all while they are off,
// each aid's lines where it belongs, and the state left as the scene needs.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "meshscope/model/viewerstate.h"
#include "meshscope/view/aids.h"
#include "meshscope/view/scene.h"
#include "mvm/models.h"
#include "tests/support/glrecorder.h"
#include "tests/support/mvmbuilder.h"

namespace {

using Point = std::array<double, 3>;

TModel Load(const MvmBuilder& b)
{
    TModel model;
    LoadModelFromBytes(model, b.Bytes());
    return model;
}

void ExpectBox(const FrameBounds& box, Point min, Point max)
{
    ASSERT_FALSE(box.empty);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(box.min[k], min[size_t(k)], 1e-3) << "axis " << k;
        EXPECT_NEAR(box.max[k], max[size_t(k)], 1e-3) << "axis " << k;
    }
}

TEST(FrameBox, SpansTheStoredRangeOfItsVersionInDrawingAxes)
{
    struct Case {
        const char* name;
        int version;
        std::array<float, 3> scale, translate;  // model x, y, z
        Point min, max;                          // GL x, y, z = model y, z, x
    };
    const Case cases[] = {
        {"version 1: 0 to 255", 1, {1, 2, 0.5f}, {-10, 5, 0}, {5, 0, -10}, {515, 127.5, 245}},
        {"version 2: 2047, 1023, 2047", 2, {0.1f, 0.1f, 0.1f}, {0, 0, 0}, {0, 0, 0}, {102.3, 204.7, 204.7}},
        {"a negative scale turns the box round", 1, {-1, 1, 1}, {0, 0, 0}, {0, 0, -255}, {255, 255, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MvmBuilder b;
        b.Version(c.version).Frame("f", c.scale, c.translate, {{0, 0, 0, 0}}).End();
        const TModel model = Load(b);
        ExpectBox(FrameBoxOf(model, 0), c.min, c.max);
        EXPECT_TRUE(FrameBoxOf(model, 1).empty);
        EXPECT_TRUE(FrameBoxOf(model, -1).empty);
    }
    EXPECT_TRUE(FrameBoxOf(TModel{}, 0).empty);
}

TEST(FloorGrid, SpacingIsOneTwoOrFiveTimesAPowerOfTen)
{
    const std::pair<float, float> cases[] = {{10, 1},  {11, 2},     {20, 2},    {25, 5},   {50, 5},
                                             {51, 10}, {0.3f, 0.05f}, {1000, 100}, {0, 1},   {-4, 1},
                                             {std::numeric_limits<float>::quiet_NaN(), 1}};
    for (const auto& [size, spacing] : cases)
        EXPECT_NEAR(GridSpacing(size), spacing, spacing * 1e-5) << "size " << size;
}

TEST(FloorGrid, LiesUnderTheLowestPointOnLinesThroughTheOrigin)
{
    FrameBounds bounds;
    bounds.empty = false;
    // 20 wide in x (GL), 20 high, 4 deep: spacing 2; the grid reaches 15
    // from the middle (7, 4) and ends on multiples of 2.
    const float min[3] = {-3, -7, 2}, max[3] = {17, 13, 6};
    std::copy(min, min + 3, bounds.min);
    std::copy(max, max + 3, bounds.max);
    const FloorGrid grid = FloorGridUnder(bounds);
    ASSERT_FALSE(grid.empty);
    EXPECT_FLOAT_EQ(grid.spacing, 2);
    EXPECT_FLOAT_EQ(grid.y, -7);
    EXPECT_FLOAT_EQ(grid.min[0], -8);
    EXPECT_FLOAT_EQ(grid.max[0], 22);
    EXPECT_FLOAT_EQ(grid.min[1], -12);
    EXPECT_FLOAT_EQ(grid.max[1], 20);
    EXPECT_TRUE(FloorGridUnder(FrameBounds{}).empty);
}

// One frame of four vertices in two strips that share two of them, every
// normal straight up (table entry 5: model +z, GL +y). Frame 0 spans 20
// units in model y and 10 in model z.
MvmBuilder TwoStrips()
{
    MvmBuilder b;
    b.Version(2).Skin("models/a/skin.wal");
    b.Frame("f0", {1, 1, 1}, {0, 0, 0}, {{0, 0, 0, 5}, {0, 20, 0, 5}, {0, 0, 10, 5}, {0, 20, 10, 5}});
    b.Strip(0, {{0, 0.f, 0.f}, {1, 1.f, 0.f}, {2, 0.f, 1.f}});
    b.Strip(0, {{2, 0.f, 1.f}, {1, 1.f, 0.f}, {3, 1.f, 1.f}});
    b.End();
    return b;
}

class DrawAids : public ::testing::Test {
protected:
    void SetUp() override
    {
        model_ = Load(TwoStrips());
        ClearGlCalls();
    }
    FrameBounds Draw(const InspectionAids& aids, std::array<float, 3> eye = {0, 0, -1000})
    {
        return DrawInspectionAids(aids, model_, 0, -1, 0, AidCamera{{0, 0, 1}, eye});
    }
    // The positions sent from the first call named `from` on, up to the
    // next call of another kind than vertices (immediate or array ones).
    static std::vector<Point> VerticesAfter(const std::string& from, double firstArg)
    {
        std::vector<Point> out;
        const auto& calls = GlCalls();
        size_t i = 0;
        while (i < calls.size() && !(calls[i].name == from && calls[i].args[0] == firstArg))
            ++i;
        for (++i; i < calls.size(); ++i) {
            if (calls[i].name == "glVertex3f")
                out.push_back({calls[i].args[0], calls[i].args[1], calls[i].args[2]});
            else if (calls[i].name == "arrayElement")
                out.push_back({calls[i].args[8], calls[i].args[9], calls[i].args[10]});
            else if (calls[i].name != "glColor3f")
                break;
        }
        return out;
    }
    TModel model_;
};

TEST_F(DrawAids, AllOffAskNothingOfGl)
{
    EXPECT_TRUE(Draw(InspectionAids{}).empty);
    EXPECT_TRUE(GlCalls().empty());
}

TEST_F(DrawAids, WireframeDrawsEachEdgeOfTheDrawnTrianglesOnce)
{
    // Both triangles turn their clockwise side to -z, which the scene's
    // culling draws; from +z they are culled, and so are their edges.
    Draw({.wireframe = true}, {0, 0, -1000});
    const std::vector<Point> ends = VerticesAfter("glDrawElements", GL_LINES);
    ASSERT_EQ(ends.size(), 10u);
    std::set<std::set<Point>> edges;
    for (size_t i = 0; i < ends.size(); i += 2)
        edges.insert({ends[i], ends[i + 1]});
    // The square's four sides and the diagonal the two triangles share, in
    // GL axes (model y, z, x).
    const std::set<std::set<Point>> expected = {{{0, 0, 0}, {20, 0, 0}}, {{20, 0, 0}, {20, 10, 0}},
                                                {{20, 10, 0}, {0, 10, 0}}, {{0, 10, 0}, {0, 0, 0}},
                                                {{20, 0, 0}, {0, 10, 0}}};
    EXPECT_EQ(edges, expected);
    EXPECT_TRUE(GlCallsNamed("glPolygonMode").empty());

    ClearGlCalls();
    Draw({.wireframe = true}, {0, 0, 1000});
    EXPECT_TRUE(VerticesAfter("glDrawElements", GL_LINES).empty());
}

TEST_F(DrawAids, NormalsAreOneLineForEachVertexFacingTheEye)
{
    Draw({.normals = true}, {5, 1000, 0});
    const std::vector<Point> ends = VerticesAfter("glDrawElements", GL_LINES);
    // Four vertices, two of them sent by both strips: four lines.
    ASSERT_EQ(ends.size(), 8u);
    const double length = 20 * 0.05;  // of frame 0's largest side
    std::set<Point> starts;
    for (size_t i = 0; i < ends.size(); i += 2) {
        starts.insert(ends[i]);
        EXPECT_EQ(ends[i + 1][0], ends[i][0]);
        EXPECT_NEAR(ends[i + 1][1], ends[i][1] + length, 1e-5);
        EXPECT_EQ(ends[i + 1][2], ends[i][2]);
    }
    EXPECT_EQ(starts, (std::set<Point>{{0, 0, 0}, {20, 0, 0}, {0, 10, 0}, {20, 10, 0}}));

    // Seen from below, every normal points away: none is drawn.
    ClearGlCalls();
    Draw({.normals = true}, {5, -1000, 0});
    EXPECT_TRUE(VerticesAfter("glDrawElements", GL_LINES).empty());
}

TEST_F(DrawAids, EdgesAndNormalsAreOneDrawEachLineInItsColour)
{
    Draw({.wireframe = true, .normals = true}, {0, 1000, -1000});
    const auto draws = GlCallsNamed("glDrawElements");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].args[1], 2 * (5 + 4));
    // A line takes the colour of its second end (flat shading): the edges
    // first, then the normals.
    std::vector<std::vector<double>> seconds;
    int n = 0;
    for (const auto& c : GlCalls())
        if (c.name == "arrayElement" && n++ % 2 == 1)
            seconds.push_back({c.args[5], c.args[6], c.args[7]});
    ASSERT_EQ(seconds.size(), 9u);
    for (size_t i = 0; i < seconds.size(); ++i) {
        const auto& want = i < 5 ? kWireframeColour : kNormalColour;
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(seconds[i][k], want[k], 1e-6) << "line " << i;
    }
    const auto shades = GlCallsNamed("glShadeModel");
    ASSERT_EQ(shades.size(), 2u);
    EXPECT_EQ(shades[0].args[0], GL_FLAT);
    EXPECT_EQ(shades[1].args[0], GL_SMOOTH);
}

TEST_F(DrawAids, BoxIsTwelveEdgesBetweenItsCorners)
{
    const FrameBounds drawn = Draw({.box = true});
    const FrameBounds box = FrameBoxOf(model_, 0);
    const std::vector<Point> ends = VerticesAfter("glBegin", GL_LINES);
    ASSERT_EQ(ends.size(), 24u);
    std::set<Point> corners;
    for (size_t i = 0; i < ends.size(); i += 2) {
        int differ = 0;
        for (int k = 0; k < 3; ++k)
            differ += ends[i][size_t(k)] != ends[i + 1][size_t(k)];
        EXPECT_EQ(differ, 1) << "edge " << i / 2 << " runs along one axis";
        corners.insert(ends[i]);
        corners.insert(ends[i + 1]);
    }
    EXPECT_EQ(corners.size(), 8u);
    for (const Point& p : corners)
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(p[size_t(k)] == box.min[k] || std::abs(p[size_t(k)] - box.max[k]) < 1e-3);
    ExpectBox(drawn, {box.min[0], box.min[1], box.min[2]}, {box.max[0], box.max[1], box.max[2]});
}

TEST_F(DrawAids, AxesRunFromTheOriginInTheirColoursOverEverything)
{
    Draw({.axes = true});
    // Drawn without the depth test, which comes back on afterwards.
    const auto& calls = GlCalls();
    auto at = [&](const std::string& name, double arg) {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].name == name && calls[i].args[0] == arg)
                return int(i);
        return -1;
    };
    const int off = at("glDisable", GL_DEPTH_TEST), on = at("glEnable", GL_DEPTH_TEST), begin = at("glBegin", GL_LINES);
    ASSERT_GE(off, 0);
    EXPECT_LT(off, begin);
    EXPECT_GT(on, begin);

    const double length = 20 * 0.5;
    // Model x, y, z are GL z, x, y.
    const Point tips[3] = {{0, 0, length}, {length, 0, 0}, {0, length, 0}};
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        int colour = -1;
        for (int i = 0, seen = 0; i < int(calls.size()); ++i)
            if (calls[size_t(i)].name == "glColor3f" && seen++ == axis)
                colour = i;
        ASSERT_GE(colour, 0);
        const auto& rgb = calls[size_t(colour)].args;
        EXPECT_NEAR(rgb[size_t(axis)], kAxisColours[size_t(axis)][size_t(axis)], 1e-6);
        const auto& from = calls[size_t(colour) + 1].args;
        const auto& to = calls[size_t(colour) + 2].args;
        EXPECT_EQ(from, (std::vector<double>{0, 0, 0}));
        EXPECT_EQ(to, (std::vector<double>{tips[axis][0], tips[axis][1], tips[axis][2]}));
    }
}

TEST_F(DrawAids, GridLiesAtTheLowestPointOfFrameZero)
{
    const FrameBounds drawn = Draw({.grid = true});
    const std::vector<Point> ends = VerticesAfter("glBegin", GL_LINES);
    ASSERT_FALSE(ends.empty());
    for (const Point& p : ends)
        EXPECT_EQ(p[1], 0);  // model z 0 is frame 0's lowest point
    EXPECT_EQ(drawn.min[1], 0);
    EXPECT_EQ(drawn.max[1], 0);
}

TEST_F(DrawAids, LeaveTheStateThePaintNeeds)
{
    Draw({true, true, true, true, true});
    // What the aids turn off, each comes back on; and white, thin lines,
    // depth written, smooth shading.
    for (const double cap : {GL_TEXTURE_2D, GL_BLEND, GL_ALPHA_TEST, GL_DEPTH_TEST}) {
        std::string last;
        for (const auto& c : GlCalls())
            if ((c.name == "glEnable" || c.name == "glDisable") && c.args[0] == cap)
                last = c.name;
        EXPECT_EQ(last, "glEnable") << cap;
    }
    EXPECT_EQ(GlCallsNamed("glColor4ub").back().args, (std::vector<double>{255, 255, 255, 255}));
    EXPECT_EQ(GlCallsNamed("glLineWidth").back().args[0], 1);
    EXPECT_EQ(GlCallsNamed("glDepthMask").back().args[0], GL_TRUE);
    EXPECT_EQ(GlCallsNamed("glShadeModel").back().args[0], GL_SMOOTH);
    // Nothing after the colour but those caps coming back.
    bool afterColour = false;
    for (const auto& c : GlCalls()) {
        if (c.name == "glColor4ub") {
            afterColour = true;
        } else if (afterColour) {
            EXPECT_EQ(c.name, "glEnable");
        }
    }
}

// The scene paints the aids after the model only while one is shown.
class PaintedAids : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreeModel(Model);
        LoadModelFromBytes(Model, TwoStrips().Bytes());
        Angle1 = Angle2 = ViewHeight = 0;
        Zoom = 30;
        CurrentFrame = 0;
        ViewCentre = {};
        ClearGlCalls();
    }
    void TearDown() override
    {
        ShownAids = {};
        FreeModel(Model);
    }
};

TEST_F(PaintedAids, NoneWhileAllAreOff)
{
    ShownAids = {};
    PaintScene();
    for (const auto& c : GlCalls()) {
        EXPECT_NE(c.name, "glPolygonOffset");
        EXPECT_NE(c.name, "glLineWidth");
        if (c.name == "glEnable") {
            EXPECT_NE(c.args[0], GL_POLYGON_OFFSET_FILL);
        }
        if (c.name == "glBegin" || c.name == "glDrawArrays" || c.name == "glDrawElements") {
            EXPECT_EQ(c.args[0], GL_TRIANGLES) << c.name;
        }
    }
}

TEST_F(PaintedAids, TheWireframeLiesOnTheFacesSeenFromTheCamera)
{
    // From the front (+z) the strips' clockwise side is away: nothing to
    // draw; from behind, the five edges, the faces drawn offset behind them.
    ShownAids.wireframe = true;
    PaintScene();
    EXPECT_TRUE(GlCallsNamed("glDrawElements").size() == 1u) << "the model only";
    ClearGlCalls();
    Angle1 = 180;
    PaintScene();
    const auto& calls = GlCalls();
    int offsetOn = -1, model = -1, offsetOff = -1, lines = -1;
    for (int i = 0; i < int(calls.size()); ++i) {
        const GlCall& c = calls[size_t(i)];
        if (c.name == "glEnable" && c.args[0] == GL_POLYGON_OFFSET_FILL)
            offsetOn = i;
        if (c.name == "glDrawElements" && c.args[0] == GL_TRIANGLES)
            model = i;
        if (c.name == "glDisable" && c.args[0] == GL_POLYGON_OFFSET_FILL)
            offsetOff = i;
        if (c.name == "glDrawElements" && c.args[0] == GL_LINES)
            lines = i;
    }
    EXPECT_TRUE(offsetOn >= 0 && offsetOn < model && model < offsetOff && offsetOff < lines)
        << offsetOn << " " << model << " " << offsetOff << " " << lines;
    EXPECT_EQ(GlCallsNamed("glDrawElements").back().args[1], 10);
}

TEST_F(PaintedAids, AfterTheModelAndBeforeTheFlush)
{
    ShownAids.box = true;
    PaintScene();
    const auto& calls = GlCalls();
    int model = -1, box = -1, flush = -1;
    for (int i = 0; i < int(calls.size()); ++i) {
        if (calls[size_t(i)].name == "glDrawElements" && model < 0)
            model = i;
        if (calls[size_t(i)].name == "glBegin" && calls[size_t(i)].args[0] == GL_LINES)
            box = i;
        if (calls[size_t(i)].name == "glFlush")
            flush = i;
    }
    ASSERT_GE(model, 0);
    EXPECT_GT(box, model);
    EXPECT_GT(flush, box);
}

} // namespace
