#include "platform/platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cwchar>

namespace platform {

namespace {

// Converts in two passes, the first only to learn the length. Empty text returns early because the
// API treats a size of 0 as an error. The size is passed explicitly, so no terminator is counted
// in the result, and with flags 0 malformed bytes are replaced, not refused.
std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
    return result;
}

// The reverse of wide, with the same two passes. The text needs no terminator, so part of a larger
// buffer can be converted by giving its size.
std::string narrow(const wchar_t* text, std::size_t size) {
    if (size == 0) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), result.data(), length, nullptr, nullptr);
    return result;
}

std::string narrow(const std::wstring& text) { return narrow(text.data(), text.size()); }

// The code is read as an argument, before errorFromCode makes system calls of its own that could
// change it.
Error lastError() { return errorFromCode(static_cast<int>(GetLastError())); }

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file.value); }

// The appending flag travels with the handle because Windows is given no append mode at the open:
// writeSome looks at it on each write to choose the offset.
FileHandle fileFrom(HANDLE handle, bool appending) {
    return FileHandle{reinterpret_cast<std::intptr_t>(handle), appending};
}

// Lets other programs read, write, rename and delete the file while it is open here, as POSIX does
// by default.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The lock byte: far past any data, so a lock never blocks a read or an
// append (locks on Windows are mandatory for the bytes they cover).
constexpr DWORD LOCK_OFFSET_LOW = 0xFFFFFFFEu;
constexpr DWORD LOCK_OFFSET_HIGH = 0x7FFFFFFFu;

std::string joined(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    const char last = directory.back();
    // After a drive colon no separator is added: "C:" and "a" give "C:a", in the current directory
    // of that drive, while "C:\a" would be in its root.
    return last == '\\' || last == '/' || last == ':' ? directory + name : directory + "\\" + name;
}

// A name no other process is likely to pick in the same moment.
std::string uniqueSuffix(unsigned attempt) {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    // Mixes the clock with the process id in the upper half, so that two processes reading the
    // same tick still differ. The attempt number spreads over all 64 bits and changes the name on
    // each retry.
    std::uint64_t mixed = static_cast<std::uint64_t>(counter.QuadPart) ^
                          (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^ (attempt * 0x9E3779B97F4A7C15ull);
    static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (int i = 0; i < 6; ++i) {
        // Takes six base-36 digits, lowest first: a remainder of 0 gives "a", 25 gives "z" and 26
        // gives "0". That makes 36^6, about 2.2 billion, possible suffixes.
        suffix.push_back(LETTERS[mixed % 36]);
        mixed /= 36;
    }
    return suffix;
}

// A file of a name no other has, STEM and six letters in DIRECTORY, with
// the given access.
Error createNewFile(const std::string& directory, const std::string& stem, DWORD access, FileHandle& file,
                    std::string& path) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = joined(directory, stem + uniqueSuffix(attempt));
        const HANDLE handle =
            CreateFileW(wide(name).c_str(), access, SHARE_ALL, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            file = fileFrom(handle, false);
            path = name;
            return {};
        }
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) return errorFromCode(static_cast<int>(code));
    }
    return errorFromCode(ERROR_FILE_EXISTS);
}

// The one global of the programs: all the console handler touches. The
// handler runs on a thread of its own, so the flag is an atomic: what it
// stores is seen by the main thread's next check.
std::atomic<int> caughtRequest{0};
// Were the atomic built on a lock, the handler's thread could have to wait for the main thread in
// the middle of a store.
static_assert(std::atomic<int>::is_always_lock_free);

// Returning TRUE marks the event as handled and keeps the default handler from ending the process.
// Events not named here return FALSE and go on to the next handler.
BOOL WINAPI noteConsoleControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            caughtRequest.store(static_cast<int>(StopRequest::INTERRUPT));
            return TRUE;
        case CTRL_CLOSE_EVENT:
            caughtRequest.store(static_cast<int>(StopRequest::INTERRUPT));
            // The process ends when this handler returns: wait here while the
            // main thread finishes the trace and ends the process itself
            // (Windows allows about five seconds).
            Sleep(INFINITE);
            return TRUE;
        default:
            return FALSE;
    }
}

