#pragma once
// The one way the program ends early: a stop carries the exit status up to
// the owner, which closes the output file and returns it. A test or a fuzz
// target catches it without the process ending.
#include "core/console.h"

struct ProgramStop {
    int status;
    int signal = 0;  // the program then ends by this signal, not by the status
};

[[noreturn]] inline void endProgram(Console& console, int status) {
    console.flush();
    throw ProgramStop{status};
}

// The stop after a caught signal; the pending records are already written.
[[noreturn]] inline void endProgramBySignal(Console& console, int signal) {
    console.flush();
    throw ProgramStop{128 + signal, signal};
}

// The status of a program that ends with -1.
constexpr int STATUS_MINUS_ONE = 255;

// A run that went to its end, but some input reads failed: their bytes are 0.
constexpr int STATUS_READS_FAILED = 3;
