#include "segy/output_target.h"

#include <cstdio>

#include "segy/output_path.h"

namespace segy {

using platform::Error;
using platform::FileType;

OpenOutcome openOutput(const std::string& out, const platform::FileStatus& in, OutputTarget& target,
                       std::string& error) {
    target = OutputTarget{};
    if (out == "-") {
        platform::FileStatus status;
        const platform::FileHandle standardOutput = platform::standardOutputHandle();
        if (!platform::fileStatus(standardOutput, status) && status.type == in.type && status.identity == in.identity) {
            error = "standard output is the input file";
            return OpenOutcome::USAGE;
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
    if (!segy::resolveOutputLinks(out, target.path, error)) return OpenOutcome::FAILED;
    platform::FileStatus status;
    const bool exists = !platform::pathStatus(target.path, status);
    if (exists && status.type == in.type && status.identity == in.identity) {
        error = out + " is the input file";
        return OpenOutcome::USAGE;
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
        if (const Error failure = segy::mayWrite(target.path)) {
            error = "cannot write " + out + ": " + failure.text;
            return OpenOutcome::FAILED;
        }
    }

    const std::string directory = segy::directoryOf(target.path);
    const std::string stem = "." + segy::baseNameOf(target.path) + ".";
    if (const Error failure = platform::createTemporaryFile(directory, stem, target.file, target.tempPath)) {
        target.tempPath.clear();
        error = "cannot create a temporary file in " + directory + ": " + failure.text;
        return OpenOutcome::FAILED;
    }
    if (const Error failure = segy::takeOverMode(target.file, exists ? &status : nullptr)) {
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
    if (const Error failure = platform::syncFile(target.file)) {
        error = "cannot write " + target.path + ": " + failure.text;
        abandonOutput(target);
        return false;
    }
    if (const Error failure = platform::closeFile(target.file)) {
        error = "cannot write " + target.path + ": " + failure.text;
        abandonOutput(target);
        return false;
    }

    // No stop between the last check and the rename: a signal now waits.
    const platform::StopMask mask = platform::blockStopRequests();
    if (stopRequest() != platform::StopRequest::NONE) {
        abandonOutput(target);
        platform::unblockStopRequests(mask);
        error = "stopped";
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
    if (const Error failure = segy::syncDirectoryOf(target.path)) {
        error = target.path + " holds the new export, but its name may not survive a crash: cannot sync the directory " +
                segy::directoryOf(target.path) + ": " + failure.text;
        return false;
    }
    return true;
}

void abandonOutput(OutputTarget& target) {
    if (!target.standardOutput) platform::closeFile(target.file);
    target.file = platform::FileHandle{};
    if (!target.tempPath.empty()) platform::deleteFile(target.tempPath);
    target.tempPath.clear();
}

bool writeAll(platform::FileHandle file, platform::ByteRange* ranges, std::size_t count, platform::Error& error) {
    while (count > 0) {
        if (stopRequest() != platform::StopRequest::NONE) {
            error = Error{platform::ErrorKind::INTERRUPTED, 0, "stopped"};
            return false;
        }
        const std::size_t batch = count < platform::GATHER_LIMIT ? count : platform::GATHER_LIMIT;
        const platform::IoResult written = platform::writeGathered(file, ranges, batch);
        if (written.error.kind == platform::ErrorKind::INTERRUPTED) continue;
        if (written.error) {
            error = written.error;
            return false;
        }
        std::size_t left = written.bytes;
        while (count > 0 && left >= ranges->size) {
            left -= ranges->size;
            ++ranges;
            --count;
        }
        if (count > 0) {
            ranges->bytes = static_cast<const unsigned char*>(ranges->bytes) + left;
            ranges->size -= left;
        }
    }
    return true;
}

void installSignalHandling() {
    // No restart: a blocked write returns and the loop sees the flag. A
    // broken pipe still ends the program as it always did.
    platform::StopHandling handling;
    platform::catchStopRequests(handling, false, false);
    platform::ignoreFileSizeSignal();
}

platform::StopRequest stopRequest() { return platform::pendingStopRequest(); }

void endByStop(platform::StopRequest request) { platform::endByStopRequest(request); }

}  // namespace segy
