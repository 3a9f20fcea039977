// Arbitrary bytes as SEG-2 input files, through the whole per-file path of
// the conversion run: file descriptor, every trace, decoding, header
// completion and record writing, with a few keyword entries loaded.
//
// Input: byte 0 holds flags, byte 1 the first channel, byte 2 the channel
// count, byte 3 a length in KiB that each file is stretched to by repeating
// its bytes (0: as it is; long files move the reads past the input window);
// the rest is one file, or two files split at SEPARATOR.
//   flags bits 0-1: decimation 1, 2, 4, 1
//   bit 2: first channel override (byte 1, signed)
//   bit 3: channel count override (byte 2, signed)
//   bit 4: two files in sequence (without a separator: the same file twice)
//   bit 5: delete answer "y" (the inputs cannot be removed under /proc)
//   bits 6-7: starting SSN 0, 1, -1, 32767
//
// Two files are run twice, once as they come and once with every buffer the
// converter keeps across files filled with junk in between: the output bytes
// must not differ, or a record holds stale bytes.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/program_stop.h"
#include "keywords/keyword_file.h"
#include "run/conversion_run.h"
#include "run/program.h"
#include "seg2/input_file.h"

namespace {

constexpr std::size_t OPTION_BYTES = 4;
constexpr std::string_view SEPARATOR = "=NEXTSEG2=";

constexpr const char* KEYWORD_LINES =
    "* keyword function word factors\n"
    "SAMPLE_INTERVAL 1 59 1000000.01\n"
    "CHANNEL_NUMBER 1 8 1\n"
    "TRACE_TYPE 4 15\n"
    "TRACE_SORT 2 3\n"
    "RECEIVER_LOCATION 3 41 10\n"
    "SOURCE_LOCATION 3 119 1\n"
    "DELAY 1 55 1000.0001\n"
    "NUMBER_OF_SAMPLES 1 58 1\n"
    "SHOT_SEQUENCE_NUMBER 1 92 1\n"
    "STACK 7 20 1\n"
    "NOTE 0 0\n";

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_seg2_file: %s\n", what);
    std::abort();
}

int makeMemfd(const char* name) {
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) fail("memfd_create failed");
    return fd;
}

std::string procPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// What every input shares: opened once per process.
struct Fixture {
    std::FILE* devNull = nullptr;
    int inputFds[2] = {-1, -1};
    int outputFd = -1;
    keywords::KeywordTable keywords;

    Fixture() {
        devNull = std::fopen("/dev/null", "r+");
        if (devNull == nullptr) fail("cannot open /dev/null");
        inputFds[0] = makeMemfd("seg2-input-1");
        inputFds[1] = makeMemfd("seg2-input-2");
        outputFd = makeMemfd("tav-output");
        core::Console console;
        console.out = devNull;
        std::FILE* lines = fmemopen(const_cast<char*>(KEYWORD_LINES), std::strlen(KEYWORD_LINES), "r");
        if (lines == nullptr) fail("fmemopen failed");
        try {
            keywords::readKeywordLines(lines, keywords, console);
        } catch (const core::ProgramStop&) {
            fail("the fixed keyword lines were refused");
        }
        std::fclose(lines);
    }
};

Fixture& fixture() {
    static Fixture shared;
    return shared;
}

// Writes the file's bytes, repeated up to stretchTo bytes when that is longer.
void replaceContents(int fd, std::string_view bytes, std::size_t stretchTo) {
    std::string stretched;
    if (!bytes.empty() && stretchTo > bytes.size()) {
        stretched.reserve(stretchTo);
        while (stretched.size() < stretchTo) stretched.append(bytes.substr(0, stretchTo - stretched.size()));
        bytes = stretched;
    }
    if (ftruncate(fd, 0) != 0) fail("ftruncate failed");
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (written <= 0) fail("pwrite failed");
        done += static_cast<std::size_t>(written);
    }
}

struct Options {
    std::int16_t resampleFactor = 1;
    std::int16_t firstChannel = 0;
    std::int16_t channelCount = 0;
    bool twoFiles = false;
    bool deleteInputs = false;
    std::int16_t startSsn = 0;
    std::size_t stretchTo = 0;
};

Options optionsFrom(const std::uint8_t* data) {
    constexpr std::int16_t FACTORS[] = {1, 2, 4, 1};
    constexpr std::int16_t SSNS[] = {0, 1, -1, 32767};
    const std::uint8_t flags = data[0];
    Options options;
    options.resampleFactor = FACTORS[flags & 3];
    if (flags & 4) options.firstChannel = static_cast<std::int8_t>(data[1]);
    if (flags & 8) options.channelCount = static_cast<std::int8_t>(data[2]);
    options.twoFiles = (flags & 16) != 0;
    options.deleteInputs = (flags & 32) != 0;
    options.startSsn = SSNS[flags >> 6];
    options.stretchTo = std::size_t{data[3]} * 1024;
    return options;
}

