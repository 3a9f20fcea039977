#include "tavinfo/stop_signals.h"

#include <cstdlib>
#include <cstring>

namespace tavinfo {

namespace {

constexpr int STOP_SIGNALS[3] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t stopRequest = 0;

extern "C" void noteStopSignal(int signal) { stopRequest = signal; }

}  // namespace

void catchStopSignals(StopSignals& signals) {
    stopRequest = 0;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = noteStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a blocked write returns and the writer sees the flag
    for (int i = 0; i < 3; ++i) {
        signals.caught[i] = false;
        if (sigaction(STOP_SIGNALS[i], nullptr, &signals.previous[i]) != 0) continue;
        if (signals.previous[i].sa_handler == SIG_IGN) continue;
        signals.caught[i] = sigaction(STOP_SIGNALS[i], &action, nullptr) == 0;
    }
}

void restoreStopSignals(StopSignals& signals) {
    for (int i = 0; i < 3; ++i) {
        if (signals.caught[i]) sigaction(STOP_SIGNALS[i], &signals.previous[i], nullptr);
        signals.caught[i] = false;
    }
}

int stopSignal() { return stopRequest; }

void endBySignal(int signal) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal);
}

}  // namespace tavinfo
