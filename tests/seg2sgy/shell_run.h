#pragma once
// A program run through sh -c in a temporary directory, so that a test can
// close a standard stream (2>&-) or limit memory (ulimit -v) as a user does.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/test_platform.h"

namespace shelltest {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct TempDir {
    fs::path path;
    explicit TempDir(const char* stem) {
        std::string made;
        if (!testplatform::makeTemporaryDirectory(fs::temp_directory_path().string(), stem, made)) path = made;
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    fs::path operator/(const std::string& name) const { return path / name; }
    static void write(const fs::path& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }
};

struct ShellRun {
    int status = -1;
    std::string out, err;
};

// The script's own standard streams are files outside `directory`, so that
// the script alone decides which of its program's streams are closed.
inline ShellRun runShell(const fs::path& directory, const fs::path& scratch, const std::string& script) {
    const std::string in = (scratch / ".stdin").string(), out = (scratch / ".stdout").string(),
                      err = (scratch / ".stderr").string();
    std::ofstream(in, std::ios::binary) << "";
    testplatform::ProcessStart start{"/bin/sh", {"-c", script}, directory.string(), in, out, err, std::nullopt};
    ShellRun run;
    if (testplatform::runProcess(start, run.status)) run.status = 127;
    run.out = readFile(out);
    run.err = readFile(err);
    fs::remove(in);
    fs::remove(out);
    fs::remove(err);
    return run;
}

inline std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

}  // namespace shelltest