constexpr DWORD STATUS_CONTROL_C = 0xC000013Au;

// The name a handle's file or directory has now (below, with the directories).
Error finalNameOf(HANDLE handle, std::string& path);

// The counterpart of noteConsoleControl for programs with nothing to finish: it ends the process
// from the handler's thread, without waiting for the main thread to poll.
BOOL WINAPI endAtConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    ExitProcess(STATUS_CONTROL_C);
}

}  // namespace

Error errorFromCode(int code) {
    Error error;
    if (code == 0) return error;
    error.code = code;
    // FormatMessageW allocates the buffer and stores its address here, which is why a pointer to
    // the pointer is passed under a cast. The buffer has to go back through LocalFree.
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length > 0 && text != nullptr) {
        error.text = narrow(text, length);
        // System messages end in a full stop and a line break; they are cut so that the text fits
        // inside a longer message: "Access is denied.\r\n" becomes "Access is denied".
        while (!error.text.empty() && (error.text.back() == '\n' || error.text.back() == '\r' ||
                                       error.text.back() == ' ' || error.text.back() == '.'))
            error.text.pop_back();
    } else {
        error.text = "system error " + std::to_string(code);
    }
    if (text != nullptr) LocalFree(text);
    // Sorts Win32 codes into the same kinds the POSIX side uses, so callers can branch on the kind
    // without knowing the platform. The code itself keeps its Windows value and must not be
    // compared with errno values.
    switch (static_cast<DWORD>(code)) {
        case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_NAME: case ERROR_BAD_NETPATH:
            error.kind = ErrorKind::NOT_FOUND;
            break;
        case ERROR_FILE_EXISTS: case ERROR_ALREADY_EXISTS: error.kind = ErrorKind::EXISTS; break;
        case ERROR_LOCK_VIOLATION: case ERROR_IO_PENDING: case ERROR_NO_DATA: error.kind = ErrorKind::WOULD_BLOCK; break;
        case ERROR_OPERATION_ABORTED: error.kind = ErrorKind::INTERRUPTED; break;
        case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: case ERROR_NOT_ENOUGH_QUOTA:
            error.kind = ErrorKind::NO_SPACE;
            break;
        case ERROR_FILE_TOO_LARGE: error.kind = ErrorKind::TOO_LARGE; break;
        case ERROR_ACCESS_DENIED: case ERROR_SHARING_VIOLATION: case ERROR_WRITE_PROTECT: case ERROR_NOT_LOCKED:
            error.kind = ErrorKind::ACCESS;
            break;
        case ERROR_INVALID_FUNCTION: case ERROR_NOT_SUPPORTED: case ERROR_INVALID_HANDLE:
        case ERROR_INVALID_PARAMETER:
            error.kind = ErrorKind::NOT_SUPPORTED;
            break;
        default: error.kind = ErrorKind::OTHER; break;
    }
    return error;
}

Error shortReadError() { return errorFromCode(ERROR_HANDLE_EOF); }

Error openForReading(const std::string& path, FileHandle& file) {
    // Backup semantics let a directory open too, so that it is refused by
    // its type like on POSIX.
    const HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastError();
    file = fileFrom(handle, false);
    return {};
}

// CreateFileW follows links by itself, so path stays as given, unlike on POSIX, where it becomes
// the final name.
Error openForAppendingFollowingLinks(std::string& path, FileHandle& file, bool& created) {
    // OPEN_ALWAYS opens or creates in one step; ERROR_ALREADY_EXISTS tells which.
    // No delete sharing: while the run holds the file, no other program can
    // rename another file over it or delete it, and so strand its records.
    SetLastError(0);
    const HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                      nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastError();
    // Must directly follow the successful open: the last error here is not a failure but tells
    // whether OPEN_ALWAYS found the file.
    created = GetLastError() != ERROR_ALREADY_EXISTS;
    file = fileFrom(handle, true);
    return {};
}


