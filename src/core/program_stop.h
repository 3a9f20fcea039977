#pragma once
// The one way the program ends early: a stop carries the exit status up to
// the owner, which closes the output file and returns it. A test or a fuzz
// target catches it without the process ending.
#include "core/console.h"
#include "platform/platform.h"

namespace core {

struct ProgramStop {
    int status;
    // The program then ends the way this request would end it, not by the status.
    platform::StopRequest request = platform::StopRequest::NONE;
};

[[noreturn]] inline void endProgram(Console& console, int status) {
    console.flush();
    throw ProgramStop{status};
}

// The stop after a caught stop request; the pending records are already written.
[[noreturn]] inline void endProgramByStopRequest(Console& console, platform::StopRequest request) {
    console.flush();
    throw ProgramStop{platform::stopRequestStatus(request), request};
}

// The status of a program that ends with -1.
constexpr int STATUS_MINUS_ONE = 255;

// A run that went to its end, but some input reads failed: their bytes are 0.
constexpr int STATUS_READS_FAILED = 3;

}  // namespace core
