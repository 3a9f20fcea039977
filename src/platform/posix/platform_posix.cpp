#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>

namespace platform {

namespace {

Error lastError() { return errorFromCode(errno); }

FileType typeOf(mode_t mode) {
    if (S_ISREG(mode)) return FileType::REGULAR;
    if (S_ISDIR(mode)) return FileType::DIRECTORY;
    // Reached only for a status from lstat: stat and fstat report what a link leads to, not the
    // link.
    if (S_ISLNK(mode)) return FileType::SYMBOLIC_LINK;
    return FileType::OTHER;
}

FileStatus statusFrom(const struct stat& status) {
    FileStatus result;
    result.type = typeOf(status.st_mode);
    // Device and inode together identify a file: an inode number alone can occur again on another
    // file system.
    result.identity.device = static_cast<std::uint64_t>(status.st_dev);
    result.identity.index = static_cast<std::uint64_t>(status.st_ino);
    result.size = static_cast<std::int64_t>(status.st_size);
    // Drops the type bits and keeps the permissions with the set-id and sticky bits: 0100644
    // becomes 0644.
    result.mode = static_cast<std::uint32_t>(status.st_mode & 07777);
    result.owner = static_cast<std::uint32_t>(status.st_uid);
    result.group = static_cast<std::uint32_t>(status.st_gid);
    result.deviceOrFifo = S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) || S_ISFIFO(status.st_mode);
    result.links = static_cast<std::uint64_t>(status.st_nlink);
    return result;
}

int descriptorOf(FileHandle file) { return static_cast<int>(file.value); }

// An empty directory adds no slash, since "/name" would mean the root: "" and "a" give "a", "/"
// and "a" give "/a", "d" and "a" give "d/a".
std::string joined(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// The order is a contract: a StopRequest's value less one is the index here, so TERMINATE must be
// 2 to find SIGTERM at index 1. The ignoredBefore and blockedBefore arrays use the same indexes.
constexpr int STOP_SIGNALS[STOP_REQUEST_KINDS] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The one global of the programs: all a signal handler may safely touch.
// The handler runs on whichever thread the system picks (seg2sgy has up to
// 13), and the others poll the flag, so it is a lock-free atomic: a
// volatile sig_atomic_t is only safe within one thread.
std::atomic<int> caughtSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void noteStopSignal(int signal) { caughtSignal.store(signal, std::memory_order_relaxed); }

}  // namespace

// Code 0 gives the default Error, which stands for success. Callers branch on the kind, so codes
// that call for the same reaction share one, while code and text keep the exact cause.
Error errorFromCode(int code) {
    Error error;
    if (code == 0) return error;
    error.code = code;
    error.text = std::strerror(code);
    switch (code) {
        case ENOENT: error.kind = ErrorKind::NOT_FOUND; break;
        case EEXIST: error.kind = ErrorKind::EXISTS; break;
        case EAGAIN: error.kind = ErrorKind::WOULD_BLOCK; break;
        case EINTR: error.kind = ErrorKind::INTERRUPTED; break;
        case ENOSPC: case EDQUOT: error.kind = ErrorKind::NO_SPACE; break;
        case EFBIG: error.kind = ErrorKind::TOO_LARGE; break;
        case EACCES: case EPERM: case EROFS: case ETXTBSY: error.kind = ErrorKind::ACCESS; break;
        case EINVAL: case ENOTSUP: case ENOSYS: error.kind = ErrorKind::NOT_SUPPORTED; break;
        default: error.kind = ErrorKind::OTHER; break;
    }
    return error;
}

Error shortReadError() { return errorFromCode(EIO); }

Error openForReading(const std::string& path, FileHandle& file) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the caller can
    // then look at the type and refuse it. O_CLOEXEC keeps the descriptor out of programs started
    // later.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return lastError();
    file = FileHandle{descriptor, false};
    return {};
}

