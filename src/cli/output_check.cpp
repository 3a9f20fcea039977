#include "cli/output_check.h"

#include <cerrno>
#include <cstring>

namespace cli {

int outputChecked(int status, int failedStatus, const char* program, std::ostream& out, std::ostream& err) {
    out.flush();
    if (out) return status;
    const int reason = errno;
    err << program << ": cannot write standard output";
    if (reason != 0) err << ": " << std::strerror(reason);
    err << '\n';
    return failedStatus;
}

}  // namespace cli