// Works from the handle, so the path is not needed and no comparison of identities is either. The
// new handle has its own access rights and is closed separately.
Error reopenForReading(FileHandle file, const std::string&, FileHandle& reader) {
    // The very file the handle has open, whatever its name names by now.
    const HANDLE handle = ReOpenFile(handleOf(file), GENERIC_READ, SHARE_ALL, 0);
    if (handle == INVALID_HANDLE_VALUE) return lastError();
    reader = fileFrom(handle, false);
    return {};
}

Error openForWriting(const std::string& path, FileHandle& file) {
    const HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastError();
    file = fileFrom(handle, false);
    return {};
}

Error closeFile(FileHandle& file) {
    if (!file.isOpen()) return {};
    const BOOL closed = CloseHandle(handleOf(file));
    // Cleared whether or not the close worked, so that a second closeFile returns at once instead
    // of closing a handle value that may have been reused.
    file = FileHandle{};
    return closed ? Error{} : lastError();
}

Error fileStatus(FileHandle file, FileStatus& status) {
    const HANDLE handle = handleOf(file);
    const DWORD kind = GetFileType(handle);
    status = FileStatus{};
    if (kind != FILE_TYPE_DISK) {
        // FILE_TYPE_UNKNOWN can be a real answer or a failed call; only the last error tells them
        // apart.
        if (kind == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return lastError();
        status.type = FileType::OTHER;
        status.deviceOrFifo = kind == FILE_TYPE_CHAR || kind == FILE_TYPE_PIPE;
        return {};
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information)) return lastError();
    status.type = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileType::DIRECTORY
                  : (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? FileType::SYMBOLIC_LINK
                                                                                    : FileType::REGULAR;
    status.identity.device = information.dwVolumeSerialNumber;
    // The index comes in two 32-bit halves: high 1 and low 2 make 0x100000002. Without the cast
    // the shift would be done in 32 bits and lose the high half. The size is joined in the same
    // way.
    status.identity.index = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    status.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) |
                                            information.nFileSizeLow);
    // Only the read-only attribute is turned into a mode, so the result is 0444 or 0666. Owner and
    // group keep the defaults of a fresh FileStatus.
    status.mode = (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    status.links = information.nNumberOfLinks;
    // A file deleted while open keeps its name until the last handle closes.
    FILE_STANDARD_INFO standard;
    if (GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) && standard.DeletePending)
        status.links = 0;
    return {};
}

// Opens the path for its attributes only, which works without the right to read the data, and lets
// fileStatus do the rest. FILE_FLAG_OPEN_REPARSE_POINT opens a link itself instead of its target;
// backup semantics are needed to open directories.
Error pathStatus(const std::string& path, FileStatus& status, bool followLinks) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE handle = CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                                      flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastError();
    FileHandle file = fileFrom(handle, false);
    const Error error = fileStatus(file, status);
    closeFile(file);
    return error;
}

IoResult readAt(FileHandle file, void* bytes, std::size_t count, std::int64_t offset) {
    IoResult result;
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
    position.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    // ReadFile counts in 32 bits. A plain cast would turn 4 GiB into 0, which looks like the end
    // of the file; the cap of 1 GiB makes it a short read that the caller continues.
    const DWORD asked = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
    DWORD read = 0;
    if (!ReadFile(handleOf(file), bytes, asked, &read, &position)) {
        // With an explicit offset, reading at the end fails with this code. It is returned as zero
        // bytes without an error, the way pread reports it.
        if (GetLastError() == ERROR_HANDLE_EOF) return result;
        result.error = lastError();
        return result;
    }
    result.bytes = read;
    return result;
}

// Writes at most 1 GiB per call, so a large block comes back as a short write and the caller has
// to go on from the count. Handles not marked as appending write at the current file position.
IoResult writeSome(FileHandle file, const void* bytes, std::size_t count) {
    IoResult result;
    const DWORD asked = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
    DWORD written = 0;
    BOOL done = FALSE;
    if (file.appending) {
        // Offset all ones: at the end of the file, whatever another writer did.
        OVERLAPPED end{};
        end.Offset = 0xFFFFFFFFu;
        end.OffsetHigh = 0xFFFFFFFFu;
        done = WriteFile(handleOf(file), bytes, asked, &written, &end);
    } else {
        done = WriteFile(handleOf(file), bytes, asked, &written, nullptr);
    }
    if (!done) result.error = lastError();
    else result.bytes = written;
    return result;
}