// Fills everything the converter keeps from one file to the next, except the
// trace header (which carries over by design), with bytes no file put there.
void spoilKeptBuffers(run::Program& program) {
    auto spoil = [](void* bytes, std::size_t count, int value) {
        if (count > 0) std::memset(bytes, value, count);
    };
    spoil(program.buffers.raw.data(), program.buffers.raw.size(), 0xA5);
    spoil(program.buffers.samples.data(), program.buffers.samples.size() * sizeof(float), 0x5A);
    spoil(program.pointers.entries.data(), program.pointers.entries.size() * sizeof(std::uint32_t), 0xC3);
    spoil(program.descriptor.bytes.data(), program.descriptor.bytes.size(), 'J');
    // The output buffer is written at every file's end; what stays is stale.
    spoil(program.output.buffer.data(), program.output.buffer.size(), 0x3C);
    spoil(program.input.window.data(), program.input.window.size(), 0x96);
}

struct RunOutcome {
    int status = 0;
    bool stopped = false;
    std::uint64_t outputSize = 0;
    std::uint64_t outputHash = 0;

    bool operator==(const RunOutcome&) const = default;
};

std::uint64_t hashOutput(int fd, std::uint64_t& size) {
    std::uint64_t hash = 1469598103934665603ull;
    std::vector<unsigned char> chunk(1 << 16);
    size = 0;
    for (;;) {
        const ssize_t got = pread(fd, chunk.data(), chunk.size(), static_cast<off_t>(size));
        if (got < 0) fail("pread failed");
        if (got == 0) break;
        for (ssize_t i = 0; i < got; ++i) hash = (hash ^ chunk[static_cast<std::size_t>(i)]) * 1099511628211ull;
        size += static_cast<std::uint64_t>(got);
    }
    return hash;
}

RunOutcome convertFiles(const Options& options, int fileCount, bool spoilBetweenFiles, bool hashTheOutput) {
    Fixture& shared = fixture();
    auto program = std::make_unique<run::Program>();
    program->console.in = shared.devNull;
    program->console.out = shared.devNull;
    program->keywords = shared.keywords;
    core::RunSettings& settings = program->settings;
    settings.resampleFactor = options.resampleFactor;
    settings.firstChannel = options.firstChannel;
    settings.channelCount = options.channelCount;
    settings.startSsn = options.startSsn;
    settings.deleteAnswer = options.deleteInputs ? "y" : "n";
    program->state.ssn = settings.startSsn;

    if (ftruncate(shared.outputFd, 0) != 0) fail("ftruncate failed");
    if (output::openOutputFile(program->output, procPath(shared.outputFd)) != output::OutputOpen::OPENED) fail("cannot open the output");

    RunOutcome outcome;
    try {
        for (int k = 0; k < fileCount; ++k) {
            if (k > 0 && spoilBetweenFiles) spoilKeptBuffers(*program);
            // An empty starting text: the prefix alone names the file.
            settings.prefix = procPath(shared.inputFds[k]);
            settings.startNumber = settings.endNumber = static_cast<std::int16_t>(k + 1);
            run::convertRun(*program);
        }
    } catch (const core::ProgramStop& stop) {
        outcome.stopped = true;
        outcome.status = stop.status;
        if (stop.status != 0 && stop.status != 1 && stop.status != core::STATUS_MINUS_ONE) fail("a stop with a status of its own");
    }
    // What a run's owner does on every way out: the pending records go first.
    if (!output::flushOutput(program->output)) fail("the output write failed");
    seg2::closeInputFile(program->input);
    output::closeOutputFile(program->output);
    program->console.flush();
    if (hashTheOutput) outcome.outputHash = hashOutput(shared.outputFd, outcome.outputSize);
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < OPTION_BYTES) return 0;
    Fixture& shared = fixture();
    const Options options = optionsFrom(data);
    const std::string_view files(reinterpret_cast<const char*>(data) + OPTION_BYTES, size - OPTION_BYTES);

    if (!options.twoFiles) {
        replaceContents(shared.inputFds[0], files, options.stretchTo);
        convertFiles(options, 1, false, false);
        return 0;
    }
    const std::size_t split = files.find(SEPARATOR);
    if (split == std::string_view::npos) {
        replaceContents(shared.inputFds[0], files, options.stretchTo);
        replaceContents(shared.inputFds[1], files, options.stretchTo);
    } else {
        replaceContents(shared.inputFds[0], files.substr(0, split), options.stretchTo);
        replaceContents(shared.inputFds[1], files.substr(split + SEPARATOR.size()), options.stretchTo);
    }
    const RunOutcome plain = convertFiles(options, 2, false, true);
    const RunOutcome spoiled = convertFiles(options, 2, true, true);
    if (!(plain == spoiled)) fail("the second file's output depends on what the first left in the buffers");
    return 0;
}
