/*
 * Works out which frame comes next, before, first or last from the shared Playback state and the
 * caller's frame counter. PlayRange turns the chosen sequence into a range that fits the model,
 * and the stepping functions move within it. ShownFrame maps a counter that has run past the end
 * to a drawable frame.
 */
#include "meshscope/model/playback.h"

#include <cmath>

PlaybackState Playback;

FrameRange PlayRange(int32_t numFrames)
{
    if (numFrames <= 0)
        return {};
    // A sequence of 10 frames starting at 20 is cut to 5 in a model of 25 frames; one starting at
    // 25 gives way to all frames.
    if (Playback.chosen >= 0 && static_cast<size_t>(Playback.chosen) < Playback.sequences.size()) {
        const FrameSequence& s = Playback.sequences[static_cast<size_t>(Playback.chosen)];
        // A list from another model never reaches past this one's frames.
        if (s.first >= 0 && s.count > 0 && s.first < numFrames)
            return {s.first, std::min(s.count, numFrames - s.first)};
    }
    return {0, numFrames};
}

namespace {
// A chosen sequence that spans the whole model counts as all frames too.
bool AllFrames(int32_t numFrames) { return PlayRange(numFrames).first == 0 && PlayRange(numFrames).count == numFrames; }
} // namespace

int32_t NextFrame(int32_t current, int32_t numFrames)
{
    // Added as unsigned because signed overflow is undefined.
    if (AllFrames(numFrames) || numFrames <= 0)
        return static_cast<int32_t>(static_cast<uint32_t>(current) + 1u);
    const FrameRange r = PlayRange(numFrames);
    if (!r.Holds(current) || current - r.first == r.count - 1)
        return r.first;
    return current + 1;
}

int32_t PreviousFrame(int32_t current, int32_t numFrames)
{
    const FrameRange r = PlayRange(numFrames);
    if (r.count == 0)
        return current;
    if (!r.Holds(current) || current == r.first)
        return r.first + r.count - 1;
    return current - 1;
}

int32_t FirstFrame(int32_t current, int32_t numFrames)
{
    const FrameRange r = PlayRange(numFrames);
    return r.count == 0 ? current : r.first;
}

int32_t LastFrame(int32_t current, int32_t numFrames)
{
    const FrameRange r = PlayRange(numFrames);
    return r.count == 0 ? current : r.first + r.count - 1;
}

int32_t ShownFrame(int32_t current, int32_t numFrames)
{
    if (numFrames <= 0)
        return -1;
    if (current >= numFrames)
        return 0;
    return current;
}

int32_t FrameAfter(int32_t current, int32_t numFrames)
{
    const int32_t shown = ShownFrame(current, numFrames);
    if (shown < 0)
        return -1;
    // With 10 frames and frame 9 shown, the step can give 10, which the second ShownFrame turns
    // into 0.
    const int32_t next = NextFrame(shown, numFrames);
    return ShownFrame(next, numFrames);
}

int FrameInterval(int speed)
{
    if (speed <= 0)
        speed = kDefaultPlaybackSpeed;
    // The fallback above also keeps zero out of this division; 60 gives 16.67, rounded to 17.
    return static_cast<int>(std::lround(1000.0 / speed));
}

int FasterSpeed(int speed)
{
    // Relies on the table being in ascending order: the first larger entry is the nearest, so 17
    // goes to 20.
    for (int s : kPlaybackSpeeds)
        if (s > speed)
            return s;
    return kPlaybackSpeeds.back();
}

int SlowerSpeed(int speed)
{
    for (auto it = kPlaybackSpeeds.rbegin(); it != kPlaybackSpeeds.rend(); ++it)
        if (*it < speed)
            return *it;
    return kPlaybackSpeeds.front();
}
