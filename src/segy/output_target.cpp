#include "segy/output_target.h"

#include <cstdio>

#include "segy/output_path.h"

namespace segy {

using platform::Error;
using platform::FileType;

namespace {

bool sameFile(const platform::FileStatus& a, const platform::FileStatus& b) {
    return a.type == b.type && a.identity == b.identity;
}

bool isAnInput(const platform::FileStatus& status, std::span<const platform::FileStatus> inputs) {
    for (const platform::FileStatus& input : inputs) {
        if (sameFile(status, input)) return true;
    }
    return false;
}

// Which standard stream, if any, already writes to the file of this status.
const char* standardStreamOf(const platform::FileStatus& status) {
    platform::FileStatus stream;
    if (!platform::fileStatus(platform::standardOutputHandle(), stream) && sameFile(stream, status)) {
        return "standard output";
    }
    if (!platform::fileStatus(platform::standardErrorHandle(), stream) && sameFile(stream, status)) {
        return "standard error";
    }
    return nullptr;
}

}  // namespace

OpenOutcome openStandardOutput(std::span<const platform::FileStatus> inputs, OutputTarget& target,
                               std::string& error) {
    target = OutputTarget{};
    platform::FileStatus status;
    const platform::FileHandle standardOutput = platform::standardOutputHandle();
    const bool known = !platform::fileStatus(standardOutput, status);
    if (known && isAnInput(status, inputs)) {
        error = "standard output is the input file";
        return OpenOutcome::USAGE;
    }
    platform::FileStatus messages;
    if (known && status.type == FileType::REGULAR && !platform::fileStatus(platform::standardErrorHandle(), messages) &&
        sameFile(messages, status)) {
        error = "standard output and standard error are the same file";
        return OpenOutcome::FAILED;
    }
    // The data leaves past the C library, which must not translate it either.
    std::fflush(stdout);
    platform::setBinaryMode(stdout);
    target.file = standardOutput;
    target.direct = true;
    target.standardOutput = true;
    target.path = "standard output";
    return OpenOutcome::OPENED;
}

OpenOutcome openOutput(const std::string& out, std::span<const platform::FileStatus> inputs, OutputTarget& target,
                       std::string& error) {
    const std::string holds = target.holds;
    target = OutputTarget{};
    target.holds = holds;
    if (!resolveOutputLinks(out, target.path, error)) return OpenOutcome::FAILED;
    platform::FileStatus status;
    const bool exists = !platform::pathStatus(target.path, status);
    if (exists && isAnInput(status, inputs)) {
        error = out + " is the input file";
        return OpenOutcome::USAGE;
    }
    // The rename would leave the stream writing to the old file: its text lost.
    if (exists && status.type == FileType::REGULAR) {
        if (const char* stream = standardStreamOf(status)) {
            error = out + " is also " + stream;
            return OpenOutcome::FAILED;
        }
    }
    if (exists && status.deviceOrFifo) {
        if (const Error failure = platform::openForWriting(target.path, target.file)) {
            error = "cannot open " + out + ": " + failure.text;
            return OpenOutcome::FAILED;
        }
        target.direct = true;
        return OpenOutcome::OPENED;
    }
    if (exists && status.type != FileType::REGULAR) {
        error = out + (status.type == FileType::DIRECTORY ? ": is a directory" : ": not a regular file, device or FIFO");
        return OpenOutcome::FAILED;
    }
    // A file the user may not write is not replaced behind its back.
    if (exists) {
        if (const Error failure = mayWrite(target.path)) {
            error = "cannot write " + out + ": " + failure.text;
            return OpenOutcome::FAILED;
        }
    }

    const std::string directory = directoryOf(target.path);
    const std::string stem = temporaryStemFor(baseNameOf(target.path));
    if (const Error failure = platform::createTemporaryFile(directory, stem, target.file, target.tempPath)) {
        target.tempPath.clear();
        error = "cannot create a temporary file in " + directory + ": " + failure.text;
        return OpenOutcome::FAILED;
    }
    if (const Error failure = takeOverMode(target.file, exists ? &status : nullptr)) {
        error = "cannot set the permissions of " + target.tempPath + ": " + failure.text;
        abandonOutput(target);
        return OpenOutcome::FAILED;
    }
    return OpenOutcome::OPENED;
}

bool commitOutput(OutputTarget& target, std::string& error) {
    if (target.direct) {
        Error failure;
        if (!target.standardOutput) failure = platform::closeFile(target.file);
        target.file = platform::FileHandle{};
        if (failure) error = "cannot close " + target.path + ": " + failure.text;
        return !failure;
    }
    auto stopped = [&] {
        if (platform::pendingStopRequest() == platform::StopRequest::NONE) return false;
        error = "stopped";
        return true;
    };
    if (const Error failure = platform::syncFile(target.file)) {
        error = "cannot write " + target.path + ": " + failure.text;
        abandonOutput(target);
        return false;
    }
    // A stop that came during the sync (it may take seconds) is seen here.
    if (stopped()) {
        abandonOutput(target);
        return false;
    }
    if (const Error failure = platform::closeFile(target.file)) {
        error = "cannot write " + target.path + ": " + failure.text;
        abandonOutput(target);
        return false;
    }

    // No stop between the last check and the rename: on POSIX a signal now
    // waits (the callers have joined their other threads); on Windows the console handler runs on a thread of its own, so
    // the check comes as late as it can.
    const platform::StopMask mask = platform::blockStopRequests();
    if (stopped()) {
        abandonOutput(target);
        platform::unblockStopRequests(mask);
        return false;
    }
    const Error renamed = platform::replaceFile(target.tempPath, target.path);
    platform::unblockStopRequests(mask);
    if (renamed) {
        error = "cannot rename the temporary file to " + target.path + ": " + renamed.text;
        abandonOutput(target);
        return false;
    }
    target.tempPath.clear();
    if (const Error failure = syncDirectoryOf(target.path)) {
        error = target.path + " holds " + target.holds + ", but its name may not survive a crash: cannot sync the directory " +
                directoryOf(target.path) + ": " + failure.text;
        return false;
    }
    return true;
}

OutputTarget::~OutputTarget() {
    if (!tempPath.empty()) abandonOutput(*this);
}

void abandonOutput(OutputTarget& target) {
    if (!target.standardOutput) platform::closeFile(target.file);
    target.file = platform::FileHandle{};
    if (!target.tempPath.empty()) platform::deleteFile(target.tempPath);
    target.tempPath.clear();
}

}  // namespace segy