// Opens an existing file first and creates one only if that finds nothing, so that created is
// exact. O_EXCL does not create through a link that leads nowhere, so such links are followed by
// hand, and path ends up as the name that was really opened. After 41 rounds without a file the
// answer is ELOOP.
Error openForAppendingFollowingLinks(std::string& path, FileHandle& file, bool& created) {
    constexpr int MOST_HOPS = 40;
    created = false;
    for (int hop = 0; hop <= MOST_HOPS; ++hop) {
        int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (descriptor < 0 && errno != ENOENT) return lastError();
        if (descriptor < 0) {
            // O_EXCL makes this fail with EEXIST if the name has appeared since the open above, so
            // a file made by another program is not counted as created here.
            descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            created = descriptor >= 0;
        }
        if (descriptor >= 0) {
            file = FileHandle{descriptor, true};
            return {};
        }
        if (errno != EEXIST) return lastError();
        // Either another program made the file just now (the next round opens
        // it), or the name is a link to nothing.
        char target[4096];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
        if (length < 0) {
            if (errno == EINVAL) continue;  // not a link: made meanwhile
            return lastError();
        }
        if (length == 0) return errorFromCode(ENOENT);
        // readlink cuts a long target without saying so; a full buffer may hold only part of it
        // and cannot be used as a path.
        if (static_cast<std::size_t>(length) == sizeof target) return errorFromCode(ENAMETOOLONG);
        const std::string next(target, static_cast<std::size_t>(length));
        const std::size_t slash = path.rfind('/');
        // A relative target counts from the link's own directory: "logs/a" pointing to "b" becomes
        // "logs/b", while a target "/var/b" replaces the whole path.
        path = next.front() == '/' || slash == std::string::npos ? next : path.substr(0, slash + 1) + next;
    }
    return errorFromCode(ELOOP);
}

// Opens the path anew and compares device and inode with the open file, since the name may have
// been given to another file meanwhile. On a mismatch the caller gets ESTALE and reader stays as
// it was.
Error reopenForReading(FileHandle file, const std::string& path, FileHandle& reader) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return lastError();
    struct stat ours {}, theirs {};
    if (::fstat(descriptor, &theirs) != 0 || ::fstat(descriptorOf(file), &ours) != 0) {
        // Taken before close, which may set errno itself.
        const Error error = lastError();
        ::close(descriptor);
        return error;
    }
    if (ours.st_dev != theirs.st_dev || ours.st_ino != theirs.st_ino) {
        ::close(descriptor);
        return errorFromCode(ESTALE);
    }
    reader = FileHandle{descriptor, false};
    return {};
}

Error openForWriting(const std::string& path, FileHandle& file) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) return lastError();
    file = FileHandle{descriptor, false};
    return {};
}

Error closeFile(FileHandle& file) {
    if (!file.isOpen()) return {};
    const int result = ::close(descriptorOf(file));
    // Reset even if close failed: the number may already belong to another open file, and a second
    // close would hit that one.
    file = FileHandle{};
    // After EINTR the descriptor is gone on Linux: nothing to retry.
    return result == 0 || errno == EINTR ? Error{} : lastError();
}

Error fileStatus(FileHandle file, FileStatus& status) {
    struct stat found {};
    if (::fstat(descriptorOf(file), &found) != 0) return lastError();
    status = statusFrom(found);
    return {};
}

Error pathStatus(const std::string& path, FileStatus& status, bool followLinks) {
    struct stat found {};
    if ((followLinks ? ::stat(path.c_str(), &found) : ::lstat(path.c_str(), &found)) != 0) return lastError();
    status = statusFrom(found);
    return {};
}

// pread takes the offset as an argument and leaves the file position alone. Zero bytes without an
// error means the end of the file; fewer bytes than asked for is a normal result, so callers must
// look at the count.
IoResult readAt(FileHandle file, void* bytes, std::size_t count, std::int64_t offset) {
    IoResult result;
    const ssize_t read = ::pread(descriptorOf(file), bytes, count, static_cast<off_t>(offset));
    if (read < 0) result.error = lastError();
    else result.bytes = static_cast<std::size_t>(read);
    return result;
}

