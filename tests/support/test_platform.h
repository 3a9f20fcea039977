#pragma once
// What only the tests ask of the system: appending to a file they made,
// plain reads, temporary directories and starting a program. POSIX and
// Win32 implementations, as in the platform room.
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace testplatform {

// Opens for appending, creating the file when it is missing; `created` says
// which happened.
platform::Error openForAppending(const std::string& path, platform::FileHandle& file, bool& created);
// One read at the file's position; 0 bytes at its end.
platform::IoResult readSome(platform::FileHandle file, void* bytes, std::size_t count);
// A new directory `directory`/`stem`XXXXXX.
platform::Error makeTemporaryDirectory(const std::string& directory, const std::string& stem, std::string& made);

// A program run to its end: its standard streams from and to files (empty:
// the null device), PATH replaced (or removed when not given).
struct ProcessStart {
    std::string program;
    std::vector<std::string> arguments;
    std::string directory;
    std::string inputFile;
    std::string outputFile;
    std::string errorFile;
    std::optional<std::string> pathVariable;
};
platform::Error runProcess(const ProcessStart& start, int& status);

}  // namespace testplatform