IoResult writeGathered(FileHandle file, const ByteRange* ranges, std::size_t count) {
    // No gathered write for ordinary handles: the ranges one after the
    // other, stopping at the first short or failed write.
    IoResult result;
    if (count > GATHER_LIMIT) count = GATHER_LIMIT;
    for (std::size_t i = 0; i < count; ++i) {
        const IoResult one = writeSome(file, ranges[i].bytes, ranges[i].size);
        if (one.error) {
            // An error after some bytes were written is not reported, because the count already
            // tells how far the data got; a lasting error shows up again on the next call, when
            // nothing has been written before it.
            if (result.bytes == 0) result.error = one.error;
            return result;
        }
        result.bytes += one.bytes;
        // Going on to the next range after a short write would leave a hole in the middle of the
        // data.
        if (one.bytes < ranges[i].size) return result;
    }
    return result;
}

Error syncFile(FileHandle file) {
    // Checked first because FlushFileBuffers on a pipe waits until the reader has taken
    // everything. Pipes and consoles get NOT_SUPPORTED, as they do on POSIX.
    if (GetFileType(handleOf(file)) != FILE_TYPE_DISK) {
        Error error = errorFromCode(ERROR_NOT_SUPPORTED);
        return error;
    }
    if (!FlushFileBuffers(handleOf(file))) return lastError();
    return {};
}

// Early writeback is only a hint, so leaving it out changes no result; durability comes from
// syncFile.
void startWriteback(FileHandle, std::int64_t, std::int64_t) {}

// Sets the end of the file through the handle's information and so leaves the file position where
// it was.
Error truncateFile(FileHandle file, std::int64_t length) {
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = length;
    if (!SetFileInformationByHandle(handleOf(file), FileEndOfFileInfo, &end, sizeof end)) return lastError();
    return {};
}