IoResult writeSome(FileHandle file, const void* bytes, std::size_t count) {
    IoResult result;
    const ssize_t written = ::write(descriptorOf(file), bytes, count);
    if (written < 0) result.error = lastError();
    else result.bytes = static_cast<std::size_t>(written);
    return result;
}

// Hands over at most GATHER_LIMIT ranges in one call and may write only part of those. The caller
// has to go on from the returned byte count, not from the number of ranges it passed.
IoResult writeGathered(FileHandle file, const ByteRange* ranges, std::size_t count) {
    static_assert(GATHER_LIMIT <= IOV_MAX);
    struct iovec vectors[GATHER_LIMIT];
    if (count > GATHER_LIMIT) count = GATHER_LIMIT;
    for (std::size_t i = 0; i < count; ++i) {
        vectors[i].iov_base = const_cast<void*>(ranges[i].bytes);
        vectors[i].iov_len = ranges[i].size;
    }
    IoResult result;
    const ssize_t written = ::writev(descriptorOf(file), vectors, static_cast<int>(count));
    if (written < 0) result.error = lastError();
    else result.bytes = static_cast<std::size_t>(written);
    return result;
}

Error syncFile(FileHandle file) {
    for (;;) {
        if (::fsync(descriptorOf(file)) == 0) return {};
        if (errno != EINTR) break;
    }
    Error error = lastError();
    // fsync answers EROFS for special files that cannot be synced. errorFromCode would file that
    // under ACCESS, as for an open on a read-only file system; here it means the same as EINVAL,
    // which is NOT_SUPPORTED already.
    if (errno == EROFS) error.kind = ErrorKind::NOT_SUPPORTED;
    return error;
}

// Only asks Linux to begin writing the dirty pages of the range; it promises nothing about
// durability, which still takes syncFile. The result is dropped because nothing depends on it.
void startWriteback(FileHandle file, std::int64_t offset, std::int64_t length) {
#ifdef __linux__
    ::sync_file_range(descriptorOf(file), static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
#else
    (void)file;
    (void)offset;
    (void)length;
#endif
}

Error truncateFile(FileHandle file, std::int64_t length) {
    if (::ftruncate(descriptorOf(file), static_cast<off_t>(length)) != 0) return lastError();
    return {};
}

// flock ties the lock to the open file, not to the process: a second open of the same path
// conflicts even within one program, and the lock goes when the last descriptor for that open is
// closed. LOCK_NB reports a held lock as WOULD_BLOCK instead of waiting.
Error lockFile(FileHandle file, LockKind kind) {
    const int operation = (kind == LockKind::EXCLUSIVE ? LOCK_EX : LOCK_SH) | LOCK_NB;
    if (::flock(descriptorOf(file), operation) == 0) return {};
    Error error = lastError();
    if (errno == EWOULDBLOCK) error.kind = ErrorKind::WOULD_BLOCK;
    return error;
}

Error unlockFile(FileHandle file) {
    if (::flock(descriptorOf(file), LOCK_UN) != 0) return lastError();
    return {};
}

Error createTemporaryFile(const std::string& directory, const std::string& stem, FileHandle& file,
                          std::string& path) {
    std::string pattern = joined(directory, stem + "XXXXXX");
    // mkostemp writes the chosen letters over the six X in place, so pattern holds the real name
    // afterwards. The file is created for its owner alone; wider access takes setFileMode.
    const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0) return lastError();
    file = FileHandle{descriptor, false};
    path = pattern;
    return {};
}

// rename swaps the name in one step, so others see either the old file or the new one. Both paths
// must be on one file system, and the new name is sure to survive a crash only after the directory
// is synced.
Error replaceFile(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return lastError();
    return {};
}

Error deleteFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0) return lastError();
    return {};
}

