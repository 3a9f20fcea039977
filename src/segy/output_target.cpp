#include "segy/output_target.h"

#include <cstdio>

#include "segy/output_path.h"

namespace segy {

using platform::Error;
using platform::FileType;

namespace {

// Compares type and identity rather than names, so an input reached through another path is still
// recognised.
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
    // If the status cannot be read, the comparisons below are skipped and standard output is still
    // used.
    const bool known = !platform::fileStatus(standardOutput, status);
    if (known && isAnInput(status, inputs)) {
        error = "standard output is the input file";
        return OpenOutcome::USAGE;
    }
    platform::FileStatus messages;
    // Only a regular file is refused: sharing a terminal or a pipe between both streams is normal,
    // but in a file the messages would mix with the data.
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

namespace {

// A name whose links lead where no name stands reaches its file only as
// given: Linux shows /dev/stdout on a pipe as the link "pipe:[N]".
bool reachesDeviceAsGiven(const std::string& out, platform::FileStatus& status) {
    platform::FileStatus reached;
    if (platform::pathStatus(out, reached) || !reached.deviceOrFifo) return false;
    status = reached;
    return true;
}

OpenOutcome openDirect(const std::string& out, OutputTarget& target, std::string& error) {
    if (const Error failure = platform::openForWriting(target.path, target.file)) {
        error = "cannot open " + out + ": " + failure.text;
        return OpenOutcome::FAILED;
    }
    target.direct = true;
    return OpenOutcome::OPENED;
}

// The temporary file beside OUT, made through its directory held open.
OpenOutcome openTemporary(const platform::FileStatus* replaced, OutputTarget& target, std::string& error) {
    const std::string directory = directoryOf(target.path);
    const std::string stem = temporaryStemFor(baseNameOf(target.path));
    Error failure = platform::openDirectory(directory, target.directory);
    if (!failure) failure = platform::createTemporaryFileIn(target.directory, directory, stem, target.file, target.tempPath);
    if (failure) {
        platform::closeFile(target.directory);
        target.tempPath.clear();
        error = "cannot create a temporary file in " + directory + ": " + failure.text;
        return OpenOutcome::FAILED;
    }
    target.tempName = baseNameOf(target.tempPath);
    if (const Error modeFailure = takeOverMode(target.file, replaced)) {
        error = "cannot set the permissions of " + target.tempPath + ": " + modeFailure.text;
        error += abandonOutput(target);
        return OpenOutcome::FAILED;
    }
    return OpenOutcome::OPENED;
}

// Whether the directory held since the temporary file was made still stands
// at OUT's path; else error says where it went.
bool directoryStillThere(const OutputTarget& target, std::string& error) {
    const std::string directory = directoryOf(target.path);
    platform::FileStatus held, there;
    if (!platform::fileStatus(target.directory, held) && !platform::pathStatus(directory, there) && sameFile(held, there))
        return true;
    std::string now;
    const Error where = platform::currentNameOf(target.directory, now);
    if (where.kind == platform::ErrorKind::NOT_FOUND) {
        error = "the directory " + directory + " was removed while " + target.path + " was written";
    } else {
        error = "the directory " + directory + " moved while " + target.path + " was written" +
                (where ? std::string() : " (it is now " + now + ")");
    }
    error += "; " + target.path + " left as it was";
    return false;
}

// Where the temporary file is now, for a line that names it.
std::string temporaryNow(const OutputTarget& target) {
    std::string directory;
    if (platform::currentNameOf(target.directory, directory)) return target.tempPath;
    if (directory.empty() || directory.back() != platform::DIRECTORY_SEPARATOR) directory += platform::DIRECTORY_SEPARATOR;
    return directory + target.tempName;
}

}  // namespace

OpenOutcome openOutput(const std::string& out, std::span<const platform::FileStatus> inputs, OutputTarget& target,
                       std::string& error) {
    const std::string holds = target.holds;
    target = OutputTarget{};
    target.holds = holds;
    if (!resolveOutputLinks(out, target.path, error)) return OpenOutcome::FAILED;
    platform::FileStatus status;
    bool exists = !platform::pathStatus(target.path, status);
    if (!(exists && status.deviceOrFifo) && reachesDeviceAsGiven(out, status)) {
        target.path = out;
        exists = true;
    }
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
    if (exists && status.deviceOrFifo) return openDirect(out, target, error);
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
    return openTemporary(exists ? &status : nullptr, target, error);
}

bool commitOutput(OutputTarget& target, std::string& error) {
    if (target.direct) {
        Error failure;
        if (!target.standardOutput) failure = platform::closeFile(target.file);
        target.file = platform::FileHandle{};
        if (failure) error = "cannot close " + target.path + ": " + failure.text;
        return !failure;
    }
    const auto fail = [&](const std::string& why) {
        error = why;
        error += abandonOutput(target);
        return false;
    };
    const auto stopPending = [] { return platform::pendingStopRequest() != platform::StopRequest::NONE; };
    if (const Error failure = platform::syncFile(target.file)) return fail("cannot write " + target.path + ": " + failure.text);
    // A stop that came during the sync (it may take seconds) is seen here.
    if (stopPending()) return fail("stopped");

    // No stop between the last check and the rename: on POSIX a signal now
    // waits (the callers have joined their other threads); on Windows the
    // console handler runs on a thread of its own, so the check comes as late
    // as it can. The file stays open until it is in place: a failed rename
    // leaves it to be removed (on Windows, through this handle) or emptied.
    const platform::StopMask mask = platform::blockStopRequests();
    std::string why;
    if (stopPending()) {
        why = "stopped";
    } else if (directoryStillThere(target, why)) {
        if (const Error renamed = platform::replaceFromDirectory(target.directory, target.tempName, target.path))
            why = "cannot rename the temporary file to " + target.path + ": " + renamed.text;
    }
    if (!why.empty()) fail(why);
    platform::unblockStopRequests(mask);
    if (!why.empty()) return false;
    target.tempName.clear();
    target.tempPath.clear();
    // Synced already: a close now loses nothing.
    platform::closeFile(target.file);
    platform::closeFile(target.directory);
    if (const Error failure = syncDirectoryOf(target.path)) {
        error = target.path + " holds " + target.holds + ", but its name may not survive a crash: cannot sync the directory " +
                directoryOf(target.path) + ": " + failure.text;
        return false;
    }
    return true;
}

OutputTarget::~OutputTarget() {
    if (!tempName.empty()) abandonOutput(*this);
}

const std::string& abandonOutput(OutputTarget& target) {
    if (!target.tempName.empty()) {
        const Error failure = platform::removeFromDirectory(target.directory, target.file, target.tempName);
        if (failure && failure.kind != platform::ErrorKind::NOT_FOUND) {
            // Its bytes go at least (a directory made read-only keeps its names).
            const bool emptied = target.file.isOpen() && !platform::truncateFile(target.file, 0);
            target.leftBehind = "; cannot remove the temporary file " + temporaryNow(target) + ": " + failure.text +
                                (emptied ? "; it is left empty" : "");
        }
        target.tempName.clear();
        target.tempPath.clear();
    }
    if (!target.standardOutput) platform::closeFile(target.file);
    target.file = platform::FileHandle{};
    platform::closeFile(target.directory);
    return target.leftBehind;
}

}  // namespace segy
