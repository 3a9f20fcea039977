#pragma once
// Where an exporter's bytes go. A regular OUT (or a missing one) is written
// as a temporary file beside it, renamed over it only when complete; a
// device, a FIFO or standard output is written directly.
#include <span>
#include <string>

#include "platform/platform.h"

namespace segy {

struct OutputTarget {
    platform::FileHandle file;
    bool direct = false;      // a device, a FIFO or standard output
    bool standardOutput = false;
    std::string path;         // OUT with its symbolic links resolved
    std::string tempPath;     // the temporary file, while it exists
    // What OUT holds once replaced, for the line of a failed directory sync.
    std::string holds = "the new export";

    // One owner: assigned only from a fresh target. An owner that unwinds
    // (a failed allocation, say) takes the temporary file with it.
    OutputTarget() = default;
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;
    OutputTarget& operator=(OutputTarget&&) = default;
    ~OutputTarget();
};

enum class OpenOutcome { OPENED, USAGE, FAILED };

// Resolves and checks OUT; refuses an OUT that is one of the inputs (USAGE),
// that standard output or standard error writes to, and an existing one
// that the user may not write.
OpenOutcome openOutput(const std::string& out, std::span<const platform::FileStatus> inputs, OutputTarget& target,
                       std::string& error);
// Standard output as the target; refused when it is one of the inputs, or
// when it is a regular file that standard error writes to as well.
OpenOutcome openStandardOutput(std::span<const platform::FileStatus> inputs, OutputTarget& target,
                               std::string& error);

// Syncs the temporary file and renames it over OUT, then syncs the
// directory; for a direct target only closes it. A stop request pending
// after the sync or just before the rename leaves OUT as it was. False with
// error set on failure ("stopped" for a stop), the temporary file then
// removed; when only the directory's sync fails, OUT is already the new
// file and error says so.
bool commitOutput(OutputTarget& target, std::string& error);

// Closes the target and removes the temporary file; OUT stays as it was.
void abandonOutput(OutputTarget& target);

}  // namespace segy
