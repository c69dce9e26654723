// Splitting frame names into animation sequences.
#include <gtest/gtest.h>

#include "tests/support/mvmbuilder.h"
#include "mvm/sequences.h"

namespace {

TEST(SequenceName, DropsTrailingDigitsOnly)
{
    struct Case {
        const char* frame;
        const char* sequence;
    };
    // A digit inside a name stays, so run2b is kept whole and a1b2 loses only its last digit; a
    // name with nothing left becomes frames. The last literal is in two parts because a hex escape
    // takes in each hex digit after it, which would make the 9 part of the escape.
    const Case cases[] = {
        {"walk01", "walk"}, {"walk10", "walk"}, {"stand", "stand"}, {"run2b", "run2b"},
        {"pain301", "pain"}, {"0123", "frames"}, {"", "frames"}, {"a1b2", "a1b"},
        {"death 1", "death "}, {"\xe9t\xe9" "9", "\xe9t\xe9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SequenceName(c.frame), c.sequence) << "frame \"" << c.frame << "\"";
}

struct Expected {
    std::string shown;
    int32_t first, count;
};

std::vector<Expected> Split(const std::vector<std::string>& names)
{
    std::vector<Expected> out;
    for (const FrameSequence& s : SplitSequences(names))
        out.push_back({s.shownName, s.first, s.count});
    return out;
}

// EXPECT_EQ on two vectors compares them element by element with this operator, so it must stay
// where lookup by argument type finds it, beside Expected.
bool operator==(const Expected& a, const Expected& b)
{
    return a.shown == b.shown && a.first == b.first && a.count == b.count;
}

// GoogleTest calls this when a comparison fails, so a run shows as walk@0+10 instead of raw bytes.
void PrintTo(const Expected& e, std::ostream* os) { *os << e.shown << "@" << e.first << "+" << e.count; }

TEST(SplitSequences, ConsecutiveRunsAndRepeatsNumbered)
{
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::vector<Expected> sequences;
    };
    // The number counts runs of the same name, not frames: the third walk run, at frame 7, is walk
    // #3 although it holds one frame.
    const Case cases[] = {
        {"no frames", {}, {}},
        {"one run of ten", {"walk01", "walk02", "walk03", "walk04", "walk05", "walk06", "walk07", "walk08",
                            "walk09", "walk10"}, {{"walk", 0, 10}}},
        {"runs in turn", {"stand1", "stand2", "run1", "run2", "run3", "pain"},
         {{"stand", 0, 2}, {"run", 2, 3}, {"pain", 5, 1}}},
        {"a name coming back is a sequence of its own",
         {"walk1", "walk2", "run1", "walk1", "walk2", "walk3", "run1", "walk9"},
         {{"walk", 0, 2}, {"run", 2, 1}, {"walk #2", 3, 3}, {"run #2", 6, 1}, {"walk #3", 7, 1}}},
        {"digit-only and empty names are frames", {"001", "", "002", "x"}, {{"frames", 0, 3}, {"x", 3, 1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Split(c.names), c.sequences) << c.what;
}

TEST(SplitSequences, ReadsTheModelsFrameNamesAndLabelsThem)
{
    MvmBuilder b;
    for (const char* name : {"attack1", "attack2", "attack3", "idle", "attack1"})
        b.Frame(name, {1, 1, 1}, {0, 0, 0}, {{0, 0, 0, 0}});
    TModel m;
    LoadModelFromBytes(m, b.End().Bytes());
    const auto sequences = SplitSequences(m);
    ASSERT_EQ(sequences.size(), 3u);
    EXPECT_EQ(SequenceLabel(sequences[0]), "attack (3)");
    EXPECT_EQ(SequenceLabel(sequences[1]), "idle (1)");
    EXPECT_EQ(SequenceLabel(sequences[2]), "attack #2 (1)");
    // Frames 0 to 2 belong to the first sequence: first + count, here 3, is already outside it,
    // and Last gives 0 + 3 - 1.
    EXPECT_TRUE(sequences[0].Holds(2));
    EXPECT_FALSE(sequences[0].Holds(3));
    EXPECT_EQ(sequences[0].Last(), 2);

    TModel empty;
    EXPECT_TRUE(SplitSequences(empty).empty());
}

} // namespace
