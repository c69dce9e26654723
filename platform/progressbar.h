// A progress bar on one line of a terminal, for the long work of a
// command-line program:
//     [#########---------------------]  30%  300/1000 entries, 0.1/0.3 MB
// It is drawn only when enabled (standard error is a terminal) and once the
// work has run for half a second, so quick work and scripts see none; it is
// redrawn at most ten times a second, and cleared by Clear() (before a
// message is printed) and when it goes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

class ProgressBar {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kDelay{500};
    static constexpr std::chrono::milliseconds kRedraw{100};
    static constexpr int kWidth = 30;

    // `now` gives the time (tests give their own clock); none: the steady clock.
    ProgressBar(std::ostream& out, bool enabled, std::function<Clock::time_point()> now = {});
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // `done` of `total` units are done; `text`, asked only when the bar is
    // drawn, is what follows the percentage.
    void Update(uint64_t done, uint64_t total, const std::function<std::string()>& text);
    // Takes the bar off its line; the next Update draws it again.
    void Clear();

private:
    Clock::time_point Now() const;

    std::ostream& out_;
    bool enabled_;
    std::function<Clock::time_point()> now_;
    Clock::time_point start_, lastDraw_;
    bool drawn_ = false;
    bool everDrawn_ = false;
};

// "512 B", "12.3 kB", "4.0 MB", "1.2 GB": sizes in powers of 1000, as the
// amounts of a progress bar (`unitOf` picks the unit, so that "done/total"
// can share the total's).
std::string ByteAmount(uint64_t bytes, uint64_t unitOf);
inline std::string ByteAmount(uint64_t bytes) { return ByteAmount(bytes, bytes); }
