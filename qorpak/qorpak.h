// qorpak, the package tool: lists, extracts, prints, creates and checks
// package files from the command line. No Qt and no display.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

inline constexpr int kQorpakDone = 0;
inline constexpr int kQorpakFailed = 1;
inline constexpr int kQorpakUsage = 2;

struct QorpakStreams {
    std::ostream& out;  // listings, entry bytes, verify's report
    std::ostream& err;  // messages and the progress bar
    bool errIsTerminal = false;  // a progress bar is drawn only on a terminal
    // Ctrl+C (SIGINT, SIGTERM, SIGHUP) stops an extraction between two
    // entries, which then cleans up and returns 128 + the signal's number.
    // For the program itself; a test that runs commands in its own
    // process leaves it off.
    bool catchStops = false;
};

// Runs one command; `args` are the arguments after the program name.
// Returns the exit status.
int RunQorpak(const std::vector<std::string>& args, QorpakStreams streams);

std::string QorpakUsageText();
