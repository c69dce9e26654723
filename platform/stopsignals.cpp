#include "platform/stopsignals.h"

#include <csignal>
#include <iterator>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t caught = 0;

extern "C" void NoteStop(int signal)
{
    if (caught != 0) {
        // Asked twice: the clean-up takes too long for the user.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    caught = signal;
}

} // namespace

StopSignals::StopSignals()
{
    caught = 0;
    struct sigaction action {};
    action.sa_handler = NoteStop;
    sigemptyset(&action.sa_mask);
    // System calls go on after the handler: the work looks at the flag
    // between its steps, not in the middle of one.
    action.sa_flags = SA_RESTART;
    for (size_t k = 0; k < std::size(kSignals); ++k) {
        ::sigaction(kSignals[k], nullptr, &previous_[k]);
        // A signal that the program was started to ignore (nohup, a job in
        // the background of a script) stays ignored.
        if (previous_[k].sa_handler != SIG_IGN)
            ::sigaction(kSignals[k], &action, nullptr);
    }
}

StopSignals::~StopSignals()
{
    for (size_t k = 0; k < std::size(kSignals); ++k)
        ::sigaction(kSignals[k], &previous_[k], nullptr);
}

int StopSignals::Caught() { return caught; }
