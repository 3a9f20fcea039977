#pragma once
// Helpers for tests that run the converter: a temporary directory, the
// operator's answers, and a run of the real program or of one in-process.
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "run/program.h"
#include "support/test_platform.h"

namespace harness {

namespace fs = std::filesystem;

struct TempDir {
    fs::path path;
    TempDir() {
        std::string made;
        if (!testplatform::makeTemporaryDirectory(fs::temp_directory_path().string(), "seg2tav-test-", made))
            path = fs::u8path(made);
    }
    ~TempDir() {
        std::error_code ignored;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    fs::path operator/(const std::string& name) const { return path / name; }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& name) const { return fs::exists(path / name); }
};

inline std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The operator's answers, one line each, in the order they are asked.
struct Answers {
    std::string pause;
    std::string prefix = "SEG";
    std::string extension = ".DAT";
    std::string start = "00001";
    std::string end = "00001";
    std::string confirm = "y";
    std::string output = "out.tav";
    std::string ssn = "1";
    std::string sampling = "1";
    std::string firstChannel = "0";
    std::string channelCount = "0";
    std::string remove = "n";

    std::string text() const {
        return pause + "\n" + prefix + "\n" + extension + "\n" + start + "\n" + end + "\n" + confirm + "\n" +
               output + "\n" + ssn + "\n" + sampling + "\n" + firstChannel + "\n" + channelCount + "\n" +
               remove + "\n";
    }
};

// A stream whose text is kept for the test: in memory, or in a temporary
// file where the C library has no memory streams (Windows).
struct TextCapture {
    std::FILE* stream = nullptr;
#if defined(_WIN32)
    // msvcrt's tmpfile names its files in the drive's root from a counter
    // that every process starts alike, so parallel suites collide.
    std::string path;
    TextCapture() {
        platform::FileHandle file;
        if (!platform::createTemporaryFile(platform::temporaryDirectory(), "capture", file, path)) {
            platform::closeFile(file);
            stream = platform::openStream(path, "w+b");
        }
        if (stream == nullptr) throw std::runtime_error("cannot make a capture file in " + platform::temporaryDirectory());
    }
    ~TextCapture() {
        std::fclose(stream);
        platform::deleteFile(path);
    }
    std::string text() {
        std::fflush(stream);
        const long end = std::ftell(stream);
        std::string bytes(static_cast<std::size_t>(end), '\0');
        std::rewind(stream);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), stream));
        std::fseek(stream, 0, SEEK_END);
        return bytes;
    }
#else
    char* bytes = nullptr;
    std::size_t size = 0;
    TextCapture() : stream(open_memstream(&bytes, &size)) {}
    ~TextCapture() {
        std::fclose(stream);
        std::free(bytes);
    }
    std::string text() {
        std::fflush(stream);
        return std::string(bytes, size);
    }
#endif
    TextCapture(const TextCapture&) = delete;
    TextCapture& operator=(const TextCapture&) = delete;
};

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;  // standard error, of the real program only
};

// The program's console text with its line ends as on Linux: a Windows
// program's console is in text mode, its lines end in CR LF.
inline std::string consoleText(const std::string& printed) {
    if (!platform::WINDOWS) return printed;
    std::string text;
    for (std::size_t i = 0; i < printed.size(); ++i)
        if (!(printed[i] == '\r' && i + 1 < printed.size() && printed[i + 1] == '\n')) text.push_back(printed[i]);
    return text;
}

// Runs `program` in `directory` with `input` on its standard input, its
// standard streams passing through files in `scratch` (by default
// `directory`) that are removed after. PATH is set to `pathVariable`, or
// removed when it is empty optional.
inline RunResult runProgram(const std::string& program, const fs::path& directory,
                            const std::vector<std::string>& arguments, const std::string& input = "",
                            const std::optional<std::string>& pathVariable = std::string("/nonexistent-dir"),
                            const fs::path& scratch = {}, const std::string& inputName = ".stdin") {
    const fs::path streams = scratch.empty() ? directory : scratch;
    const fs::path inputFile = streams / inputName;
    const fs::path outputFile = streams / ".stdout";
    const fs::path errorFile = streams / ".stderr";
    std::ofstream(inputFile, std::ios::binary) << input;
    testplatform::ProcessStart start{program, arguments, directory.string(), inputFile.string(),
                                 outputFile.string(), errorFile.string(), pathVariable};
    RunResult result;
    const platform::Error notStarted = testplatform::runProcess(start, result.status);
    if (notStarted) result.status = 127;
    result.out = consoleText(readFile(outputFile));
    result.err = consoleText(readFile(errorFile));
    if (notStarted) result.err += "the test could not start the program: " + notStarted.text + "\n";
    fs::remove(inputFile);
    fs::remove(outputFile);
    fs::remove(errorFile);
    return result;
}

