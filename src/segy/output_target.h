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
    std::string tempPath;     // the temporary file, while it exists, as it was made
    // The directory the temporary file was made in, held while it exists,
    // and the file's name there: it is renamed and removed through them.
    platform::FileHandle directory;
    std::string tempName;
    // The end of a failure line when the temporary file could not be
    // removed ("; cannot remove the temporary file ..."), else empty.
    std::string leftBehind;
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
// that the user may not write. A name that leads to a device, a terminal or
// a pipe (/dev/stdout) is written directly.
OpenOutcome openOutput(const std::string& out, std::span<const platform::FileStatus> inputs, OutputTarget& target,
                       std::string& error);
// Standard output as the target; refused when it is one of the inputs, or
// when it is a regular file that standard error writes to as well.
OpenOutcome openStandardOutput(std::span<const platform::FileStatus> inputs, OutputTarget& target,
                               std::string& error);

// Syncs the temporary file and renames it over OUT, then syncs the
// directory; for a direct target only closes it. A stop request pending
// after the sync or just before the rename leaves OUT as it was, and so does
// a directory that no longer stands at OUT's path (moved meanwhile). False
// with error set on failure ("stopped" for a stop), the temporary file then
// removed (or error ends with leftBehind); when only the directory's sync
// fails, OUT is already the new file and error says so.
bool commitOutput(OutputTarget& target, std::string& error);

// Closes the target and removes the temporary file, wherever its directory
// has gone; OUT stays as it was. A file that cannot be removed (its
// directory made read-only) is emptied, and the text returned, kept in
// target.leftBehind for later calls too, names it for the failure line.
const std::string& abandonOutput(OutputTarget& target);

}  // namespace segy