// Locks one byte at offset 0x7FFFFFFFFFFFFFFE, which may lie beyond the end of the file. Programs
// exclude each other only if they lock this same byte. The lock belongs to the handle, and a held
// lock is reported at once as WOULD_BLOCK.
Error lockFile(FileHandle file, LockKind kind) {
    OVERLAPPED position{};
    position.Offset = LOCK_OFFSET_LOW;
    position.OffsetHigh = LOCK_OFFSET_HIGH;
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (kind == LockKind::EXCLUSIVE ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (LockFileEx(handleOf(file), flags, 0, 1, 0, &position)) return {};
    Error error = lastError();
    if (error.code == ERROR_LOCK_VIOLATION || error.code == ERROR_IO_PENDING) error.kind = ErrorKind::WOULD_BLOCK;
    return error;
}

// Has to name exactly the range that lockFile locked: Windows does not release part of a lock.
Error unlockFile(FileHandle file) {
    OVERLAPPED position{};
    position.Offset = LOCK_OFFSET_LOW;
    position.OffsetHigh = LOCK_OFFSET_HIGH;
    if (!UnlockFileEx(handleOf(file), 0, 1, 0, &position)) return lastError();
    return {};
}

Error createTemporaryFile(const std::string& directory, const std::string& stem, FileHandle& file,
                          std::string& path) {
    return createNewFile(directory, stem, GENERIC_READ | GENERIC_WRITE, file, path);
}

Error replaceFile(const std::string& from, const std::string& to) {
    // Write-through makes the call wait until the move is done on disk, while the directory sync
    // functions here do nothing. Without MOVEFILE_COPY_ALLOWED a move of a file to another volume
    // fails, much as rename does across file systems.
    if (!MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return lastError();
    return {};
}

Error deleteFile(const std::string& path) {
    const std::wstring name = wide(path);
    if (!DeleteFileW(name.c_str())) return lastError();
    // A deletion can report success and leave the name (Wine in a directory
    // it may not change). A name still open elsewhere but pending deletion
    // refuses its attributes: that one goes at the other's close.
    if (GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) return errorFromCode(ERROR_ACCESS_DENIED);
    return {};
}

Error resolveSymbolicLinks(const std::string& path, std::string& resolved) {
    const HANDLE handle = CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastError();
    const Error error = finalNameOf(handle, resolved);
    CloseHandle(handle);
    return error;
}

// Gives the final absolute path with links followed, where POSIX gives the text stored in the
// link. A link whose target is missing therefore fails.
Error readSymbolicLink(const std::string& path, std::string& target) {
    FileStatus status;
    if (const Error error = pathStatus(path, status, false)) return error;
    if (status.type != FileType::SYMBOLIC_LINK) return errorFromCode(ERROR_NOT_A_REPARSE_POINT);
    return resolveSymbolicLinks(path, target);
}

Error setFileMode(FileHandle, std::uint32_t) { return {}; }

Error setFileOwner(FileHandle, std::uint32_t) { return {}; }

Error setFileGroup(FileHandle, std::uint32_t) { return {}; }

// No bits are masked: a mode worked out from 0666 stays 0666.
std::uint32_t creationModeMask() { return 0; }

// Goes from the attributes to a trial open, which leaves the contents alone because it opens an
// existing file and writes nothing. A directory passes on its attributes alone.
Error checkWritable(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return lastError();
    // A directory's read-only attribute means nothing for its files.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {};
    // Read-only means read-only on Windows, whoever asks (Wine as root
    // would open it all the same).
    if (attributes & FILE_ATTRIBUTE_READONLY) return errorFromCode(ERROR_ACCESS_DENIED);
    // Opening for writing asks what the attribute, the access list and
    // another program's sharing mode allow.
    const HANDLE handle = CreateFileW(wide(path).c_str(), FILE_WRITE_DATA, SHARE_ALL, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastError();
    CloseHandle(handle);
    return {};
}

// Both separators count. "C:\x" gives "C:\" and "\x" gives "\", since the separator is part of a
// root; "C:x" gives "C:" and "x" gives ".". In other cases the separator is dropped: "C:\a\b"
// gives "C:\a".
std::string directoryOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos) {
        if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
        return ".";
    }
    if (separator == 0 || (separator == 2 && path[1] == ':')) return path.substr(0, separator + 1);
    return path.substr(0, separator);
}

Error syncDirectoryOf(const std::string&) { return {}; }

Error openDirectoryOf(const std::string& path, FileHandle& directory) {
    const HANDLE handle = CreateFileW(wide(directoryOf(path)).c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastError();
    directory = fileFrom(handle, false);
    return {};
}

Error syncDirectory(FileHandle) { return {}; }

Error listDirectory(const std::string& directory, std::vector<std::string>& names) {
    WIN32_FIND_DATAW found;
    // The search takes a pattern, not a directory, hence the "*" at the end. It delivers the first
    // entry itself, so the loop below uses found before asking for the next.
    const HANDLE search = FindFirstFileW(wide(joined(directory.empty() ? "." : directory, "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return lastError();
    names.clear();
    do {
        const std::string name = narrow(found.cFileName, std::wcslen(found.cFileName));
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return {};
}

std::string temporaryDirectory() {
    wchar_t name[MAX_PATH + 2];
    const DWORD length = GetTempPathW(MAX_PATH + 2, name);
    if (length == 0 || length > MAX_PATH + 1) return ".";
    std::string result = narrow(name, length);
    // Drops the separator at the end but keeps it for a drive root of three characters: "C:\Temp\"
    // becomes "C:\Temp" and "C:\" stays, as "C:" would mean the drive's current directory.
    if (result.size() > 3 && (result.back() == '\\' || result.back() == '/')) result.pop_back();
    return result;
}

// Call it right after the failed write, before anything else can change the last error. The C
// library may report a lost pipe under another errno, so the Win32 codes are checked as well.
bool failedWriteLostReader(int writeErrno) {
    const DWORD code = GetLastError();
    return writeErrno == EPIPE || code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE ||
           code == ERROR_PIPE_NOT_CONNECTED;
}

FileHandle standardOutputHandle() { return fileFrom(GetStdHandle(STD_OUTPUT_HANDLE), false); }

FileHandle standardErrorHandle() { return fileFrom(GetStdHandle(STD_ERROR_HANDLE), false); }

bool keepStandardStreamsOpen() {
    // Handles are not numbered lowest-free here, but a stream started
    // without one is held on NUL all the same, for the C library and for
    // GetStdHandle alike.
    const DWORD which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    std::FILE* const streams[3] = {stdin, stdout, stderr};
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        const HANDLE handle = GetStdHandle(which[descriptor]);
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
        const HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
        if (nul == INVALID_HANDLE_VALUE || !SetStdHandle(which[descriptor], nul)) return false;
        if (_wfreopen(L"NUL", descriptor == 0 ? L"r" : L"w", streams[descriptor]) == nullptr) return false;
    }
    return true;
}

std::FILE* openStream(const std::string& path, const char* mode) {
    return _wfopen(wide(path).c_str(), wide(mode).c_str());
}

// In text mode the C library turns "\n" into "\r\n" on output and takes CTRL Z as the end of
// input, which would damage binary data.
void setBinaryMode(std::FILE* stream) { _setmode(_fileno(stream), _O_BINARY); }

// Sets input and output to UTF-8, the encoding the program's own strings use.
void prepareConsole() {
    SetConsoleCP(CP_UTF8);
    SetConsoleOutputCP(CP_UTF8);
}

bool consoleClosesWithProgram() {
    DWORD processes[2];
    DWORD mode = 0;
    // A count of 1 means that no other process, such as a shell, shares the console, so its window
    // goes with this program. Room for two ids is enough: with more processes the call returns the
    // larger number needed. GetConsoleMode succeeds only if standard input is a console.
    return GetConsoleProcessList(processes, 2) == 1 && GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode);
}

// For a stream that is not a console, line stays untouched and the caller has to read it in the
// ordinary way. A LINE keeps its line ending.
ConsoleRead readConsoleLine(std::FILE* stream, std::string& line) {
    const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) return ConsoleRead::NOT_CONSOLE;
    // The narrow console read loses non-ASCII characters; the wide one does not.
    std::wstring typed;
    for (;;) {
        // Reading one unit at a time stops exactly at the line's end. Units are collected before
        // the conversion because a character outside the basic plane arrives as two, and neither
        // half can be converted alone.
        wchar_t unit = 0;
        DWORD read = 0;
        if (!ReadConsoleW(console, &unit, 1, &read, nullptr) || read == 0) break;
        if (unit == 0x1A && typed.empty()) break;  // CTRL Z at the start of a line: the input ends
        typed.push_back(unit);
        if (unit == L'\n') break;
    }
    line = narrow(typed);
    return typed.empty() ? ConsoleRead::END : ConsoleRead::LINE;
}

Error currentDirectory(std::string& directory) {
    // Asked without a buffer, the call returns the size including the terminator; with one it
    // returns the length without it. For "C:\x" that is 5 and then 4, hence the resize below.
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    if (length == 0) return lastError();
    std::wstring name(length, L'\0');
    const DWORD written = GetCurrentDirectoryW(length, name.data());
    if (written == 0 || written >= length) return lastError();
    name.resize(written);
    directory = narrow(name);
    return {};
}

Error changeDirectory(const std::string& directory) {
    if (!SetCurrentDirectoryW(wide(directory).c_str())) return lastError();
    return {};
}

std::optional<std::string> environmentVariable(const char* name) {
    const std::wstring wideName = wide(name);
    // Clears an old error, so that the code read after a length of 0 comes from this call and can
    // tell an unset variable from an empty one.
    SetLastError(0);
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (length == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::wstring value(length, L'\0');
    const DWORD written = GetEnvironmentVariableW(wideName.c_str(), value.data(), length);
    value.resize(written < length ? written : 0);
    return narrow(value);
}

std::string executableDirectory() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return {};
        // A path that does not fit is cut and the buffer size returned, so only a smaller length
        // is complete. The buffer doubles from 260 and gives up once it has reached 32768 or more.
        if (length < name.size()) {
            name.resize(length);
            break;
        }
        if (name.size() >= 32768) return {};
        name.resize(name.size() * 2);
    }
    return directoryOf(narrow(name));
}

// Windows has no signal for a broken pipe, so the last choice has no effect; a lost reader shows
// only in the failed write.
void catchStopRequests(StopHandling& handling, bool restartCalls, bool) { catchStopRequests(handling, restartCalls); }

// Clears the flag before registering, so a request noted during the registration is not wiped out.
// restartCalls has no use here, since the handler runs on another thread and interrupts no call.
void catchStopRequests(StopHandling& handling, bool) {
    caughtRequest.store(0);
    SetConsoleCtrlHandler(noteConsoleControl, TRUE);
    handling.installed = true;
}

void releaseStopRequests(StopHandling& handling) {
    if (!handling.installed) return;
    SetConsoleCtrlHandler(noteConsoleControl, FALSE);
    handling.installed = false;
}

void endAtOnceOnStopRequests() { SetConsoleCtrlHandler(endAtConsoleControl, TRUE); }

// The handler stores StopRequest values directly, so a cast is enough. Only INTERRUPT is ever
// stored; until then the 0 must equal NONE.
StopRequest pendingStopRequest() { return static_cast<StopRequest>(caughtRequest.load()); }

int stopRequestSignal(StopRequest request) {
    switch (request) {
        case StopRequest::INTERRUPT: return SIGINT;
        case StopRequest::TERMINATE: return SIGTERM;
        // Windows' <csignal> has no SIGHUP or SIGPIPE; 1 and 13 are their numbers on Linux.
        case StopRequest::HANGUP: return 1;
        case StopRequest::BROKEN_PIPE: return 13;
        case StopRequest::NONE: break;
    }
    return 0;
}

void endByStopRequest(StopRequest) {
    // ExitProcess does not go through the C library's normal exit, so buffered output is written
    // out first.
    std::fflush(nullptr);
    ExitProcess(STATUS_CONTROL_C);
}

// The same status endByStopRequest exits with, whatever the request. As an int it is negative:
// 0xC000013A becomes -1073741510.
int stopRequestStatus(StopRequest) { return static_cast<int>(STATUS_CONTROL_C); }

// The handler only notes the request; nothing runs in between to hold back.
StopMask blockStopRequests() { return {}; }

void unblockStopRequests(const StopMask&) {}

// Windows sends no signal for a file that grows too large; the write fails and errorFromCode
// reports TOO_LARGE or NO_SPACE, depending on the code.
void ignoreFileSizeSignal() {}

bool isTerminal(std::FILE* stream) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR;
}

bool isRegularFile(std::FILE* stream) {
    const int descriptor = _fileno(stream);
    // _fileno returns a negative number for a stream that is connected to nothing; it must not
    // reach _get_osfhandle, which expects a valid descriptor.
    if (descriptor < 0) return false;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK;
}

// Deleting a file read, through the handle it was read by.

namespace {

Error markForDeletion(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition)) return lastError();
    return {};
}

