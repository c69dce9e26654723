// Frame steps inside the chosen sequence, and the playback speeds.
#include <gtest/gtest.h>

#include <climits>

#include "meshscope/model/playback.h"

namespace {

// Frames 0..9: "stand" 0-2, "run" 3-6, "stand #2" 7-9.
class Stepping : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Playback is shared by the whole program, so each test starts from a fresh state. The
        // second run of "stand" names becomes a sequence of its own, because "run" lies between
        // the two.
        Playback = PlaybackState{};
        Playback.sequences = SplitSequences(std::vector<std::string>{"stand1", "stand2", "stand3", "run1", "run2",
                                                                     "run3", "run4", "stand4", "stand5", "stand6"});
        ASSERT_EQ(Playback.sequences.size(), 3u);
    }
    void TearDown() override { Playback = PlaybackState{}; }
};

TEST_F(Stepping, AllFramesStepsAsBeforeAndASequenceWrapsInsideItself)
{
    struct Case {
        const char* what;
        int chosen;
        int32_t current;
        int32_t next, previous, first, last, after;
    };
    // With all frames chosen, NextFrame counts on from 9 to 10 while FrameAfter gives 0. Past the
    // end the number isn't taken modulo 10: after 12 comes 1, the same as after 0. Inside a
    // sequence both wrap, and a frame outside it enters at an end: from 8, "run" goes forward to 3
    // or back to 6.
    const Case cases[] = {
        {"all frames, middle", -1, 4, 5, 3, 0, 9, 5},
        {"all frames, last: the count goes on, the paint wraps", -1, 9, 10, 8, 0, 9, 0},
        {"all frames, first: back to the last", -1, 0, 1, 9, 0, 9, 1},
        {"all frames, past the end", -1, 12, 13, 9, 0, 9, 1},
        {"run, middle", 1, 4, 5, 3, 3, 6, 5},
        {"run, last wraps to its first", 1, 6, 3, 5, 3, 6, 3},
        {"run, first goes back to its last", 1, 3, 4, 6, 3, 6, 4},
        {"run, from outside", 1, 8, 3, 6, 3, 6, 3},
        {"stand #2, last", 2, 9, 7, 8, 7, 9, 7},
        {"stand, first", 0, 0, 1, 2, 0, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Playback.chosen = c.chosen;
        EXPECT_EQ(NextFrame(c.current, 10), c.next);
        EXPECT_EQ(PreviousFrame(c.current, 10), c.previous);
        EXPECT_EQ(FirstFrame(c.current, 10), c.first);
        EXPECT_EQ(LastFrame(c.current, 10), c.last);
        EXPECT_EQ(FrameAfter(c.current, 10), c.after);
    }
}

TEST_F(Stepping, WithoutFramesOnlyTheCountMoves)
{
    EXPECT_EQ(NextFrame(0, 0), 1);
    EXPECT_EQ(NextFrame(INT32_MAX, 5), INT32_MIN);  // wraps like a 32-bit register
    EXPECT_EQ(PreviousFrame(4, 0), 4);
    EXPECT_EQ(FirstFrame(4, 0), 4);
    EXPECT_EQ(LastFrame(4, 0), 4);
    // -1 means that there is no frame to show.
    EXPECT_EQ(FrameAfter(0, 0), -1);
    EXPECT_EQ(ShownFrame(3, 0), -1);
}

TEST_F(Stepping, ASequenceListFromAnotherModelNeverReachesPastTheFrames)
{
    Playback.chosen = 2;  // frames 7..9 of a model that has only 8
    // The sequence starts at 7 and had three frames, but only frame 7 exists among 8.
    EXPECT_EQ(PlayRange(8).first, 7);
    EXPECT_EQ(PlayRange(8).count, 1);
    EXPECT_EQ(LastFrame(0, 8), 7);
    Playback.chosen = 2;
    EXPECT_EQ(PlayRange(5).count, 5);  // past the frames: all of them
    Playback.chosen = 7;               // no such sequence
    EXPECT_EQ(PlayRange(5).count, 5);
}

TEST(PlaybackSpeed, StepsThroughTheListAndStopsAtItsEnds)
{
    // Milliseconds per frame, rounded to the nearest: 1000 / 15 = 66.7 gives 67 and 1000 / 60 =
    // 16.7 gives 17. Speed 0 gets the interval of 15 and is never divided by.
    EXPECT_EQ(FrameInterval(15), 67);
    EXPECT_EQ(FrameInterval(60), 17);
    EXPECT_EQ(FrameInterval(5), 200);
    EXPECT_EQ(FrameInterval(0), 67);
    // Each neighbouring pair is one step; the repeated last value shows that the speed stays at
    // the end of the list.
    const int up[] = {5, 10, 15, 20, 30, 60, 60};
    for (size_t i = 0; i + 1 < std::size(up); ++i)
        EXPECT_EQ(FasterSpeed(up[i]), up[i + 1]);
    const int down[] = {60, 30, 20, 15, 10, 5, 5};
    for (size_t i = 0; i + 1 < std::size(down); ++i)
        EXPECT_EQ(SlowerSpeed(down[i]), down[i + 1]);
    // 12 isn't in the list, so a step goes to the nearest listed speed on that side.
    EXPECT_EQ(FasterSpeed(12), 15);
    EXPECT_EQ(SlowerSpeed(12), 10);
}

} // namespace
