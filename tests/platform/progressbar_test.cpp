// The progress bar of the command-line programs, on a clock of the test's
// own: when it shows, how often it is drawn, what it says, and that it
// leaves a clean line.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/progressbar.h"

namespace {

using namespace std::chrono_literals;

struct Clock {
    ProgressBar::Clock::time_point now{};
    std::function<ProgressBar::Clock::time_point()> Source()
    {
        return [this] { return now; };
    }
};

// The number of times the bar was drawn.
size_t Draws(const std::string& out)
{
    size_t n = 0;
    for (size_t at = out.find("\r["); at != std::string::npos; at = out.find("\r[", at + 1))
        ++n;
    return n;
}

} // namespace

TEST(ProgressBar, ShowsOnlyLongWorkOnATerminalAndLeavesACleanLine)
{
    auto text = [] { return std::string("entries"); };
    struct Case {
        const char* what;
        bool terminal;
        std::chrono::milliseconds runs;  // how long the work takes, in 100 steps
        size_t draws;
    } cases[] = {
        {"quick work", true, 400ms, 0},
        {"long work", true, 2000ms, 16},  // from 0.5 s, at most ten a second, and the last step
        {"long work into a pipe", false, 2000ms, 0},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        Clock clock;
        {
            ProgressBar bar(out, c.terminal, clock.Source());
            for (int step = 1; step <= 100; ++step) {
                clock.now += c.runs / 100;
                bar.Update(uint64_t(step), 100, text);
            }
        }
        EXPECT_EQ(Draws(out.str()), c.draws) << c.what;
        if (c.draws > 0) {
            // It ends full, and the line is cleared when the bar goes.
            EXPECT_NE(out.str().find("\r[" + std::string(30, '#') + "] 100%  entries"), std::string::npos) << c.what;
            EXPECT_EQ(out.str().substr(out.str().size() - 4), "\r\033[K") << c.what;
        } else {
            EXPECT_EQ(out.str(), "") << c.what;
        }
    }
}

TEST(ProgressBar, DrawsTheShareDoneAndStepsAsideForAMessage)
{
    std::ostringstream out;
    Clock clock;
    ProgressBar bar(out, true, clock.Source());
    clock.now += 600ms;
    bar.Update(3, 10, [] { return std::string("3/10 entries"); });
    EXPECT_EQ(out.str(), "\r[#########---------------------]  30%  3/10 entries");
    // Cleared for a message, and drawn again at the next step however soon.
    bar.Clear();
    EXPECT_EQ(out.str().substr(out.str().size() - 4), "\r\033[K");
    out.str("");
    clock.now += 1ms;
    bar.Update(4, 10, [] { return std::string("4/10"); });
    EXPECT_EQ(out.str(), "\r[############------------------]  40%  4/10");
    // Work of no size at all is done.
    out.str("");
    clock.now += 1s;
    bar.Update(0, 0, [] { return std::string(); });
    EXPECT_EQ(out.str(), "\r[##############################] 100%  ");
}

TEST(ProgressBar, AmountsOfBytesShareTheUnitOfTheTotal)
{
    struct Case {
        uint64_t bytes, unitOf;
        const char* text;
    } cases[] = {
        {0, 0, "0 B"},
        {999, 999, "999 B"},
        {1000, 1000, "1.0 kB"},
        {1500, 35'000'000, "0.0 MB"},
        {12'345'678, 35'000'000, "12.3 MB"},
        {35'000'000, 35'000'000, "35.0 MB"},
        {2'500'000'000, 2'500'000'000, "2.5 GB"},
        {7'000'000'000'000'000, 7'000'000'000'000'000, "7000.0 TB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ByteAmount(c.bytes, c.unitOf), c.text) << c.bytes;
}