Error readSymbolicLink(const std::string& path, std::string& target) {
    std::vector<char> name(4096);
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), name.data(), name.size());
        if (length < 0) return lastError();
        // A result that fills the buffer may be cut, so only a shorter one is accepted. Otherwise
        // the buffer doubles from 4096 up to 1048576 bytes before giving up.
        if (static_cast<std::size_t>(length) < name.size()) {
            target.assign(name.data(), static_cast<std::size_t>(length));
            return {};
        }
        if (name.size() >= (1u << 20)) return errorFromCode(ENAMETOOLONG);
        name.resize(name.size() * 2);
    }
}

Error resolveSymbolicLinks(const std::string& path, std::string& resolved) {
    char* name = ::realpath(path.c_str(), nullptr);
    if (name == nullptr) return lastError();
    resolved = name;
    std::free(name);
    return {};
}

Error setFileMode(FileHandle file, std::uint32_t mode) {
    if (::fchmod(descriptorOf(file), static_cast<mode_t>(mode)) != 0) return lastError();
    return {};
}

Error setFileOwner(FileHandle file, std::uint32_t owner) {
    // An id of -1 tells fchown to leave that half alone, so owner and group can be set, and fail,
    // separately.
    if (::fchown(descriptorOf(file), static_cast<uid_t>(owner), static_cast<gid_t>(-1)) != 0) return lastError();
    return {};
}

Error setFileGroup(FileHandle file, std::uint32_t group) {
    if (::fchown(descriptorOf(file), static_cast<uid_t>(-1), static_cast<gid_t>(group)) != 0) return lastError();
    return {};
}

std::uint32_t creationModeMask() {
    // umask can only be read by setting it: set it back at once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return static_cast<std::uint32_t>(mask);
}

// access checks with the real user id, not the effective one, and the answer can be outdated by
// the time the file is opened.
Error checkWritable(const std::string& path) {
    if (::access(path.c_str(), W_OK) != 0) return lastError();
    return {};
}

// "a/b" gives "a", "/b" gives "/" and "b" gives ".", so the result can always be opened as a
// directory and is not empty.
std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A new or renamed entry is stored in the directory, not in the file, so syncing the file alone
// does not make its name durable.
Error syncDirectoryOf(const std::string& path) {
    const int directory = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return lastError();
    int result = 0;
    do result = ::fsync(directory);
    while (result != 0 && errno == EINTR);
    Error error = result == 0 ? Error{} : lastError();
    ::close(directory);
    return error;
}

// Holding the directory open lets syncDirectory reach the same one later, even if it was renamed
// or the working directory changed.
Error openDirectoryOf(const std::string& path, FileHandle& directory) {
    const int descriptor = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return lastError();
    directory = FileHandle{descriptor, false};
    return {};
}

Error syncDirectory(FileHandle directory) {
    int result = 0;
    do result = ::fsync(descriptorOf(directory));
    while (result != 0 && errno == EINTR);
    return result == 0 ? Error{} : lastError();
}

Error listDirectory(const std::string& directory, std::vector<std::string>& names) {
    DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
    if (listing == nullptr) return lastError();
    names.clear();
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(listing);
    return {};
}

std::string temporaryDirectory() {
    const char* directory = std::getenv("TMPDIR");
    return directory != nullptr && *directory != '\0' ? directory : "/tmp";
}

bool failedWriteLostReader(int writeErrno) { return writeErrno == EPIPE; }

bool consoleClosesWithProgram() { return false; }

FileHandle standardOutputHandle() { return FileHandle{STDOUT_FILENO, false}; }

FileHandle standardErrorHandle() { return FileHandle{STDERR_FILENO, false}; }

// open returns the lowest free number, so filling gaps from 0 upwards puts /dev/null exactly where
// a stream was closed. Otherwise the next file opened could become descriptor 2 and receive the
// error messages. It has to run before other files are opened.
bool keepStandardStreamsOpen() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor)
        if (::fcntl(descriptor, F_GETFD) < 0 && errno == EBADF && ::open("/dev/null", O_RDWR) != descriptor)
            return false;
    return true;
}

