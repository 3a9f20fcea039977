#pragma once
// The system operations the programs use, as plain functions over plain
// records. This room alone includes system headers; posix/ and win32/ hold
// its two implementations, one of which the build compiles. Names are UTF-8
// on every system. A failure comes back as an Error value, never thrown.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

#if defined(_WIN32)
constexpr char DIRECTORY_SEPARATOR = '\\';
constexpr char PATH_LIST_SEPARATOR = ';';
constexpr bool WINDOWS = true;
#else
constexpr char DIRECTORY_SEPARATOR = '/';
constexpr char PATH_LIST_SEPARATOR = ':';
constexpr bool WINDOWS = false;
#endif

// Explorer's "Copy as path" puts a name in double quotes. On Windows, where
// no name holds a '"', one pair around the whole text is taken off;
// elsewhere the text is as given.
constexpr std::string_view withoutPastedQuotes(std::string_view text) {
    if (WINDOWS && text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

enum class ErrorKind {
    NONE,
    NOT_FOUND,
    EXISTS,
    WOULD_BLOCK,    // a lock held by another, or nothing to read yet
    INTERRUPTED,    // a signal came during the call
    NO_SPACE,       // the disk or the quota is full
    TOO_LARGE,      // past the file size limit
    ACCESS,         // no permission, read-only, or held open by another program
    NOT_SUPPORTED,  // the file or its file system cannot do this
    OTHER,
};

struct Error {
    ErrorKind kind = ErrorKind::NONE;
    int code = 0;      // errno, or GetLastError() on Windows
    std::string text;  // the system's own words for it
    explicit operator bool() const { return kind != ErrorKind::NONE; }
};

// A descriptor on POSIX, a HANDLE on Windows.
struct FileHandle {
    std::intptr_t value = -1;
    bool appending = false;  // every write goes to the end of the file
    bool isOpen() const { return value != -1; }
};

enum class FileType { REGULAR, DIRECTORY, SYMBOLIC_LINK, OTHER };

// Two names for one file have the same identity: device and inode, or the
// volume serial number and the file index.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct FileStatus {
    FileType type = FileType::OTHER;
    FileIdentity identity;
    std::int64_t size = 0;
    std::uint32_t mode = 0;  // the permission bits; 0666 or 0444 on Windows
    std::uint32_t owner = 0;  // user and group IDs; 0 on Windows
    std::uint32_t group = 0;
    bool deviceOrFifo = false;  // of type OTHER: a device or a FIFO (a pipe on Windows), written in place
    std::uint64_t links = 1;    // names the file has; 0 once the last was removed while it is open
};

// Bytes moved by one call, or why none were.
struct IoResult {
    std::size_t bytes = 0;
    Error error;
};

struct ByteRange {
    const void* bytes = nullptr;
    std::size_t size = 0;
};

Error errorFromCode(int code);  // errno, or a Windows error code
// A file that ended before the bytes its own size promised (EIO on POSIX).
Error shortReadError();

// Opens for reading without waiting for a writer (a FIFO is not held up).
Error openForReading(const std::string& path, FileHandle& file);
// Opens an existing file for writing, neither creating nor truncating it
// (a device or a FIFO as the target of an export).
Error openForWriting(const std::string& path, FileHandle& file);
// Opens for appending, creating the file when it is missing; `created` says
// which happened. A file made by another in between is opened, not replaced.
// A name which is a symbolic link to nothing creates the link's target, hop
// by hop as far as the system follows links; `path` becomes the name of the
// file opened (Windows follows links itself). On Windows it cannot be
// renamed or deleted while it is open.
Error openForAppendingFollowingLinks(std::string& path, FileHandle& file, bool& created);
// A second handle, for reading only, on the file that `file` has open under
// `path`; refused when the name meanwhile names another file.
Error reopenForReading(FileHandle file, const std::string& path, FileHandle& reader);
Error closeFile(FileHandle& file);

Error fileStatus(FileHandle file, FileStatus& status);
// The status of a name; a symbolic link is followed unless `followLinks` is false.
Error pathStatus(const std::string& path, FileStatus& status, bool followLinks = true);

// One read at `offset` (pread's contract: fewer bytes at the end of the file).
// On Windows it moves the file's position: a handle is read one way only.
IoResult readAt(FileHandle file, void* bytes, std::size_t count, std::int64_t offset);
// All count bytes at offset, continuing short reads and retrying interrupted
// ones; false with error set to the system's words, or "the file ends early"
// when it ends first.
bool readFullyAt(FileHandle file, void* bytes, std::size_t count, std::int64_t offset, std::string& error);
// One write call; a short write is the caller's to continue.
IoResult writeSome(FileHandle file, const void* bytes, std::size_t count);
// One gathered write call of at most GATHER_LIMIT ranges.
constexpr std::size_t GATHER_LIMIT = 1024;
IoResult writeGathered(FileHandle file, const ByteRange* ranges, std::size_t count);
// The one write loop of the programs: writes every byte of count ranges in
// as few calls as it takes, continuing short writes and retrying interrupted
// ones; a call that writes nothing is an error. With stopsEnd a pending
// stop request ends it before the next call (INTERRUPTED, "stopped"). The
// ranges are used up as they are written; bytes and calls say what went out.
struct WriteResult {
    std::size_t bytes = 0;
    std::size_t calls = 0;
    Error error;
};
WriteResult writeAll(FileHandle file, ByteRange* ranges, std::size_t count, bool stopsEnd = false);
WriteResult writeAll(FileHandle file, const void* bytes, std::size_t count, bool stopsEnd = false);

// NOT_SUPPORTED when the file cannot be synced at all (a pipe, a device).
Error syncFile(FileHandle file);
// Asks the system to start writing these bytes to the device now, without
// waiting for them, so that a later sync has less left to do. A hint: where
// it cannot be given (a pipe, Windows), nothing happens.
void startWriteback(FileHandle file, std::int64_t offset, std::int64_t length);
#ifdef __linux__
constexpr bool WRITEBACK_HINTS = true;
#else
constexpr bool WRITEBACK_HINTS = false;
#endif
Error truncateFile(FileHandle file, std::int64_t length);

// Non-blocking advisory locks; WOULD_BLOCK when another holds one. On
// Windows the lock covers one byte far past any data, so that it never
// stands in the way of a read or an append.
enum class LockKind { SHARED, EXCLUSIVE };
Error lockFile(FileHandle file, LockKind kind);
Error unlockFile(FileHandle file);

// Creates a new file `directory`/`stem`XXXXXX for writing, readable and
// writable by the owner only, and gives its name.
Error createTemporaryFile(const std::string& directory, const std::string& stem, FileHandle& file,
                          std::string& path);
// Renames `from` over `to`, replacing it (write-through on Windows).
Error replaceFile(const std::string& from, const std::string& to);
// Deletes a name that no handle of this program holds; on Windows a name
// still there afterwards is a failure (ACCESS).
Error deleteFile(const std::string& path);
// What a symbolic link points to, one step (Windows: its final target).
Error readSymbolicLink(const std::string& path, std::string& target);
// The absolute name with every symbolic link resolved; the file must exist.
Error resolveSymbolicLinks(const std::string& path, std::string& resolved);
// Sets the permission bits (nothing to do on Windows).
Error setFileMode(FileHandle file, std::uint32_t mode);
// Gives the file another owner or group (nothing to do on Windows).
Error setFileOwner(FileHandle file, std::uint32_t owner);
Error setFileGroup(FileHandle file, std::uint32_t group);
// The bits a new file does not get (the umask; 0 on Windows).
std::uint32_t creationModeMask();
// Whether this process may write the existing file.
Error checkWritable(const std::string& path);
// Syncs the directory that holds `path`, so a rename or a creation in it
// lasts. Windows has no such operation: NTFS journals its directories itself.
Error syncDirectoryOf(const std::string& path);
// The same in two steps: the directory held from the creation of a file in
// it, synced later (on Windows a handle that needs no sync).
Error openDirectoryOf(const std::string& path, FileHandle& directory);
Error syncDirectory(FileHandle directory);
// The directory part of `path` ("." when it has none).
std::string directoryOf(const std::string& path);
// The names in a directory, "." and ".." left out.
Error listDirectory(const std::string& directory, std::vector<std::string>& names);
std::string temporaryDirectory();

// Deleting a file that was read, and no other file that has taken its name
// meanwhile (a copy renamed over it). On POSIX the name is first renamed to
// a hidden name beside it, ".NAME.deleting.XXXXXX"; only when what moved is
// the file `file` has open is it unlinked. Another file goes back under its
// name by a rename that replaces nothing; when the name has been taken once
// more, it stays under the hidden name. A process killed between the steps
// leaves the file read under the hidden name. On Windows the file is deleted
// through `file` itself when it was opened with delete access
// (openForReadingToDelete); otherwise, once it is closed, through its name
// opened again with that access, only while that is still the same file of
// the same size. It goes when its last handle is closed. `file` is closed on
// every way out.
enum class DeletionOutcome {
    DELETED,
    NOT_DELETED,   // the name is as it was; `error` says why
    ANOTHER_FILE,  // another file had the name, and has it again
    LEFT_ASIDE,    // a file stays under `asideName`: its name was taken, or the move back failed
};
struct Deletion {
    DeletionOutcome outcome = DeletionOutcome::NOT_DELETED;
    bool anotherFile = false;  // what the name held was not the file read
    std::string asideName;
    Error error;
};
Deletion deleteOpenedFile(FileHandle& file, const std::string& path);
// Whether a caught stop request ends a read that waits (not restarted); on
// Windows a read of a pipe goes on waiting.
constexpr bool STOPS_END_WAITING_READS = !WINDOWS;
// openForReading, with the delete access that deleteOpenedFile needs on
// Windows (where that access is refused, the file is opened without it).
Error openForReadingToDelete(const std::string& path, FileHandle& file);

// Whether the C library's write that just failed, with `writeErrno`, found
// its pipe's reader gone: EPIPE on POSIX; on Windows the pipe errors of
// GetLastError(), which the C library reports as EINVAL. Asked before any
// other call.
bool failedWriteLostReader(int writeErrno);

// Standard output as a file handle, for data written past the C library.
FileHandle standardOutputHandle();
FileHandle standardErrorHandle();
// A standard stream that the program was started without (closed) is opened
// on the null device (/dev/null, NUL), so that no file the program opens later
// takes its place and no message lands in it. Called first in every main.
// False when that fails.
bool keepStandardStreamsOpen();

// fopen with a UTF-8 name; the mode as fopen's ("rb", "wb", ...).
std::FILE* openStream(const std::string& path, const char* mode);
// Standard output carries data: no line-end translation (Windows).
void setBinaryMode(std::FILE* stream);
// The console reads and writes UTF-8 (Windows); nothing to do elsewhere.
void prepareConsole();
// Started from Explorer: the console is this program's alone (no shell
// shares it) and standard input is that console, so its window closes when
// the program ends. Always false on POSIX.
bool consoleClosesWithProgram();
// One line typed at a Windows console, read as UTF-16 and given as UTF-8
// with its line end; NOT_CONSOLE when `stream` is no console (always on
// POSIX): then the C library reads it.
enum class ConsoleRead { LINE, END, NOT_CONSOLE };
ConsoleRead readConsoleLine(std::FILE* stream, std::string& line);

Error currentDirectory(std::string& directory);
Error changeDirectory(const std::string& directory);
std::optional<std::string> environmentVariable(const char* name);
// The directory of this program's own executable; empty when unknown.
std::string executableDirectory();

// Stops asked for from outside during a run: SIGINT, SIGTERM, SIGHUP and
// SIGPIPE on POSIX; CTRL C, CTRL BREAK and closing the console window on
// Windows, all three as INTERRUPT.
enum class StopRequest { NONE, INTERRUPT, TERMINATE, HANGUP, BROKEN_PIPE };
constexpr int STOP_REQUEST_KINDS = 4;

struct StopHandling {
    bool ignoredBefore[STOP_REQUEST_KINDS] = {};  // left ignored, as the program found them
    bool installed = false;
};

// From here on a stop only sets the flag that pendingStopRequest reads.
// `restartCalls`: an interrupted system call goes on (SA_RESTART) rather
// than failing with INTERRUPTED.
void catchStopRequests(StopHandling& handling, bool restartCalls);
// The same, with a broken pipe left to end the program as it would
// (`catchBrokenPipe` false: SIGPIPE untouched; nothing differs on Windows).
void catchStopRequests(StopHandling& handling, bool restartCalls, bool catchBrokenPipe);
void releaseStopRequests(StopHandling& handling);
// Outside catchStopRequests a stop request ends the program at once, with
// the status endByStopRequest gives: the system's default on POSIX and on
// Windows, made sure of on Windows (Wine's default ends with status 0).
void endAtOnceOnStopRequests();
StopRequest pendingStopRequest();
// The name the programs print: "SIGINT", ... (the same on Windows).
const char* stopRequestName(StopRequest request);
// Its signal number: 2 for SIGINT, ... (on Windows the C library's numbers,
// INTERRUPT's 2 as on POSIX); 0 for NONE.
int stopRequestSignal(StopRequest request);
// Ends the process the way the request would have: by the signal on POSIX,
// with STATUS_CONTROL_C_EXIT (0xC000013A) on Windows.
[[noreturn]] void endByStopRequest(StopRequest request);
// The exit status a caller sees for a program so ended: 128 + the signal on
// POSIX, STATUS_CONTROL_C_EXIT on Windows.
int stopRequestStatus(StopRequest request);

// Holds back stop requests across a step that must not be cut (a rename);
// they stay pending and are seen after unblockStopRequests. On POSIX it
// masks the calling thread only, so it relies on every other thread of the
// program having ended (been joined): a thread left running would take the
// signal in its place and note the stop in the middle of the step.
struct StopMask {
    bool blockedBefore[STOP_REQUEST_KINDS] = {};
};
StopMask blockStopRequests();
void unblockStopRequests(const StopMask& mask);

// A write past the file size limit fails with TOO_LARGE instead of ending
// the process (SIGXFSZ; nothing to do on Windows).
void ignoreFileSizeSignal();

// Whether a stream is a terminal (a console on Windows), which a peek would
// wait on.
bool isTerminal(std::FILE* stream);
// Whether a stream reads a regular file (not a pipe, a device or a terminal).
bool isRegularFile(std::FILE* stream);

// --- A temporary file and the directory it lies in ---------------------------
// The companions write OUT as a temporary file beside it. The directory is
// held from before the file is made, and the file is renamed and removed
// through that handle, so that it is found wherever the directory has gone
// meanwhile (renamed during a long write) rather than lost behind a name that
// no longer leads to it. On Windows the held directory cannot be renamed or
// removed at all (it is held without delete sharing), and the file's own
// handle removes it.

// Opens the directory `path` itself, to be held for the calls below (on
// Linux one the user may not list is opened as a place only, which serves).
Error openDirectory(const std::string& path, FileHandle& directory);
// Creates a new file `stem`XXXXXX in the held directory, for reading and
// writing by the owner only (and, on Windows, for deleting through its
// handle); `path` is its name under `directoryPath`, the name the directory
// was opened by.
Error createTemporaryFileIn(FileHandle directory, const std::string& directoryPath, const std::string& stem,
                            FileHandle& file, std::string& path);
// Renames the file `name` of the held directory over `to`, replacing it
// (write-through on Windows).
Error replaceFromDirectory(FileHandle directory, const std::string& name, const std::string& to);
// Removes the file `name` of the held directory. On Windows an open `file`
// (that file's handle) is marked for deletion instead, and its name goes
// when the caller closes it.
Error removeFromDirectory(FileHandle directory, FileHandle file, const std::string& name);
// The name the held directory has now; NOT_FOUND once it was removed,
// NOT_SUPPORTED where the system cannot tell.
Error currentNameOf(FileHandle directory, std::string& path);

}  // namespace platform
