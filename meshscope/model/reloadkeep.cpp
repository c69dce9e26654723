/*
 * Carries the user's frame and sequence across a reload by name, since their numbers may shift in
 * the new model. KeepChoice must run while the old model and sequences are still there; its copies
 * are then matched against the new ones by RestoreChoice. The log line is built separately from
 * counts taken before and after.
 */
#include "meshscope/model/reloadkeep.h"

#include <cstdlib>

KeptChoice KeepChoice(const TModel& model, int32_t shown, const std::vector<FrameSequence>& sequences, int chosen)
{
    KeptChoice kept;
    kept.frame = shown;
    kept.frameName = FrameName(model, shown);
    // An index outside the list leaves the name empty, which RestoreChoice takes as all frames.
    if (chosen >= 0 && static_cast<size_t>(chosen) < sequences.size())
        kept.sequence = sequences[static_cast<size_t>(chosen)].shownName;
    return kept;
}

RestoredChoice RestoreChoice(const TModel& model, const std::vector<FrameSequence>& sequences, const KeptChoice& kept)
{
    RestoredChoice restored;
    // The loop does not stop at a match, so of several equal names the last one is chosen.
    if (!kept.sequence.empty())
        for (size_t i = 0; i < sequences.size(); ++i)
            if (sequences[i].shownName == kept.sequence)
                restored.chosen = static_cast<int>(i);

    const int32_t frames = model.numFrames > 0 ? model.numFrames : 0;
    int32_t first = 0, count = frames;
    if (restored.chosen >= 0) {
        first = sequences[static_cast<size_t>(restored.chosen)].first;
        count = sequences[static_cast<size_t>(restored.chosen)].count;
    }
    // The sum is made in 64 bits so that it cannot overflow.
    auto inside = [&](int64_t frame) { return frame >= first && frame < int64_t(first) + count; };

    // A name given to several frames: the one nearest where the frame was.
    int32_t byName = -1;
    // The strict comparison keeps the earlier frame on a tie: with old number 10 and matches at 8
    // and 12, 8 wins. An unnamed frame skips the search and is placed by number.
    if (!kept.frameName.empty())
        for (int32_t f = first; f < first + count; ++f)
            if (FrameName(model, f) == kept.frameName &&
                (byName < 0 || std::llabs(int64_t(f) - kept.frame) < std::llabs(int64_t(byName) - kept.frame)))
                byName = f;
    if (byName >= 0)
        restored.frame = byName;
    else if (inside(kept.frame))
        restored.frame = kept.frame;
    else
        restored.frame = first;
    return restored;
}

namespace {

std::string Count(int32_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string WithWas(std::string text, int32_t before, int32_t after)
{
    if (before != after)
        text += " (was " + std::to_string(before) + ")";
    return text;
}

} // namespace

std::string ReloadedLine(const ModelCounts& before, const ModelCounts& after)
{
    std::string line = "reloaded: " + WithWas(Count(after.frames, "frame", "frames"), before.frames, after.frames) +
                       ", " + WithWas(Count(after.skins, "skin", "skins"), before.skins, after.skins);
    // Testing both sides lets a reload that found every picture still report "0 missing (was 2)".
    if (after.missingSkins > 0 || before.missingSkins > 0)
        line += ", " + WithWas(std::to_string(after.missingSkins) + " missing", before.missingSkins, after.missingSkins);
    return line;
}