std::FILE* openStream(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

void setBinaryMode(std::FILE*) {}

void prepareConsole() {}

ConsoleRead readConsoleLine(std::FILE*, std::string&) { return ConsoleRead::NOT_CONSOLE; }

Error currentDirectory(std::string& directory) {
    std::vector<char> name(4096);
    for (;;) {
        if (::getcwd(name.data(), name.size()) != nullptr) {
            directory = name.data();
            return {};
        }
        // ERANGE alone means that the buffer is too small; other errors would not go away with a
        // larger one.
        if (errno != ERANGE || name.size() >= (1u << 20)) return lastError();
        name.resize(name.size() * 2);
    }
}

Error changeDirectory(const std::string& directory) {
    if (::chdir(directory.c_str()) != 0) return lastError();
    return {};
}

// A variable that is set but empty gives an empty string, an unset one gives nullopt.
std::optional<std::string> environmentVariable(const char* name) {
    if (const char* value = std::getenv(name)) return std::string(value);
    return std::nullopt;
}

std::string executableDirectory() {
    std::vector<char> name(4096);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", name.data(), name.size());
        if (length < 0) return {};
        if (static_cast<std::size_t>(length) < name.size())
            return directoryOf(std::string(name.data(), static_cast<std::size_t>(length)));
        if (name.size() >= (1u << 20)) return {};
        name.resize(name.size() * 2);
    }
}

void catchStopRequests(StopHandling& handling, bool restartCalls) { catchStopRequests(handling, restartCalls, true); }

void catchStopRequests(StopHandling& handling, bool restartCalls, bool catchBrokenPipe) {
    caughtSignal = 0;
    struct sigaction action {};
    action.sa_handler = noteStopSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART many interrupted calls resume by themselves; without it they fail with
    // EINTR, so a blocked program gets to check pendingStopRequest.
    action.sa_flags = restartCalls ? SA_RESTART : 0;
    for (int i = 0; i < STOP_REQUEST_KINDS; ++i) {
        struct sigaction previous {};
        ::sigaction(STOP_SIGNALS[i], nullptr, &previous);
        // A signal ignored from the start, as nohup does with SIGHUP, stays ignored. The state is
        // recorded before the SIGPIPE exception below because releaseStopRequests reads it for all
        // kinds.
        handling.ignoredBefore[i] = previous.sa_handler == SIG_IGN;
        if (STOP_SIGNALS[i] == SIGPIPE && !catchBrokenPipe) continue;
        if (!handling.ignoredBefore[i]) ::sigaction(STOP_SIGNALS[i], &action, nullptr);
    }
    handling.installed = true;
}

// Puts back ignoring or the default action. The flag is left alone, so a request caught earlier
// can still be read by pendingStopRequest.
void releaseStopRequests(StopHandling& handling) {
    if (!handling.installed) return;
    for (int i = 0; i < STOP_REQUEST_KINDS; ++i) {
        struct sigaction action {};
        action.sa_handler = handling.ignoredBefore[i] ? SIG_IGN : SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(STOP_SIGNALS[i], &action, nullptr);
    }
    handling.installed = false;
}

void endAtOnceOnStopRequests() {}

StopRequest pendingStopRequest() {
    switch (caughtSignal.load(std::memory_order_relaxed)) {
        case 0: return StopRequest::NONE;
        case SIGINT: return StopRequest::INTERRUPT;
        case SIGTERM: return StopRequest::TERMINATE;
        case SIGHUP: return StopRequest::HANGUP;
        default: return StopRequest::BROKEN_PIPE;
    }
}

int stopRequestSignal(StopRequest request) {
    return request == StopRequest::NONE ? 0 : STOP_SIGNALS[static_cast<int>(request) - 1];
}

