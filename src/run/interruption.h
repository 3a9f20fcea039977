#pragma once
// SIGINT, SIGTERM, SIGHUP and SIGPIPE during the conversion run: the handler
// only notes the signal; the run looks once per trace, finishes that trace,
// writes what is pending and then ends by the same signal.
#include <csignal>

struct InterruptionHandling {
    struct sigaction previous[4];
    bool installed = false;
};

// Catches the signals from here on, except those ignored when the program
// started, which stay ignored.
void catchInterruptions(InterruptionHandling& handling);
// Puts back what was there before catchInterruptions.
void restoreInterruptions(InterruptionHandling& handling);

// The caught signal, or 0.
int pendingInterruption();
const char* signalName(int signal);

// Restores the signal's default action and raises it, so that the caller
// sees the program end by it. Returns only if the signal did not end it.
void endBySignal(int signal);
