// SIGINT and SIGTERM for the headless tools: the first one asks the tool's loop to stop, so the
// player is torn down as at the end of a run; the tool then exits with 128 + the signal's number.
#pragma once

#include <csignal>

namespace vektools {

inline volatile std::sig_atomic_t gStopSignal = 0;

inline void onStopSignal(int signal) {
    gStopSignal = signal;
}

inline void installStopSignals() {
    struct sigaction action {};
    action.sa_handler = &onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// For a tool that writes a file: besides SIGINT and SIGTERM, the other signals that end a run
// from outside by default (a closed terminal, SIGQUIT, a reader of its output gone, the file
// size limit) stop it the same way, so that it removes what it has half written rather than
// dying beside it. A write that the signal interrupts fails (EPIPE, EFBIG) instead of killing
// the tool, and the loop's stop check ends the run.
inline void installFileStopSignals() {
    installStopSignals();
    struct sigaction action {};
    action.sa_handler = &onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ}) sigaction(signal, &action, nullptr);
}

inline bool stopRequested() {
    return gStopSignal != 0;
}

// The exit status for a run that a signal stopped.
inline int stoppedExitCode() {
    return 128 + static_cast<int>(gStopSignal);
}

}  // namespace vektools