// Ends the process by the signal itself, so that a parent shell sees a death by signal and not an
// ordinary exit. That takes the default action and an unblocked signal; the exit below serves only
// if raise returns. NONE is treated as SIGTERM.
void endByStopRequest(StopRequest request) {
    const int signal = request == StopRequest::NONE ? SIGTERM : STOP_SIGNALS[static_cast<int>(request) - 1];
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    std::_Exit(128 + signal);
}

int stopRequestStatus(StopRequest request) {
    // The shell convention for a death by signal: SIGINT, number 2, gives 130 and SIGTERM, number
    // 15, gives 143.
    return 128 + (request == StopRequest::NONE ? SIGTERM : STOP_SIGNALS[static_cast<int>(request) - 1]);
}

// sigprocmask masks the calling thread only: the step is safe only where
// every other thread has ended (each caller's threads are joined by then),
// else the system would hand the signal to one of them.
StopMask blockStopRequests() {
    sigset_t stops, before;
    sigemptyset(&stops);
    for (const int signal : STOP_SIGNALS) sigaddset(&stops, signal);
    ::sigprocmask(SIG_BLOCK, &stops, &before);
    StopMask mask;
    for (int i = 0; i < STOP_REQUEST_KINDS; ++i) mask.blockedBefore[i] = sigismember(&before, STOP_SIGNALS[i]) == 1;
    return mask;
}

void unblockStopRequests(const StopMask& mask) {
    sigset_t release;
    sigemptyset(&release);
    for (int i = 0; i < STOP_REQUEST_KINDS; ++i)
        if (!mask.blockedBefore[i]) sigaddset(&release, STOP_SIGNALS[i]);
    ::sigprocmask(SIG_UNBLOCK, &release, nullptr);
}

// With the signal ignored, a write past the file size limit fails with EFBIG, which becomes
// TOO_LARGE, instead of killing the process.
void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

bool isTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

bool isRegularFile(std::FILE* stream) {
    struct stat status {};
    const int descriptor = ::fileno(stream);
    return descriptor >= 0 && ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

// Deleting a file read, through a hidden name beside it.

namespace {

// ENOTSUP when the system or the file system cannot rename without replacing.
int renameWithoutReplacing(const std::string& from, const std::string& to) {
#ifdef __linux__
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
#endif
    (void)from;
    (void)to;
    return ENOTSUP;
}

std::string asideNameFor(const std::string& path) {
    static constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // Cut so that the hidden name stays within a name's 255 bytes.
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 200);
    std::random_device random;
    std::string suffix;
    for (int i = 0; i < 6; ++i) suffix += LETTERS[random() % (sizeof LETTERS - 1)];
    return directory + "." + name + ".deleting." + suffix;
}

// Renamed, whatever file the name holds at that moment, to a new hidden name.
Error moveAside(const std::string& path, std::string& aside) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        aside = asideNameFor(path);
        const int code = renameWithoutReplacing(path, aside);
        if (code == EEXIST) continue;
        if (code != ENOTSUP) return code == 0 ? Error{} : errorFromCode(code);
        // Where it cannot be asked, a name of six random letters nobody has.
        struct stat taken {};
        if (::lstat(aside.c_str(), &taken) == 0) continue;
        return ::rename(path.c_str(), aside.c_str()) == 0 ? Error{} : lastError();
    }
    return errorFromCode(EEXIST);
}

// Back under its name without replacing a file there; EEXIST when one is.
int moveBack(const std::string& aside, const std::string& path) {
    const int code = renameWithoutReplacing(aside, path);
    if (code != ENOTSUP) return code;
    if (::link(aside.c_str(), path.c_str()) != 0) return errno;
    ::unlink(aside.c_str());
    return 0;
}

