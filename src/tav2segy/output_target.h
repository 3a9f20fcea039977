#pragma once
// Where the SEG-Y bytes go. A regular OUT (or a missing one) is written as a
// temporary file beside it, renamed over it only when complete; a device, a
// FIFO or standard output is written directly.
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>

namespace tav2segy {

struct OutputTarget {
    int fd = -1;
    bool direct = false;      // a device, a FIFO or standard output
    std::string path;         // OUT with its symbolic links resolved
    std::string tempPath;     // the temporary file, while it exists
    std::string directory;    // of path, synced after the rename
};

enum class OpenOutcome { OPENED, USAGE, FAILED };

// Resolves and checks OUT; refuses an OUT that is IN itself and an existing
// one that the user may not write.
OpenOutcome openOutput(const std::string& out, const struct stat& in, OutputTarget& target, std::string& error);

// Syncs the temporary file and renames it over OUT, then syncs the
// directory; for a direct target only closes it. False with error set on
// failure, the temporary file then removed; when only the directory's sync
// fails, OUT is already the new file and error says so.
bool commitOutput(OutputTarget& target, std::string& error);

// Closes the target and removes the temporary file; OUT stays as it was.
void abandonOutput(OutputTarget& target);

// Writes every byte of count buffers, in as few system calls as it takes.
// False with errno set on failure or when a stop signal came.
bool writeAll(int fd, struct iovec* buffers, int count);

// SIGINT, SIGTERM and SIGHUP set a flag that the write loop polls, unless
// ignored at the start; SIGXFSZ is ignored, so a file-size limit is a failed
// write like a full disk.
void installSignalHandling();
int stopSignal();  // the signal that asked to stop, or 0
// Ends the program the way the signal would have, once the cleanup is done.
[[noreturn]] void endBySignal(int signal);

}  // namespace tav2segy
