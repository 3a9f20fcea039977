// The names a stop is told by, the same on every platform: a Windows
// CTRL C is reported as the SIGINT that Linux users know.
#include "platform/platform.h"

namespace platform {

const char* stopRequestName(StopRequest request) {
    switch (request) {
        case StopRequest::INTERRUPT: return "SIGINT";
        case StopRequest::TERMINATE: return "SIGTERM";
        case StopRequest::HANGUP: return "SIGHUP";
        case StopRequest::BROKEN_PIPE: return "SIGPIPE";
        case StopRequest::NONE: break;
    }
    return "a signal";
}

}  // namespace platform
