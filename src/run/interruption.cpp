/*
 * Turns four termination signals into a flag that the run can poll, and can afterwards end the
 * process by the signal itself. The handler only stores the number, so a later signal replaces an
 * earlier one. Catching comes first, since restoring relies on the actions saved then.
 */
#include "run/interruption.h"

namespace {

constexpr int CAUGHT_SIGNALS[4] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The one global of the program: all a signal handler may safely touch.
volatile std::sig_atomic_t caughtSignal = 0;

extern "C" void noteSignal(int signal) { caughtSignal = signal; }

}  // namespace

void catchInterruptions(InterruptionHandling& handling) {
    caughtSignal = 0;
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    // System calls that can be restarted resume after the handler instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 4; ++i) {
        sigaction(CAUGHT_SIGNALS[i], nullptr, &handling.previous[i]);
        // Under nohup, for example, SIGHUP arrives ignored and must stay so.
        if (handling.previous[i].sa_handler == SIG_IGN) continue;
        sigaction(CAUGHT_SIGNALS[i], &action, nullptr);
    }
    handling.installed = true;
}

void restoreInterruptions(InterruptionHandling& handling) {
    if (!handling.installed) return;
    for (int i = 0; i < 4; ++i) sigaction(CAUGHT_SIGNALS[i], &handling.previous[i], nullptr);
    handling.installed = false;
}

int pendingInterruption() { return caughtSignal; }

const char* signalName(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        case SIGPIPE: return "SIGPIPE";
        default: return "a signal";
    }
}

void endBySignal(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    // A blocked signal would stay pending after raise and not end the process.
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
}
