// Frames decoded into arrays: what they hold, the triangles made from the
// lists, interpolation between two frames and the cache of decoded frames.
#include <gtest/gtest.h>

#include "tests/support/mvmbuilder.h"
#include "mvm/framearrays.h"

namespace {

// Small models are built as bytes, loaded, and decoded one frame at a time into flat arrays with
// three floats to a position. DecodeFrameArrays fills the arrays, InterpolateFrameArrays blends
// two sets of them, and FrameArrayCache keeps decoded sets for reuse. Positions are expected in GL
// order, so a model point (x, y, z) is looked for as (y, z, x). The cache tests hold the reference
// from one Get across the next, which relies on the last two frames staying in place.
TModel Loaded(const MvmBuilder& b)
{
    TModel m;
    LoadModelFromBytes(m, b.Bytes());
    return m;
}

// Two frames of four vertices; frame 1 is frame 0 moved and stretched.
MvmBuilder TwoFrameModel()
{
    // Frame 1 scales by (2, 1, 0.5) and then moves by (4, -6, 8), so its vertices become (4, -6,
    // 8), (24, -6, 8), (4, 14, 8) and (4, -6, 23). The two lists use different skin slots, which
    // keeps their triangles in separate runs.
    return MvmBuilder()
        .Version(2)
        .Frame("walk1", {1, 1, 1}, {0, 0, 0}, {{0, 0, 0, 0}, {10, 0, 0, 1}, {0, 20, 0, 2}, {0, 0, 30, 3}})
        .Frame("walk2", {2, 1, 0.5f}, {4, -6, 8}, {{0, 0, 0, 9}, {10, 0, 0, 8}, {0, 20, 0, 7}, {0, 0, 30, 6}})
        .Strip(0, {{0, 0.f, 0.f}, {1, 1.f, 0.f}, {2, 0.f, 1.f}, {3, 1.f, 1.f}})
        .Fan(1, {{3, 0.5f, 0.5f}, {2}, {1}})
        .End();
}

TEST(DecodeFrameArrays, HoldsWhatTheListsSendInGlAxisOrder)
{
    const TModel m = Loaded(TwoFrameModel());
    FrameArrays a;
    DecodeFrameArrays(m, 1, a);
    // Vertices are stored once for each use in a list and are not shared: 4 from the strip and 3
    // from the fan, though the frame has only 4.
    ASSERT_EQ(a.VertexCount(), 7u);
    ASSERT_EQ(a.lists.size(), 2u);
    EXPECT_FALSE(a.lists[0].fan);
    EXPECT_EQ(a.lists[0].first, 0u);
    EXPECT_EQ(a.lists[0].count, 4u);
    EXPECT_TRUE(a.lists[1].fan);
    EXPECT_EQ(a.lists[1].slot, 1);
    EXPECT_EQ(a.lists[1].first, 4u);
    // Vertex 1 of frame 1: model (10 x 2 + 4, -6, 8) sent as (y, z, x).
    EXPECT_EQ((std::vector<float>(a.positions.begin() + 3, a.positions.begin() + 6)), (std::vector<float>{-6, 8, 24}));
    EXPECT_EQ((std::vector<float>(a.texCoords.begin() + 2, a.texCoords.begin() + 4)), (std::vector<float>{1, 0}));
    // A strip of four: (0 1 2), then (2 1 3) with its first two swapped; the
    // fan on another slot is a run of its own.
    EXPECT_EQ(a.indices, (std::vector<uint32_t>{0, 1, 2, 2, 1, 3, 4, 5, 6}));
    ASSERT_EQ(a.runs.size(), 2u);
    EXPECT_EQ(a.runs[0].slot, 0);
    EXPECT_EQ(a.runs[0].indexCount, 6u);
    // The strip's two triangles take indices 0 to 5, so the fan's run starts at 6.
    EXPECT_EQ(a.runs[1].firstIndex, 6u);
    EXPECT_FALSE(a.bounds.empty);
    // The bounds are in GL order too: model y runs from -6 to 14, z from 8 to 23 and x from 4 to
    // 24.
    EXPECT_EQ((std::vector<float>(a.bounds.min, a.bounds.min + 3)), (std::vector<float>{-6, 8, 4}));
    EXPECT_EQ((std::vector<float>(a.bounds.max, a.bounds.max + 3)), (std::vector<float>{14, 23, 24}));
}

TEST(DecodeFrameArrays, AFrameThatIsNotDrawnGivesNothing)
{
    const TModel m = Loaded(TwoFrameModel());
    for (int32_t frame : {-1, 2, 1000}) {
        FrameArrays a;
        // Frame 0 fills the arrays first, so the checks below also show that a frame out of range
        // clears what was there. Valid frames are 0 and 1, which makes 2 the first one past the
        // end.
        DecodeFrameArrays(m, 0, a);
        DecodeFrameArrays(m, frame, a);
        EXPECT_EQ(a.VertexCount(), 0u) << frame;
        EXPECT_TRUE(a.lists.empty());
        EXPECT_TRUE(a.indices.empty());
        EXPECT_TRUE(a.bounds.empty);
    }
}

TEST(InterpolateFrameArrays, HalfwayIsTheMeanOfTheTwoFrames)
{
    const TModel m = Loaded(TwoFrameModel());
    FrameArrays a, b;
    DecodeFrameArrays(m, 0, a);
    DecodeFrameArrays(m, 1, b);
    struct Case {
        float t;
        const char* what;
    };
    for (const Case c : {Case{0.5f, "halfway"}, Case{0.f, "start"}, Case{1.f, "end"}, Case{0.25f, "a quarter"}}) {
        SCOPED_TRACE(c.what);
        BlendedVertices out;
        ASSERT_TRUE(InterpolateFrameArrays(a, b, c.t, out));
        ASSERT_EQ(out.positions.size(), a.positions.size());
        for (size_t i = 0; i < a.positions.size(); ++i) {
            // t is the weight of the second frame: at 0.25 the result is three quarters of a and
            // one quarter of b.
            EXPECT_FLOAT_EQ(out.positions[i], a.positions[i] * (1 - c.t) + b.positions[i] * c.t) << i;
            EXPECT_FLOAT_EQ(out.normals[i], a.normals[i] * (1 - c.t) + b.normals[i] * c.t) << i;
            EXPECT_FLOAT_EQ(out.colours[i], a.colours[i] * (1 - c.t) + b.colours[i] * c.t) << i;
        }
        if (c.t == 0.f) {
            // At both ends the match must be exact, without the rounding allowance used above.
            EXPECT_EQ(out.positions, a.positions);
        }
        if (c.t == 1.f) {
            EXPECT_EQ(out.positions, b.positions);
        }
    }
    // Vertex 2 moves from model (0, 20, 0) to (4, 14, 8): halfway (2, 17, 4), sent as (y, z, x).
    BlendedVertices half;
    InterpolateFrameArrays(a, b, 0.5f, half);
    EXPECT_EQ((std::vector<float>(half.positions.begin() + 6, half.positions.begin() + 9)), (std::vector<float>{17, 4, 2}));
}

TEST(InterpolateFrameArrays, FramesWithDifferentListsAreNotMixed)
{
    const TModel m = Loaded(TwoFrameModel());
    FrameArrays a, none;
    DecodeFrameArrays(m, 0, a);
    // The model has no frame 5, so this set is empty and its lists cannot match the seven vertices
    // of frame 0. The call returns false but still hands back the first frame's positions.
    DecodeFrameArrays(m, 5, none);
    BlendedVertices out;
    EXPECT_FALSE(InterpolateFrameArrays(a, none, 0.5f, out));
    EXPECT_EQ(out.positions, a.positions);
}

TEST(FrameArrayCache, DecodesEachFrameOnceUntilAnotherModelComes)
{
    TModel m = Loaded(TwoFrameModel());
    FrameArrayCache cache;
    const FrameArrays& first = cache.Get(m, 0);
    const FrameArrays& second = cache.Get(m, 1);
    EXPECT_EQ(first.VertexCount(), 7u);  // both still good after the second Get
    EXPECT_NE(first.positions, second.positions);
    for (int i = 0; i < 5; ++i) {
        cache.Get(m, 0);
        cache.Get(m, 1);
    }
    // Twelve Gets need two decodes; the ten in the loop are served from the cache.
    EXPECT_EQ(cache.Decodes(), 2u);
    EXPECT_EQ(cache.Frames(), 2u);

    // A new load of the same bytes is another model as far as the cache knows.
    LoadModelFromBytes(m, TwoFrameModel().Bytes());
    // The new load drops both older frames, so the total goes from 2 to 3 while one frame is held.
    // Nothing below reads `first` or `second`, which belonged to the old load.
    cache.Get(m, 0);
    EXPECT_EQ(cache.Decodes(), 3u);
    EXPECT_EQ(cache.Frames(), 1u);
    FreeModel(m);
    EXPECT_EQ(cache.Get(m, 0).VertexCount(), 0u);
}

TEST(FrameArrayCache, KeepsWithinItsBudgetButAlwaysTheLastTwoFrames)
{
    MvmBuilder b;
    for (int f = 0; f < 6; ++f)
        b.Frame("f", {1, 1, 1}, {float(f), 0, 0}, {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}});
    b.Strip(0, {{0}, {1}, {2}}).End();
    const TModel m = Loaded(b);
    // With a budget of 1 it is the rule of keeping the last two frames that decides what stays.
    FrameArrayCache tiny(1);
    const FrameArrays& a = tiny.Get(m, 0);
    const FrameArrays& c = tiny.Get(m, 3);
    EXPECT_EQ(a.positions[2], 0.f);  // model x is GL z
    EXPECT_EQ(c.positions[2], 3.f);
    tiny.Get(m, 4);
    EXPECT_EQ(tiny.Frames(), 2u);
    // Frame 4 pushed out frame 0 and left 3 and 4, so this Get is a hit and the count stays at 3.
    tiny.Get(m, 3);
    EXPECT_EQ(tiny.Decodes(), 3u);

    FrameArrayCache roomy;
    for (int round = 0; round < 3; ++round)
        for (int32_t f = 0; f < 6; ++f)
            roomy.Get(m, f);
    EXPECT_EQ(roomy.Decodes(), 6u);
}

TEST(FrameArrayCache, ARecordThatWasNeverLoadedIsDecodedEveryTime)
{
    TModel m = Loaded(TwoFrameModel());
    // Serial 0 marks a record that did not come from a load, so the cache has nothing to recognise
    // it by. The third Get decodes frame 0 again even though it was decoded before.
    m.serial = 0;
    FrameArrayCache cache;
    const FrameArrays& a = cache.Get(m, 0);
    const FrameArrays& b = cache.Get(m, 1);
    EXPECT_NE(a.positions, b.positions);  // two frames at once
    cache.Get(m, 0);
    EXPECT_EQ(cache.Decodes(), 3u);
}

} // namespace
