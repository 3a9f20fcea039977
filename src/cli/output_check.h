#pragma once
// The last step of a program that writes to standard output.
#include <ostream>

namespace cli {

// Status 0 promises the asked output was written: standard output on a full
// disk or a closed pipe is a failure, told on standard error as "PROGRAM:
// cannot write standard output: REASON", and ends with failedStatus;
// otherwise status is kept. errno is to be 0 before the writes checked.
int outputChecked(int status, int failedStatus, const char* program, std::ostream& out, std::ostream& err);

}  // namespace cli
