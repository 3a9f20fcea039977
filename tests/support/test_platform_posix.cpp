/*
 * Gives the tests appending, reading, temporary directories and child processes through POSIX
 * calls. Failures are turned from errno into platform::Error by lastError(), so it has to run
 * before another call can change errno; an empty Error means success. Output parameters are set
 * only on success. runProcess() blocks until the child has ended.
 */
#include "support/test_platform.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace testplatform {

using platform::Error;
using platform::FileHandle;

namespace {

Error lastError() { return platform::errorFromCode(errno); }

}  // namespace

Error openForAppending(const std::string& path, FileHandle& file, bool& created) {
    // Another process may create or remove the file between the two opens. ENOENT and then EEXIST
    // means it appeared in between, so the loop starts over; O_EXCL is what makes `created`
    // reliable.
    for (int attempt = 0; attempt < 100; ++attempt) {
        int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (descriptor >= 0) {
            file = FileHandle{descriptor, true};
            created = false;
            return {};
        }
        if (errno != ENOENT) return lastError();
        descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            file = FileHandle{descriptor, true};
            created = true;
            return {};
        }
        if (errno != EEXIST) return lastError();
    }
    return platform::errorFromCode(EEXIST);
}

platform::IoResult readSome(FileHandle file, void* bytes, std::size_t count) {
    platform::IoResult result;
    const ssize_t read = ::read(static_cast<int>(file.value), bytes, count);
    if (read < 0) result.error = lastError();
    else result.bytes = static_cast<std::size_t>(read);
    return result;
}

Error makeTemporaryDirectory(const std::string& directory, const std::string& stem, std::string& made) {
    // mkdtemp() replaces the six X in place, so the pattern must be a writable string.
    std::string pattern = (directory.empty() || directory.back() == '/' ? directory : directory + "/") + stem + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return lastError();
    made = pattern;
    return {};
}

Error runProcess(const ProcessStart& start, int& status) {
    const pid_t child = ::fork();
    if (child < 0) return lastError();
    if (child == 0) {
        // Past the fork the child leaves through _exit(), which skips the atexit handlers and
        // stream buffers copied from the parent: 126 when the preparation fails, 127 when the
        // program cannot be executed.
        if (!start.directory.empty() && ::chdir(start.directory.c_str()) != 0) ::_exit(126);
        const int in = ::open(start.inputFile.empty() ? "/dev/null" : start.inputFile.c_str(), O_RDONLY);
        const int out = ::open(start.outputFile.empty() ? "/dev/null" : start.outputFile.c_str(),
                               O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(start.errorFile.empty() ? "/dev/null" : start.errorFile.c_str(),
                               O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (start.pathVariable) ::setenv("PATH", start.pathVariable->c_str(), 1);
        else ::unsetenv("PATH");
        std::vector<char*> argv{const_cast<char*>(start.program.c_str())};
        for (const auto& argument : start.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(start.program.c_str(), argv.data());
        ::_exit(127);
    }
    int waited = 0;
    while (::waitpid(child, &waited, 0) < 0)
        if (errno != EINTR) return lastError();
    // A child killed by SIGKILL, signal 9, is reported as 137, as a shell does.
    status = WIFEXITED(waited) ? WEXITSTATUS(waited) : 128 + WTERMSIG(waited);
    return {};
}

}  // namespace testplatform
