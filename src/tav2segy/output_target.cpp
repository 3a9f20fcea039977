/*
 * Opens, writes, commits or abandons the output of an export, and handles the signals that may
 * stop it. A regular or missing target gets a temporary file beside it that commitOutput renames
 * into place; standard output, devices and FIFOs are written directly and cannot be undone. After
 * openOutput succeeds, writeAll may run many times, and then exactly one of commitOutput and
 * abandonOutput is due. Stop signals only set a flag, which writeAll polls and commitOutput checks
 * one last time before the rename.
 */
#include "tav2segy/output_target.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include "tavfile/output_path.h"

namespace tav2segy {

namespace {

// The type that a handler may portably set while other code reads it. It holds the number of the
// latest stop signal, with 0 for none.
volatile std::sig_atomic_t stopRequest = 0;

extern "C" void noteStopSignal(int signal) { stopRequest = signal; }

std::string errorText() { return std::strerror(errno); }

}  // namespace

OpenOutcome openOutput(const std::string& out, const struct stat& in, OutputTarget& target, std::string& error) {
    target = OutputTarget{};
    if (out == "-") {
        struct stat status;
        // Device and inode together identify a file whatever its name, so a redirect or a hard
        // link to the input is caught as well.
        if (fstat(STDOUT_FILENO, &status) == 0 && status.st_dev == in.st_dev && status.st_ino == in.st_ino) {
            error = "standard output is the input file";
            return OpenOutcome::USAGE;
        }
        target.fd = STDOUT_FILENO;
        target.direct = true;
        target.path = "standard output";
        return OpenOutcome::OPENED;
    }
    // Links are followed first so that the rename replaces the file they lead to; renaming onto
    // the link would replace the link itself.
    if (!tavfile::resolveOutputLinks(out, target.path, error)) return OpenOutcome::FAILED;
    struct stat status;
    const bool exists = stat(target.path.c_str(), &status) == 0;
    if (exists && status.st_dev == in.st_dev && status.st_ino == in.st_ino) {
        error = out + " is the input file";
        return OpenOutcome::USAGE;
    }
    // A rename would put a regular file in place of the device or FIFO, so these are opened and
    // written as they are. This comes before the test that refuses other non-regular targets.
    if (exists && (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) || S_ISFIFO(status.st_mode))) {
        target.fd = open(target.path.c_str(), O_WRONLY | O_CLOEXEC);
        if (target.fd < 0) {
            error = "cannot open " + out + ": " + errorText();
            return OpenOutcome::FAILED;
        }
        target.direct = true;
        return OpenOutcome::OPENED;
    }
    if (exists && !S_ISREG(status.st_mode)) {
        error = out + (S_ISDIR(status.st_mode) ? ": is a directory" : ": not a regular file, device or FIFO");
        return OpenOutcome::FAILED;
    }
    // A file the user may not write is not replaced behind its back.
    if (exists && !tavfile::mayWrite(target.path)) {
        error = "cannot write " + out + ": " + errorText();
        return OpenOutcome::FAILED;
    }

    target.directory = tavfile::directoryOf(target.path);
    const auto slash = target.path.rfind('/');
    const std::string name = slash == std::string::npos ? target.path : target.path.substr(slash + 1);
    // In the target's own directory, because rename does not work across file systems. mkostemp
    // fills in the X's in this string, so it is copied to tempPath only after the call.
    std::string temp = target.directory + "/." + name + ".XXXXXX";
    target.fd = mkostemp(temp.data(), O_CLOEXEC);
    if (target.fd < 0) {
        error = "cannot create a temporary file in " + target.directory + ": " + errorText();
        return OpenOutcome::FAILED;
    }
    target.tempPath = temp;
    // mkostemp creates the file for its owner alone, so the permissions have to be set explicitly
    // before it takes the target's name.
    if (!tavfile::takeOverMode(target.fd, exists ? &status : nullptr)) {
        error = "cannot set the permissions of " + temp + ": " + errorText();
        abandonOutput(target);
        return OpenOutcome::FAILED;
    }
    return OpenOutcome::OPENED;
}