// For a handle without delete access (the output, which no other program may
// open for deletion while the run holds it): the name opened again with it,
// and the file deleted only when it is still the one `opened` says.
Error markAgainForDeletion(const std::string& path, const FileStatus& opened, Deletion& deletion) {
    const HANDLE handle = CreateFileW(wide(path).c_str(), DELETE | FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastError();
    FileHandle again = fileFrom(handle, false);
    FileStatus named;
    Error error = fileStatus(again, named);
    // Grown since: another run wrote into it once the handle was closed.
    if (!error && (!(named.identity == opened.identity) || named.size != opened.size)) {
        deletion.anotherFile = true;
        deletion.outcome = DeletionOutcome::ANOTHER_FILE;
    } else if (!error) {
        error = markForDeletion(handle);
    }
    closeFile(again);
    return error;
}

}  // namespace

Deletion deleteOpenedFile(FileHandle& file, const std::string& path) {
    // Whatever name the file has by now, and none that another took.
    Deletion deletion;
    FileStatus opened;
    if ((deletion.error = fileStatus(file, opened))) {
        closeFile(file);
        return deletion;
    }
    Error marked = markForDeletion(handleOf(file));
    closeFile(file);
    if (marked.kind == ErrorKind::ACCESS) marked = markAgainForDeletion(path, opened, deletion);
    if (marked || deletion.anotherFile) {
        deletion.error = marked;
        return deletion;
    }
    // Wine can take the deletion and keep the file (in a directory it may not
    // change): the same file still under the name. Another file there, or a
    // name that refuses its status while another program holds it open
    // pending deletion, is a deletion done.
    FileStatus named;
    if (!pathStatus(path, named) && named.identity == opened.identity) {
        deletion.error = errorFromCode(ERROR_ACCESS_DENIED);
        return deletion;
    }
    deletion.outcome = DeletionOutcome::DELETED;
    return deletion;
}

