// Playing the model's animation: the sequence chosen in the frame list, the
// playback speed, and the frame steps of the timer and the view's keys.
// Plain state and arithmetic on the user-interface thread, no Qt.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "mvm/sequences.h"

// The speeds that + and - step through, in frames a second; 15 is the
// timer's 67 ms.
inline constexpr std::array<int, 6> kPlaybackSpeeds = {5, 10, 15, 20, 30, 60};
inline constexpr int kDefaultPlaybackSpeed = 15;

struct PlaybackState {
    std::vector<FrameSequence> sequences;  // of the model on show
    int chosen = -1;                       // index into sequences; -1: "All frames"
    int speed = kDefaultPlaybackSpeed;     // frames a second, one of kPlaybackSpeeds
};
extern PlaybackState Playback;

// The frames that play: the chosen sequence, or all `numFrames` frames.
struct FrameRange {
    int32_t first = 0;
    int32_t count = 0;
    bool Holds(int32_t frame) const { return frame >= first && frame - first < count; }
};
FrameRange PlayRange(int32_t numFrames);

// The next frame for the timer and the Return key. Under "All frames" the
// count goes up by one (the paint wraps past the last frame; the count
// itself wraps like a 32-bit register); in a sequence it wraps to the
// sequence's first frame, and a frame outside the sequence goes to its first.
int32_t NextFrame(int32_t current, int32_t numFrames);
// Backspace: the frame before, wrapping to the range's last; a frame outside
// the range goes to its last. Without frames: unchanged.
int32_t PreviousFrame(int32_t current, int32_t numFrames);
// Home and End: the range's first and last frame. Without frames: unchanged.
int32_t FirstFrame(int32_t current, int32_t numFrames);
int32_t LastFrame(int32_t current, int32_t numFrames);
// The frame that the paint draws for `current` (past the last: frame 0) and
// the one the next step will show, which smooth playback draws towards;
// -1 when there is none.
int32_t ShownFrame(int32_t current, int32_t numFrames);
int32_t FrameAfter(int32_t current, int32_t numFrames);

// The timer interval of a speed, in whole milliseconds (15: 67).
int FrameInterval(int speed);
// The next speed up or down the list; the ends stay where they are. A speed
// not in the list goes to the nearest one in that direction.
int FasterSpeed(int speed);
int SlowerSpeed(int speed);
