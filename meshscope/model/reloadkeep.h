// What a reload of the model on show keeps of the user's choices (the frame
// and the sequence), and the line it writes to the message log. Plain
// arithmetic on the records, no Qt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mvm/models.h"
#include "mvm/sequences.h"

// The choices made on the model before the reload.
struct KeptChoice {
    std::string frameName;  // the name of the frame on show
    int32_t frame = 0;      // its number
    std::string sequence;   // the chosen sequence's shown name ("walk #2"); "" for all frames
};
// `shown` is the frame on show (as the paint wraps it); `chosen` indexes
// `sequences` (-1: all frames).
KeptChoice KeepChoice(const TModel& model, int32_t shown, const std::vector<FrameSequence>& sequences, int chosen);

// The same choices in the model read again, whose sequences are `sequences`.
struct RestoredChoice {
    int32_t frame = 0;
    int chosen = -1;  // index into sequences; -1: all frames
};
// The sequence of the same shown name, else all frames. The frame: one of
// the same name (inside the sequence when one is chosen; of several, the
// one nearest the old number), else the same number while the model (the
// sequence) still has it, else the first frame (of the sequence).
RestoredChoice RestoreChoice(const TModel& model, const std::vector<FrameSequence>& sequences, const KeptChoice& kept);

// What the reload line counts.
struct ModelCounts {
    int32_t frames = 0;
    int32_t skins = 0;
    int32_t missingSkins = 0;  // skins whose picture was found nowhere
};
// "reloaded: 24 frames (was 30), 2 skins": each count, with what it was
// where it changed; the missing skins only when some are or were missing.
std::string ReloadedLine(const ModelCounts& before, const ModelCounts& after);
