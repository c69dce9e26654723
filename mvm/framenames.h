// Frame names as a frame stores them: at most 15 bytes and a NUL.
#pragma once

#include <string>
#include <vector>

inline constexpr size_t kLongestFrameName = 15;

// The names of the frames, in order, cut to 15 bytes. A name keeps its
// trailing digits (the frame's number in its sequence) and loses bytes
// before them, so "attack_overhead01" becomes "attack_overh01". Names
// that differ before the cut and become equal by it are told apart by
// ending their part before the digits in "_b", "_c", ... ("attack_ove_b01"),
// so that each animation stays a sequence of its own in the viewer's chooser.
// Each change adds one line to `notes`; names that were equal to begin with
// stay equal.
std::vector<std::string> FrameNamesForFile(const std::vector<std::string>& names, std::vector<std::string>& notes);
