// Ctrl+C and its kin during the long work of a command-line program. While
// a StopSignals lives, SIGINT, SIGTERM and SIGHUP no longer end the process
// at once: the signal is noted, and the work asks Caught() between two steps,
// stops there and cleans up. A second signal while the first one is being
// dealt with ends the process as the signal would have. The handlers in
// place before come back when it goes.
#pragma once

#include <csignal>

class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal that asked the work to stop, or 0.
    static int Caught();

private:
    struct sigaction previous_[3] {};
};

// The exit status of a program that stopped because of `signal`, as the
// shell reports one that the signal ended: 128 + its number (130 for Ctrl+C).
inline int StoppedBySignalStatus(int signal) { return 128 + signal; }