Deletion deleteThroughAside(FileHandle file, const std::string& path) {
    Deletion deletion;
    FileStatus opened;
    if ((deletion.error = fileStatus(file, opened))) return deletion;
    std::string aside;
    if ((deletion.error = moveAside(path, aside))) return deletion;
    // Followed, as the check before it: a symbolic link to the file read is
    // the link to remove, as it always was.
    struct stat moved {};
    if (::stat(aside.c_str(), &moved) == 0 && statusFrom(moved).identity == opened.identity) {
        if (::unlink(aside.c_str()) == 0) {
            deletion.outcome = DeletionOutcome::DELETED;
            return deletion;
        }
        deletion.error = lastError();
    } else {
        deletion.anotherFile = true;
    }
    const int code = moveBack(aside, path);
    if (code == 0) {
        deletion.outcome = deletion.anotherFile ? DeletionOutcome::ANOTHER_FILE : DeletionOutcome::NOT_DELETED;
        return deletion;
    }
    deletion.outcome = DeletionOutcome::LEFT_ASIDE;
    deletion.asideName = aside;
    if (!deletion.error) deletion.error = errorFromCode(code);
    return deletion;
}

}  // namespace

Deletion deleteOpenedFile(FileHandle& file, const std::string& path) {
    const Deletion deletion = deleteThroughAside(file, path);
    closeFile(file);
    return deletion;
}

Error openForReadingToDelete(const std::string& path, FileHandle& file) { return openForReading(path, file); }


// --- A temporary file and the directory it lies in ---------------------------

namespace {

// Six letters and digits for a temporary name; O_EXCL makes it unique, so
// they need only make a clash unlikely.
std::string temporarySuffix(unsigned attempt) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t mixed = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
                          (static_cast<std::uint64_t>(::getpid()) << 40) ^ (attempt * 0x9E3779B97F4A7C15ull);
    static constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (int i = 0; i < 6; ++i) {
        suffix.push_back(LETTERS[mixed % 62]);
        mixed /= 62;
    }
    return suffix;
}

}  // namespace

Error openDirectory(const std::string& path, FileHandle& directory) {
    int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#ifdef O_PATH
    // A directory that may be written but not listed (a drop box).
    if (descriptor < 0 && errno == EACCES) descriptor = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
    if (descriptor < 0) return lastError();
    directory = FileHandle{descriptor, false};
    return {};
}

Error createTemporaryFileIn(FileHandle directory, const std::string& directoryPath, const std::string& stem,
                            FileHandle& file, std::string& path) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = stem + temporarySuffix(attempt);
        const int descriptor =
            ::openat(descriptorOf(directory), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor >= 0) {
            file = FileHandle{descriptor, false};
            path = joined(directoryPath, name);
            return {};
        }
        if (errno != EEXIST) return lastError();
    }
    return errorFromCode(EEXIST);
}

Error replaceFromDirectory(FileHandle directory, const std::string& name, const std::string& to) {
    if (::renameat(descriptorOf(directory), name.c_str(), AT_FDCWD, to.c_str()) != 0) return lastError();
    return {};
}

Error removeFromDirectory(FileHandle directory, FileHandle, const std::string& name) {
    if (::unlinkat(descriptorOf(directory), name.c_str(), 0) != 0) return lastError();
    return {};
}

Error currentNameOf(FileHandle directory, std::string& path) {
#if defined(__linux__)
    std::string name;
    if (const Error error = readSymbolicLink("/proc/self/fd/" + std::to_string(descriptorOf(directory)), name))
        return error;
    // What Linux shows for a directory that was removed.
    constexpr std::string_view REMOVED = " (deleted)";
    if (name.size() > REMOVED.size() && name.compare(name.size() - REMOVED.size(), REMOVED.size(), REMOVED) == 0) {
        struct stat status {};
        if (::fstat(descriptorOf(directory), &status) == 0 && status.st_nlink == 0) return errorFromCode(ENOENT);
    }
    path = name;
    return {};
#elif defined(F_GETPATH)
    char name[PATH_MAX];
    if (::fcntl(descriptorOf(directory), F_GETPATH, name) != 0) return lastError();
    path = name;
    return {};
#else
    (void)directory;
    (void)path;
    return errorFromCode(ENOTSUP);
#endif
}

}  // namespace platform
