// Animation sequences: runs of consecutive frames whose names differ only in
// their trailing digits ("walk01" .. "walk10" form the sequence "walk").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mvm/models.h"

struct FrameSequence {
    std::string name;       // the frames' name without trailing digits ("walk", "frames")
    std::string shownName;  // unique among the model's sequences: "walk", then "walk #2", "walk #3", ...
    int32_t first = 0;      // index of the first frame
    int32_t count = 0;      // number of frames, at least 1

    int32_t Last() const { return first + count - 1; }
    bool Holds(int32_t frame) const { return frame >= first && frame < first + count; }
};

// A frame name without its trailing ASCII digits; a name that is all digits,
// or empty, belongs to the sequence "frames".
std::string SequenceName(const std::string& frameName);

// Splits frame names, in order, into sequences of consecutive frames with
// the same sequence name. A name that comes back after another one starts a
// new sequence, shown with " #2", " #3", ... after its name.
std::vector<FrameSequence> SplitSequences(const std::vector<std::string>& frameNames);
std::vector<FrameSequence> SplitSequences(const TModel& model);

// The chooser's text for a sequence: "walk (10)", "walk #2 (3)".
std::string SequenceLabel(const FrameSequence& sequence);
