/*
 * Groups frames into runs by name: each frame name is cut to its stem, and a frame either extends
 * the last run or opens a new one. The model overload only gathers names and hands them on, so
 * both follow the same rules.
 */
#include "mvm/sequences.h"

#include <map>

std::string SequenceName(const std::string& frameName)
{
    size_t end = frameName.size();
    while (end > 0 && frameName[end - 1] >= '0' && frameName[end - 1] <= '9')
        --end;
    return end == 0 ? std::string("frames") : frameName.substr(0, end);
}

std::vector<FrameSequence> SplitSequences(const std::vector<std::string>& frameNames)
{
    std::vector<FrameSequence> sequences;
    std::map<std::string, int> seen;  // how many sequences of each name so far
    for (size_t i = 0; i < frameNames.size(); ++i) {
        std::string name = SequenceName(frameNames[i]);
        if (!sequences.empty() && sequences.back().name == name) {
            ++sequences.back().count;
            continue;
        }
        const int repeat = ++seen[name];
        FrameSequence s;
        // A stem never ends in a digit, so a numbered name such as "walk #2" cannot equal another
        // sequence's plain stem.
        s.shownName = repeat == 1 ? name : name + " #" + std::to_string(repeat);
        // Moved only now, since the lookup and shownName above still read it.
        s.name = std::move(name);
        s.first = static_cast<int32_t>(i);
        s.count = 1;
        sequences.push_back(std::move(s));
    }
    return sequences;
}

std::vector<FrameSequence> SplitSequences(const TModel& model)
{
    std::vector<std::string> names;
    if (model.HasModel()) {
        // A negative count cast to size_t would ask for an enormous reservation.
        names.reserve(static_cast<size_t>(model.numFrames > 0 ? model.numFrames : 0));
        for (int32_t i = 0; i < model.numFrames; ++i)
            names.push_back(FrameName(model, i));
    }
    return SplitSequences(names);
}

std::string SequenceLabel(const FrameSequence& sequence)
{
    return sequence.shownName + " (" + std::to_string(sequence.count) + ")";
}