Error openForReadingToDelete(const std::string& path, FileHandle& file) {
    const HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_READ | DELETE, SHARE_ALL, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // No right to delete it, or another program holds it without
        // delete sharing: it is read, and its deletion then fails.
        const DWORD code = GetLastError();
        if (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION) return openForReading(path, file);
        return errorFromCode(static_cast<int>(code));
    }
    file = fileFrom(handle, false);
    return {};
}



// --- A temporary file and the directory it lies in ---------------------------

namespace {

// The name a handle's file or directory has now, without the "\\?\" prefix.
Error finalNameOf(HANDLE handle, std::string& path) {
    std::wstring name(MAX_PATH, L'\0');
    DWORD length = 0;
    for (;;) {
        length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
        if (length < name.size()) break;
        name.resize(length + 1);
    }
    if (length == 0) return lastError();
    name.resize(length);
    // "\\?\C:\x" -> "C:\x", "\\?\UNC\server\share" -> "\\server\share"
    if (name.rfind(L"\\\\?\\UNC\\", 0) == 0) name = L"\\" + name.substr(7);
    else if (name.rfind(L"\\\\?\\", 0) == 0) name = name.substr(4);
    path = narrow(name);
    return {};
}

}  // namespace

Error openDirectory(const std::string& path, FileHandle& directory) {
    // No delete sharing: while it is held, no program can rename or remove
    // the directory (Windows refuses that for a directory with an open file
    // anyway; Wine would let it go, and its handles keep the old name).
    const HANDLE handle = CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastError();
    directory = fileFrom(handle, false);
    return {};
}

