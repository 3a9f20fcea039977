#pragma once
// Where the SEG-Y bytes go. A regular OUT (or a missing one) is written as a
// temporary file beside it, renamed over it only when complete; a device, a
// FIFO or standard output is written directly.
#include <cstddef>
#include <string>

#include "platform/platform.h"

namespace segy {

struct OutputTarget {
    platform::FileHandle file;
    bool direct = false;      // a device, a FIFO or standard output
    bool standardOutput = false;
    std::string path;         // OUT with its symbolic links resolved
    std::string tempPath;     // the temporary file, while it exists
};

enum class OpenOutcome { OPENED, USAGE, FAILED };

// Resolves and checks OUT; refuses an OUT that is IN itself and an existing
// one that the user may not write.
OpenOutcome openOutput(const std::string& out, const platform::FileStatus& in, OutputTarget& target,
                       std::string& error);

// Syncs the temporary file and renames it over OUT, then syncs the
// directory; for a direct target only closes it. False with error set on
// failure, the temporary file then removed; when only the directory's sync
// fails, OUT is already the new file and error says so.
bool commitOutput(OutputTarget& target, std::string& error);

// Closes the target and removes the temporary file; OUT stays as it was.
void abandonOutput(OutputTarget& target);

// Writes every byte of count ranges, in as few system calls as it takes.
// False with error set on failure or when a stop was asked for.
bool writeAll(platform::FileHandle file, platform::ByteRange* ranges, std::size_t count, platform::Error& error);

// SIGINT, SIGTERM and SIGHUP (CTRL C, CTRL BREAK and closing the console on
// Windows) set a flag that the write loop polls, unless ignored at the
// start; SIGXFSZ is ignored, so a file-size limit is a failed write like a
// full disk.
void installSignalHandling();
platform::StopRequest stopRequest();  // the stop asked for, or NONE
// Ends the program the way the stop would have, once the cleanup is done.
[[noreturn]] void endByStop(platform::StopRequest request);

}  // namespace segy
