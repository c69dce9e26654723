// Frame names cut to 15 bytes keep their numbers and stay told apart.
#include <gtest/gtest.h>

#include "mvm/framenames.h"
#include "mvm/sequences.h"

namespace {

// FrameNamesForFile shortens a whole list of names together, because how one name is cut depends
// on the others. It cuts the text before the number, keeps the number and changes the text again
// if two animations would end up alike. The second test passes the result to SplitSequences, which
// must still find two animations.
TEST(FrameNames, CutToFifteenBytes)
{
    // "attack_overhead01" keeps its two digits, which leaves 13 bytes for the text. Notes are
    // counted for each animation and not for each frame, so the three swing names give two. In the
    // last case 13 bytes would split a two-byte character, so six characters, 12 bytes, are kept.
    struct Case {
        const char* name;
        std::vector<std::string> in, out;
        size_t notes;
    } cases[] = {
        {"short names stay", {"walk01", "walk02", "exactly15bytes1"}, {"walk01", "walk02", "exactly15bytes1"}, 0},
        {"numbers are kept", {"attack_overhead01", "attack_overhead02"}, {"attack_overhe01", "attack_overhe02"}, 1},
        {"numbers of different lengths",
         {"longanimationname9", "longanimationname10"},
         {"longanimation9", "longanimation10"},
         1},
        {"names cut alike are told apart",
         {"swing_the_sword_left01", "swing_the_sword_right01", "swing_the_sword_right02"},
         {"swing_the_swo01", "swing_the_s_b01", "swing_the_s_b02"},
         2},
        {"a cut name that meets a short one", {"stand_aside_quickly1", "stand_aside_qu1"}, {"stand_aside_b1", "stand_aside_qu1"}, 1},
        {"names equal from the start stay equal", {"a_rather_long_name1", "a_rather_long_name1"}, {"a_rather_long_1", "a_rather_long_1"}, 1},
        {"a number too long to keep", {"x12345678901234567"}, {"x12345678901234"}, 1},
        {"no character is split",
         {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9" "01"},
         {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9" "01"},
         1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> notes;
        const auto out = FrameNamesForFile(c.in, notes);
        EXPECT_EQ(out, c.out) << c.name;
        EXPECT_EQ(notes.size(), c.notes) << c.name;
        for (const auto& name : out)
            EXPECT_LE(name.size(), 15u) << c.name;
    }
}

TEST(FrameNames, TwoLongAnimationsStayTwoSequences)
{
    std::vector<std::string> names;
    for (const char* base : {"crouch_and_reload", "crouch_and_release"})
        for (int i = 1; i <= 12; ++i)
            names.push_back(base + std::string(i < 10 ? "0" : "") + std::to_string(i));
    std::vector<std::string> notes;
    // Both texts would be cut to "crouch_and_re", so without a change all 24 frames would share
    // one text before their numbers.
    const auto sequences = SplitSequences(FrameNamesForFile(names, notes));
    ASSERT_EQ(sequences.size(), 2u);
    EXPECT_EQ(sequences[0].count, 12);
    EXPECT_EQ(sequences[1].count, 12);
    EXPECT_NE(sequences[0].name, sequences[1].name);
    ASSERT_EQ(notes.size(), 2u);
    // The kept part already ends in an underscore, and the name has just that one before the b.
    EXPECT_EQ(notes[1], "frame names starting \"crouch_and_release\" are cut to \"crouch_and_b\", told apart from other names cut alike");
}

} // namespace