Error createTemporaryFileIn(FileHandle, const std::string& directoryPath, const std::string& stem, FileHandle& file,
                            std::string& path) {
    // Windows makes no file relative to a directory handle; the held
    // directory cannot move, and DELETE access lets the file be removed
    // through its own handle.
    return createNewFile(directoryPath, stem, GENERIC_READ | GENERIC_WRITE | DELETE, file, path);
}

Error replaceFromDirectory(FileHandle directory, const std::string& name, const std::string& to) {
    std::string held;
    if (const Error error = finalNameOf(handleOf(directory), held)) return error;
    return replaceFile(joined(held, name), to);
}

Error removeFromDirectory(FileHandle directory, FileHandle file, const std::string& name) {
    if (file.isOpen()) {
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        if (!SetFileInformationByHandle(handleOf(file), FileDispositionInfo, &disposition, sizeof disposition))
            return lastError();
        return {};
    }
    std::string held;
    if (const Error error = finalNameOf(handleOf(directory), held)) return error;
    return deleteFile(joined(held, name));
}

Error currentNameOf(FileHandle directory, std::string& path) {
    // A directory removed while held keeps its name until the last handle closes.
    FILE_STANDARD_INFO standard;
    if (GetFileInformationByHandleEx(handleOf(directory), FileStandardInfo, &standard, sizeof standard) &&
        standard.DeletePending)
        return errorFromCode(ERROR_FILE_NOT_FOUND);
    return finalNameOf(handleOf(directory), path);
}

}  // namespace platform
