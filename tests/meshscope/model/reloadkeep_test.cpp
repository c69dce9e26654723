// What a reload keeps: the frame by name, else by number, else the first;
// the chosen sequence by its name; and the one log line it writes.
#include <gtest/gtest.h>

#include "meshscope/model/reloadkeep.h"
#include "mvm/sequences.h"
#include "tests/support/mvmbuilder.h"

namespace {

// A model whose frames carry these names, one still triangle each.
TModel ModelOf(const std::vector<std::string>& names)
{
    MvmBuilder b;
    b.Version(2).Skin("models/k/skin.wal");
    // Only the names differ between frames, so whatever a restored choice depends on must come
    // from the name or the number.
    for (const std::string& name : names)
        b.Frame(name, {1, 1, 1}, {0, 0, 0}, {{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}});
    b.Strip(0, {{0, 0.f, 0.f}, {1, 1.f, 0.f}, {2, 0.f, 1.f}});
    b.End();
    TModel model;
    LoadModelFromBytes(model, b.Bytes());
    return model;
}

// Gives the first match, or -1 for a name that no sequence shows. -1 is also how "all frames" is
// written, so the result can be passed on or compared as it is.
int IndexOf(const std::vector<FrameSequence>& sequences, const std::string& shownName)
{
    for (size_t i = 0; i < sequences.size(); ++i)
        if (sequences[i].shownName == shownName)
            return static_cast<int>(i);
    return -1;
}

struct KeepCase {
    const char* name;
    std::vector<std::string> before;
    int32_t shown;
    std::string sequence;  // chosen before ("" all frames)
    std::vector<std::string> after;
    int32_t frame;             // shown after
    std::string keptSequence;  // chosen after
};

class KeepFrameAndSequence : public ::testing::TestWithParam<KeepCase> {};

TEST_P(KeepFrameAndSequence, AfterAReload)
{
    const KeepCase& c = GetParam();
    const TModel before = ModelOf(c.before);
    const std::vector<FrameSequence> sequencesBefore = SplitSequences(before);
    // Taken from the old model and its sequences before the new ones exist. The restore step below
    // gets only this record and the new model, as in a real reload.
    const KeptChoice kept = KeepChoice(before, c.shown, sequencesBefore, IndexOf(sequencesBefore, c.sequence));

    const TModel after = ModelOf(c.after);
    const std::vector<FrameSequence> sequencesAfter = SplitSequences(after);
    const RestoredChoice restored = RestoreChoice(after, sequencesAfter, kept);
    EXPECT_EQ(restored.frame, c.frame);
    // For a lost sequence both sides are -1, so this also checks the fall back to all frames.
    EXPECT_EQ(restored.chosen, IndexOf(sequencesAfter, c.keptSequence));
}

// Frames 0-1 are "stand", 2-4 "walk" and 5-6 "run".
const std::vector<std::string> kWalkRun = {"stand1", "stand2", "walk1", "walk2", "walk3", "run1", "run2"};

// In the case with the nearest repeated name, "b1" was shown at 3 and now stands at 1, 3 and 5, so
// 3 wins. In the last case "walk2" was shown at 4 in "walk #2". The new model has that name only
// at 1, in the first "walk", so it doesn't count; number 4 is gone as well, which leaves frame 3,
// the first of "walk #2". Where the sequence itself is lost, the name is searched in the whole
// model: "run2" moves from 4 to 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeepFrameAndSequence,
    ::testing::Values(
        KeepCase{"SameFileKeepsEverything", kWalkRun, 3, "walk", kWalkRun, 3, "walk"},
        KeepCase{"FrameFoundByNameWhereItMoved", kWalkRun, 4, "walk", {"stand1", "walk1", "walk2", "walk3", "run1"}, 3,
                 "walk"},
        KeepCase{"RenamedFrameKeepsItsNumber", kWalkRun, 4, "", {"a1", "a2", "a3", "a4", "a5", "a6"}, 4, ""},
        KeepCase{"RenamedFrameOutsideTheModelGoesToTheFirst", kWalkRun, 6, "", {"a1", "a2"}, 0, ""},
        KeepCase{"NumberOutsideTheSequenceGoesToItsFirst", kWalkRun, 6, "run", {"stand1", "run1", "jump1"}, 1, "run"},
        KeepCase{"LostSequenceShowsAllFrames", kWalkRun, 3, "walk", {"stand1", "stand2", "run1", "run2", "jump1"}, 3,
                 ""},
        KeepCase{"LostSequenceStillFindsTheName", {"run1", "run2", "stand1", "run1", "run2"}, 4, "run #2",
                 {"run1", "run2"}, 1, ""},
        KeepCase{"RepeatedNameTakesTheNearest", {"a1", "b1", "a1", "b1", "a1"}, 3, "", {"a1", "b1", "a1", "b1", "a1", "b1"},
                 3, ""},
        KeepCase{"RepeatedSequenceKeptByItsShownName", {"walk1", "walk2", "stand1", "walk1", "walk2"}, 4, "walk #2",
                 {"walk1", "walk2", "stand1", "stand2", "walk1", "walk2"}, 5, "walk #2"},
        KeepCase{"NameSearchedOnlyInsideTheSequence", {"walk1", "walk2", "stand1", "walk1", "walk2"}, 4, "walk #2",
                 {"walk1", "walk2", "stand1", "walk1"}, 3, "walk #2"}),
    [](const ::testing::TestParamInfo<KeepCase>& info) { return std::string(info.param.name); });

TEST(ReloadedLine, GivesTheCountsWithWhatChanged)
{
    struct Case {
        // The three numbers are frames, skins and missing skins.
        ModelCounts before, after;
        const char* line;
    };
    // "(was n)" appears only beside a count that changed. The missing part is left out when it is
    // 0 both before and after, but a drop from 1 to 0 is still reported. The noun follows the new
    // count, so 1 gives "1 frame" even when there were 2.
    const Case cases[] = {
        {{30, 2, 0}, {24, 2, 0}, "reloaded: 24 frames (was 30), 2 skins"},
        {{24, 2, 0}, {24, 2, 0}, "reloaded: 24 frames, 2 skins"},
        {{2, 1, 0}, {1, 3, 0}, "reloaded: 1 frame (was 2), 3 skins (was 1)"},
        {{5, 2, 0}, {5, 2, 1}, "reloaded: 5 frames, 2 skins, 1 missing (was 0)"},
        {{5, 2, 1}, {5, 2, 0}, "reloaded: 5 frames, 2 skins, 0 missing (was 1)"},
        {{5, 2, 2}, {5, 2, 2}, "reloaded: 5 frames, 2 skins, 2 missing"},
        {{0, 0, 0}, {1, 1, 0}, "reloaded: 1 frame (was 0), 1 skin (was 0)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReloadedLine(c.before, c.after), c.line);
}

} // namespace
