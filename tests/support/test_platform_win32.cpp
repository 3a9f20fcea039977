/*
 * Gives the tests appending, reading, temporary directories and child processes through Win32
 * calls. Paths and arguments are taken as UTF-8 and pass through wide() before they reach the
 * system. runProcess() builds one quoted command line and its own environment block, opens three
 * inheritable handles, starts the child and waits without a time limit for its end. lastError()
 * reads the thread's last error, so it must come before another call can replace it.
 */
#include "support/test_platform.h"

#include <windows.h>

#include <cstdint>
#include <cwchar>

namespace testplatform {

using platform::Error;
using platform::FileHandle;

namespace {

std::wstring wide(const std::string& text) {
    // MultiByteToWideChar() rejects a length of 0, so empty text is answered here. The first call
    // below only measures; both get an explicit length, so no terminator is counted.
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
    return result;
}

Error lastError() { return platform::errorFromCode(static_cast<int>(GetLastError())); }

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file.value); }

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// One argument quoted the way CommandLineToArgvW and the C runtime read it.
std::wstring quotedArgument(const std::wstring& argument) {
    // An empty argument needs its quotes too: without them it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote. One backslash followed by a quote becomes
        // three and the quote: two for the backslash, one for the quote. Before other characters
        // the count is unchanged.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    // The closing quote follows, so trailing backslashes are doubled; otherwise the last would
    // escape it.
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

HANDLE inheritableFile(const std::string& path, bool writing) {
    // TRUE marks the handle inheritable, which the child needs to use it as a standard stream.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const std::wstring name = path.empty() ? std::wstring(L"NUL") : wide(path);
    return CreateFileW(name.c_str(), writing ? GENERIC_WRITE : GENERIC_READ, SHARE_ALL, &inherit,
                       writing ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

Error openForAppending(const std::string& path, FileHandle& file, bool& created) {
    // OPEN_ALWAYS opens or creates in one step; ERROR_ALREADY_EXISTS tells which.
    SetLastError(0);
    const HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, SHARE_ALL, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastError();
    created = GetLastError() != ERROR_ALREADY_EXISTS;
    file = FileHandle{reinterpret_cast<std::intptr_t>(handle), true};
    return {};
}

platform::IoResult readSome(FileHandle file, void* bytes, std::size_t count) {
    platform::IoResult result;
    const DWORD asked = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
    DWORD read = 0;
    if (!ReadFile(handleOf(file), bytes, asked, &read, nullptr)) {
        // A pipe whose writer has gone counts as the end of input: 0 bytes and no error, as read()
        // gives on POSIX.
        if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF) return result;
        result.error = lastError();
        return result;
    }
    result.bytes = read;
    return result;
}

Error makeTemporaryDirectory(const std::string& directory, const std::string& stem, std::string& made) {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    std::uint64_t mixed = static_cast<std::uint64_t>(counter.QuadPart) ^
                          (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32);
    static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    const char last = directory.empty() ? '\\' : directory.back();
    const std::string base = last == '\\' || last == '/' || last == ':' ? directory : directory + "\\";
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string name = base + stem;
        // Attempt 0 uses the mixed value itself and later attempts flip other bits, so a taken
        // name is not simply tried again. Six digits in base 36 give 2176782336 possible endings.
        std::uint64_t bits = mixed ^ (attempt * 0x9E3779B97F4A7C15ull);
        for (int i = 0; i < 6; ++i) {
            name.push_back(LETTERS[bits % 36]);
            bits /= 36;
        }
        if (CreateDirectoryW(wide(name).c_str(), nullptr)) {
            made = name;
            return {};
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) return lastError();
    }
    return platform::errorFromCode(ERROR_ALREADY_EXISTS);
}

Error runProcess(const ProcessStart& start, int& status) {
    std::wstring commandLine = quotedArgument(wide(start.program));
    for (const auto& argument : start.arguments) commandLine += L" " + quotedArgument(wide(argument));

    // The environment block: this one's, with PATH replaced or removed.
    std::wstring environment;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        // The block is a run of zero-terminated strings closed by an empty one. Variable names
        // ignore case on Windows, so an entry spelled Path= is dropped as well.
        for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
            if (_wcsnicmp(entry, L"PATH=", 5) == 0) continue;
            environment.append(entry);
            environment.push_back(L'\0');
        }
        FreeEnvironmentStringsW(block);
    }
    if (start.pathVariable) {
        environment += L"PATH=" + wide(*start.pathVariable);
        environment.push_back(L'\0');
    }
    // This zero closes the block after the last entry's own.
    environment.push_back(L'\0');

    // Under load Wine now and then fails to open the capture files or to
    // start the child at all: that is the test's machinery, not the program,
    // so the start is tried again a few times before it counts.
    PROCESS_INFORMATION process{};
    const auto startOnce = [&]() -> Error {
        const HANDLE in = inheritableFile(start.inputFile, false);
        const HANDLE out = inheritableFile(start.outputFile, true);
        const HANDLE err = inheritableFile(start.errorFile, true);
        Error error;
        if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) error = lastError();
        if (!error) {
            STARTUPINFOW startup{};
            startup.cb = sizeof startup;
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdInput = in;
            startup.hStdOutput = out;
            startup.hStdError = err;
            const std::wstring directory = wide(start.directory);
            // CreateProcessW() may write into the command line, so it gets the string's own buffer
            // and not a constant.
            if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                environment.data(), directory.empty() ? nullptr : directory.c_str(), &startup,
                                &process))
                error = lastError();
        }
        // The child has its own inherited copies; the parent's must be closed after a failure too,
        // since each retry opens new ones.
        for (const HANDLE handle : {in, out, err})
            if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        return error;
    };
    Error error = startOnce();
    // At most five starts with four pauses of 200 ms, so a lasting failure is reported after at
    // least 0.8 seconds.
    for (int attempt = 1; error && attempt < 5; ++attempt) {
        Sleep(200);
        error = startOnce();
    }
    if (error) return error;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    status = static_cast<int>(code);
    return {};
}

}  // namespace testplatform
