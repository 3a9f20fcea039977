#pragma once
// SIGINT, SIGTERM and SIGHUP while a temporary picture exists: a flag the
// writer polls, so that it removes the file before the program ends by the
// signal.
#include <csignal>

namespace tavinfo {

struct StopSignals {
    struct sigaction previous[3];
    bool caught[3] = {};
};

// Catches the three signals, but leaves one that is ignored (nohup's SIGHUP)
// ignored.
void catchStopSignals(StopSignals& signals);
// Puts back what was there before.
void restoreStopSignals(StopSignals& signals);
// The signal that asked to stop since the catch, or 0.
int stopSignal();
// Ends the program the way the signal would have, once the cleanup is done.
[[noreturn]] void endBySignal(int signal);

}  // namespace tavinfo