// On success the target holds the complete export. A failure up to and including the rename
// removes the temporary file and leaves an existing target as it was.
bool commitOutput(OutputTarget& target, std::string& error) {
    if (target.direct) {
        const bool closed = target.fd == STDOUT_FILENO || close(target.fd) == 0;
        target.fd = -1;
        if (!closed) error = "cannot close " + target.path + ": " + errorText();
        return closed;
    }
    // The data must reach the disk before the name does; renamed first, a crash could leave the
    // target's name on an incomplete file.
    if (fsync(target.fd) != 0) {
        error = "cannot write " + target.path + ": " + errorText();
        abandonOutput(target);
        return false;
    }
    if (close(target.fd) != 0) {
        // Forgotten even though close failed, since the number may already be free and reused;
        // abandonOutput would otherwise close it a second time.
        target.fd = -1;
        error = "cannot write " + target.path + ": " + errorText();
        abandonOutput(target);
        return false;
    }
    target.fd = -1;

    // No stop between the last check and the rename: a signal now waits.
    sigset_t stops, before;
    sigemptyset(&stops);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signal);
    sigprocmask(SIG_BLOCK, &stops, &before);
    // A signal that came before the block has set the flag and is seen here; one that comes later
    // is held until the mask is restored, when the rename has been decided.
    if (stopSignal() != 0) {
        abandonOutput(target);
        sigprocmask(SIG_SETMASK, &before, nullptr);
        error = "stopped";
        return false;
    }
    const bool renamed = rename(target.tempPath.c_str(), target.path.c_str()) == 0;
    // Saved because restoring the mask can let a waiting signal in and may itself change errno.
    const int renameError = errno;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (!renamed) {
        errno = renameError;
        error = "cannot rename the temporary file to " + target.path + ": " + errorText();
        abandonOutput(target);
        return false;
    }
    // The temporary name no longer exists, so a later abandonOutput must have nothing to unlink.
    target.tempPath.clear();
    if (!tavfile::syncDirectory(target.directory)) {
        error = target.path + " holds the new export, but its name may not survive a crash: cannot sync the directory " +
                target.directory + ": " + errorText();
        return false;
    }
    return true;
}

// Resets what it releases, so a second call does nothing. Standard output is left open, and a
// direct target keeps whatever was already written.
void abandonOutput(OutputTarget& target) {
    if (target.fd >= 0 && target.fd != STDOUT_FILENO) close(target.fd);
    target.fd = -1;
    if (!target.tempPath.empty()) unlink(target.tempPath.c_str());
    target.tempPath.clear();
}

// Uses up the caller's array: bases and lengths are advanced in place, so it must be filled again
// before another call.
bool writeAll(int fd, struct iovec* buffers, int count) {
    while (count > 0) {
        // Checked before every write, including the retry after an interrupted one. EINTR in errno
        // on return therefore means a stop, since a plain interruption only loops.
        if (stopSignal() != 0) {
            errno = EINTR;
            return false;
        }
        const int batch = count < IOV_MAX ? count : IOV_MAX;
        const ssize_t written = writev(fd, buffers, batch);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        auto left = static_cast<std::size_t>(written);
        // Skips the buffers written in full, then trims the one cut short: with 240 and 4000 bytes
        // and 1000 written, the first is done and the second continues at 760 with 3240 left.
        // Empty buffers are passed over too.
        while (count > 0 && left >= buffers->iov_len) {
            left -= buffers->iov_len;
            ++buffers;
            --count;
        }
        if (count > 0) {
            buffers->iov_base = static_cast<char*>(buffers->iov_base) + left;
            buffers->iov_len -= left;
        }
    }
    return true;
}

void installSignalHandling() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = noteStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a blocked write returns and the loop sees the flag
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // One ignored at the start (nohup's SIGHUP) stays ignored.
        struct sigaction before;
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

int stopSignal() { return stopRequest; }

// Ends the process by the signal itself, so a parent sees a death by signal and not an ordinary
// exit. The _Exit is reached only if raise returns, for instance with the signal blocked; SIGINT,
// 2, then gives 130.
void endBySignal(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}

}  // namespace tav2segy
