/*
 * Draws a text bar over itself on one line, with Update deciding from the clock whether a call
 * draws at all. Clear wipes the line only when a bar is on it, so extra calls and the destructor
 * write nothing more.
 */
#include "platform/progressbar.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

ProgressBar::ProgressBar(std::ostream& out, bool enabled, std::function<Clock::time_point()> now)
    : out_(out), enabled_(enabled), now_(std::move(now))
{
    start_ = Now();
}

ProgressBar::~ProgressBar() { Clear(); }

ProgressBar::Clock::time_point ProgressBar::Now() const { return now_ ? now_() : Clock::now(); }

void ProgressBar::Update(uint64_t done, uint64_t total, const std::function<std::string()>& text)
{
    if (!enabled_)
        return;
    const auto now = Now();
    // The delay counts only until the first draw; after a Clear the bar returns at the next
    // Update.
    if (!everDrawn_ && now - start_ < kDelay)
        return;
    // The last step is always drawn, so that a bar on show ends full.
    if (drawn_ && now - lastDraw_ < kRedraw && done < total)
        return;
    lastDraw_ = now;
    // 300 of 1000 gives 300 per mille, so 9 of 30 cells and "30%"; a total of 0 counts as full.
    const uint64_t part = total == 0 ? 1000 : std::min<uint64_t>(1000, done * 1000 / total);  // per mille
    const int filled = static_cast<int>(part * kWidth / 1000);
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(part / 10));
    out_ << "\r[" << std::string(size_t(filled), '#') << std::string(size_t(kWidth - filled), '-') << "] " << percent
         << "  " << text();
    out_.flush();
    drawn_ = true;
    everDrawn_ = true;
}

void ProgressBar::Clear()
{
    if (!drawn_)
        return;
    out_ << "\r\033[K";
    out_.flush();
    drawn_ = false;
}

std::string ByteAmount(uint64_t bytes, uint64_t unitOf)
{
    static const char* const kUnits[] = {"kB", "MB", "GB", "TB"};
    if (unitOf < 1000)
        return std::to_string(bytes) + " B";
    double scale = 1000;
    int unit = 0;
    // With unitOf 1500000 the scale becomes 1000000, so 100000 bytes read "0.1 MB".
    while (unit < 3 && unitOf >= scale * 1000) {
        scale *= 1000;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", double(bytes) / scale, kUnits[unit]);
    return text;
}
