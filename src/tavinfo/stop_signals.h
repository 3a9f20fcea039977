#pragma once
// SIGINT, SIGTERM and SIGHUP (CTRL C, CTRL BREAK and closing the console on
// Windows) while a temporary picture exists: a flag the writer polls, so
// that it removes the file before the program ends by the signal.
#include "platform/platform.h"

namespace tavinfo {

struct StopSignals {
    platform::StopHandling handling;
};

// Catches the three, but leaves one that is ignored (nohup's SIGHUP) ignored.
void catchStopSignals(StopSignals& signals);
// Puts back what was there before.
void restoreStopSignals(StopSignals& signals);
// The stop asked for since the catch, or NONE.
platform::StopRequest stopRequest();
// Ends the program the way the stop would have, once the cleanup is done.
[[noreturn]] void endByStop(platform::StopRequest request);

}  // namespace tavinfo