// The converter, its answers on standard input.
inline RunResult runConverter(const fs::path& directory, const std::string& input,
                              const std::optional<std::string>& pathVariable = std::string("/nonexistent-dir"),
                              const std::vector<std::string>& arguments = {}) {
    return runProgram(SEG2TAV_EXE, directory, arguments, input, pathVariable, {}, ".answers");
}

// A whole run in this process: file names are taken relative to `directory`
// by giving the prefix and the output name as full paths. `prepare` may set
// the program's seams before it runs.
inline RunResult runInProcess(const fs::path& directory, Answers answers, std::optional<std::string> pathVariable = {},
                              const std::function<void(run::Program&)>& prepare = {}) {
    answers.prefix = (directory / answers.prefix).string();
    answers.output = (directory / answers.output).string();
    const std::string input = answers.text();
    run::Program program;
#if defined(_WIN32)
    // No memory streams in the Windows C library: temporary files instead.
    TextCapture in, out;
    program.console.in = in.stream;
    std::fwrite(input.data(), 1, input.size(), program.console.in);
    std::rewind(program.console.in);
    program.console.out = out.stream;
#else
    program.console.in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    char* outText = nullptr;
    std::size_t outSize = 0;
    program.console.out = open_memstream(&outText, &outSize);
#endif
    program.keywordSearch.currentDirectory = directory.string();
    program.keywordSearch.pathVariable = pathVariable;
    if (prepare) prepare(program);
    RunResult result;
    result.status = run::runProgram(program);
#if defined(_WIN32)
    result.out = out.text();
#else
    std::fclose(program.console.in);
    std::fclose(program.console.out);
    result.out.assign(outText, outSize);
    std::free(outText);
#endif
    return result;
}

// Bytes from hexadecimal pairs, blanks between them ignored: "55 3A" -> 0x55, 0x3A.
inline std::string hex(const std::string& pairs) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < pairs.size(); ++i) {
        if (pairs[i] == ' ') continue;
        bytes.push_back(static_cast<char>(std::stoi(pairs.substr(i, 2), nullptr, 16)));
        ++i;
    }
    return bytes;
}

// The 16-bit header word `number` (from 1) of the record at `offset`.
inline int headerWord(const std::string& bytes, std::size_t offset, int number) {
    const std::size_t at = offset + 2 * static_cast<std::size_t>(number - 1);
    return static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// The records of a TAV file: offsets of their headers, walking by word 58.
inline std::vector<std::size_t> recordOffsets(const std::string& bytes) {
    std::vector<std::size_t> offsets;
    std::size_t at = 0;
    while (at + 240 <= bytes.size()) {
        offsets.push_back(at);
        const int samples = headerWord(bytes, at, 58);
        at += 240 + 4 * static_cast<std::size_t>(samples < 0 ? 0 : samples);
    }
    return offsets;
}

// A TAV record of `samples` samples of 0.0, word 88 = `lastTrace`: what an
// existing output holds in front of the records of a run.
inline std::string tavRecord(int samples = 0, int lastTrace = 1) {
    std::string record(240 + 4 * static_cast<std::size_t>(samples), '\0');
    auto put = [&record](int number, int value) {
        record[2 * static_cast<std::size_t>(number - 1)] = static_cast<char>(value & 0xFF);
        record[2 * static_cast<std::size_t>(number - 1) + 1] = static_cast<char>((value >> 8) & 0xFF);
    };
    put(58, samples);
    put(60, 0x55AA);
    put(88, lastTrace);
    return record;
}

inline float sampleAt(const std::string& bytes, std::size_t recordOffset, std::size_t index) {
    const std::size_t at = recordOffset + 240 + 4 * index;
    std::uint32_t bits = 0;
    for (int k = 3; k >= 0; --k) bits = (bits << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)]);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace harness
