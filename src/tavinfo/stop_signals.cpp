#include "tavinfo/stop_signals.h"

namespace tavinfo {

void catchStopSignals(StopSignals& signals) {
    // No restart: a blocked write returns and the writer sees the flag. A
    // broken pipe is left as it was.
    platform::catchStopRequests(signals.handling, false, false);
}

void restoreStopSignals(StopSignals& signals) { platform::releaseStopRequests(signals.handling); }

platform::StopRequest stopRequest() { return platform::pendingStopRequest(); }

void endByStop(platform::StopRequest request) { platform::endByStopRequest(request); }

}  // namespace tavinfo
