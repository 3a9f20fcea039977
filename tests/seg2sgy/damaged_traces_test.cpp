// seg2sgy on files whose traces cannot be read, run as a user runs it: a
// block smaller than its own head, a file cut before its first trace, a
// pointer sub-block too small for its traces, and pointers that all name one
// block. Each such trace is dead (identification 2, zeros), the run and
// --check end with the same status, and a file of many pointers to one block
// costs no more memory than its size, in seg2sgy and in tavinfo.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/little_endian.h"
#include "seg2_writer.h"
#include "segy_test_file.h"
#include "support/test_platform.h"

namespace {

namespace fs = std::filesystem;
using segytest::SegyFile;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct TempDir {
    fs::path path;
    TempDir() {
        std::string made;
        if (!testplatform::makeTemporaryDirectory(fs::temp_directory_path().string(), "seg2sgy-damage-", made))
            path = made;
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    fs::path operator/(const std::string& name) const { return path / name; }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const { return readFile(path / name); }
};

struct ProgramRun {
    int status = -1;
    std::string out, err;
};

ProgramRun runProgram(const char* program, const TempDir& dir, const std::vector<std::string>& args) {
    const std::string in = (dir / ".stdin").string(), out = (dir / ".stdout").string(), err = (dir / ".stderr").string();
    std::ofstream(in, std::ios::binary) << "";
    testplatform::ProcessStart start{program, args, dir.path.string(), in, out, err, std::string("/nonexistent-dir")};
    ProgramRun run;
    if (testplatform::runProcess(start, run.status)) run.status = 127;
    run.out = readFile(out);
    run.err = readFile(err);
    fs::remove(in);
    fs::remove(out);
    fs::remove(err);
    return run;
}

ProgramRun seg2sgy(const TempDir& dir, const std::vector<std::string>& args) { return runProgram(SEG2SGY_EXE, dir, args); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        result.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return result;
}

constexpr std::uint32_t SAMPLES = 100;

// As `seg2make survey --files 1 --channels 4 --samples 100 --format 4` writes it.
std::string survey() {
    seg2w::SurveySpec spec;
    spec.channels = 4;
    spec.samples = SAMPLES;
    spec.format = 4;
    return seg2w::buildShotGather(spec, 0);
}

std::uint32_t pointerOf(const std::string& bytes, int trace) {
    return le::get32(reinterpret_cast<const unsigned char*>(bytes.data()) + 32 + 4 * trace);
}

std::string withBlockSize(std::string bytes, int trace, std::uint16_t size) {
    const std::uint32_t pointer = pointerOf(bytes, trace);
    bytes[pointer + 2] = static_cast<char>(size & 0xFF);
    bytes[pointer + 3] = static_cast<char>(size >> 8);
    return bytes;
}

// Trace t of a run is dead: identification 2 and only zeros.
void expectDead(const SegyFile& out, std::size_t t) {
    SCOPED_TRACE("trace " + std::to_string(t + 1));
    EXPECT_EQ(out.field(t, 29, 2), 2);
    bool zeros = true;
    for (int s = 0; s < out.samples; ++s) zeros = zeros && out.sample(t, static_cast<std::size_t>(s)) == 0.0;
    EXPECT_TRUE(zeros);
}

// Trace t of `out` as the sound file's run gave it, header and samples.
void expectAsSound(const SegyFile& out, const SegyFile& sound, std::size_t t) {
    EXPECT_TRUE(out.bytes.substr(out.traceAt(t), out.traceBytes()) == sound.bytes.substr(sound.traceAt(t), sound.traceBytes()))
        << "trace " << t + 1;
}

SegyFile soundRun(const std::string& bytes) {
    TempDir dir;
    dir.write("SEG00001.DAT", bytes);
    const ProgramRun run = seg2sgy(dir, {"-q", "SEG00001.DAT", "-o", "sound.sgy"});
    EXPECT_EQ(run.status, 0) << run.err;
    return SegyFile::read(dir.read("sound.sgy"));
}

// --- a trace block smaller than its head -----------------------------------

// The survey's traces carry their SAMPLE_INTERVAL, or the file does for all.
std::string intervalInTheFile() {
    seg2w::FileSpec spec;
    spec.strings = {seg2w::text("SAMPLE_INTERVAL 0.00025")};
    for (int t = 0; t < 4; ++t) {
        std::vector<double> values(SAMPLES);
        for (std::uint32_t s = 0; s < SAMPLES; ++s) values[s] = 100.0 * (t + 1) + s;
        spec.traces.push_back(seg2w::makeTrace(4, values, {seg2w::text("CHANNEL_NUMBER " + std::to_string(t + 1))}));
    }
    return seg2w::buildSeg2(spec);
}

struct SmallBlockCase {
    const char* name;
    std::string (*file)();
    int trace;  // from 0
};

void PrintTo(const SmallBlockCase& c, std::ostream* out) { *out << c.name; }

class BlockSmallerThanItsHead : public testing::TestWithParam<SmallBlockCase> {};

TEST_P(BlockSmallerThanItsHead, IsADeadTraceInTheRunAndTheCheck) {
    const SmallBlockCase& c = GetParam();
    const std::string good = c.file();
    const SegyFile sound = soundRun(good);
    for (const std::uint16_t size : {0, 31}) {
        SCOPED_TRACE("block size " + std::to_string(size));
        TempDir dir;
        dir.write("SEG00001.DAT", withBlockSize(good, c.trace, size));
        const std::string finding = "seg2sgy: warning: SEG00001.DAT: trace " + std::to_string(c.trace + 1) +
                                    ": the trace block at byte " + std::to_string(pointerOf(good, c.trace)) +
                                    " gives a size of " + std::to_string(size) + ", less than its 32-byte head\n";
        const ProgramRun check = seg2sgy(dir, {"--check", "SEG00001.DAT"});
        EXPECT_EQ(check.status, 3) << check.err;
        EXPECT_EQ(check.err, finding);
        EXPECT_TRUE(contains(check.out, "4 traces of 100 samples, interval 250 us")) << check.out;

        const ProgramRun run = seg2sgy(dir, {"SEG00001.DAT", "-o", "out.sgy"});
        EXPECT_EQ(run.status, 3) << run.err;
        EXPECT_TRUE(contains(run.err, finding)) << run.err;
        EXPECT_FALSE(contains(run.err, "SAMPLE_INTERVAL")) << run.err;
        const SegyFile out = SegyFile::read(dir.read("out.sgy"));
        ASSERT_EQ(out.samples, static_cast<int>(SAMPLES));
        ASSERT_EQ(out.traceCount(), 4u);
        for (std::size_t t = 0; t < 4; ++t) {
            if (static_cast<int>(t) == c.trace) expectDead(out, t);
            else expectAsSound(out, sound, t);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BlockSmallerThanItsHead,
    testing::Values(SmallBlockCase{"the_survey_s_second_trace", survey, 1},
                    SmallBlockCase{"interval_in_the_file", intervalInTheFile, 1},
                    SmallBlockCase{"the_first_trace", survey, 0}),
    [](const testing::TestParamInfo<SmallBlockCase>& info) { return std::string(info.param.name); });

// --- files whose traces cannot be read ---------------------------------------

// `truncate -s 240`: every pointer lies past the end.
std::string cutBeforeItsTraces() { return survey().substr(0, 240); }

TEST(UnreadableTraces, ARunOfNoReadableTraceIsRefusedBeforeOut) {
    TempDir dir;
    dir.write("cut.dat", cutBeforeItsTraces());
    dir.write("out.sgy", "an older OUT");
    const std::string refusal = "seg2sgy: no trace of the files can be read: none gives a sample count and interval";
    for (const bool check : {false, true}) {
        SCOPED_TRACE(check ? "--check" : "the run");
        const ProgramRun run = check ? seg2sgy(dir, {"--check", "cut.dat"}) : seg2sgy(dir, {"cut.dat", "-o", "out.sgy"});
        EXPECT_EQ(run.status, 1);
        const std::vector<std::string> told = lines(run.err);
        ASSERT_EQ(told.size(), 5u) << run.err;  // the four findings, then the refusal
        for (std::size_t t = 0; t < 4; ++t)
            EXPECT_TRUE(contains(told[t], "trace " + std::to_string(t + 1) + ": trace pointer")) << told[t];
        EXPECT_EQ(told[4], refusal);
    }
    EXPECT_EQ(dir.read("out.sgy"), "an older OUT");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);
}

TEST(UnreadableTraces, AmongGoodFilesTheyAreDeadTracesOfTheRunsLength) {
    TempDir dir;
    dir.write("good.dat", survey());
    dir.write("cut.dat", cutBeforeItsTraces());
    const ProgramRun check = seg2sgy(dir, {"--check", "good.dat", "cut.dat"});
    EXPECT_EQ(check.status, 3) << check.err;
    EXPECT_TRUE(contains(check.out, "8 traces of 100 samples")) << check.out;
    const ProgramRun run = seg2sgy(dir, {"good.dat", "cut.dat", "-o", "out.sgy"});
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_TRUE(contains(run.err, "wrote out.sgy: 8 traces of 100 samples")) << run.err;
    const SegyFile out = SegyFile::read(dir.read("out.sgy"));
    ASSERT_EQ(out.traceCount(), 8u);
    for (std::size_t t = 0; t < 4; ++t) EXPECT_EQ(out.field(t, 29, 2), 1);
    for (std::size_t t = 4; t < 8; ++t) expectDead(out, t);
}

// `printf '\x08' | dd of=few.dat bs=1 seek=4 conv=notrunc`: room for two
// pointers of four.
TEST(UnreadableTraces, TracesWithoutAPointerAreDeadInTheRunAndTheCheck) {
    TempDir dir;
    std::string few = survey();
    few[4] = '\x08';
    dir.write("few.dat", few);
    const SegyFile sound = soundRun(survey());
    const std::string finding = "seg2sgy: warning: few.dat: the pointer sub-block of 8 bytes holds 2 pointers for 4 traces\n";
    const ProgramRun check = seg2sgy(dir, {"--check", "few.dat"});
    EXPECT_EQ(check.status, 3) << check.err;
    EXPECT_EQ(check.err.rfind(finding, 0), 0u) << check.err;
    EXPECT_EQ(check.out.rfind("few.dat: 4 traces, code 4, 100 samples", 0), 0u) << check.out;
    EXPECT_TRUE(contains(check.out, ", damaged\n")) << check.out;
    const ProgramRun run = seg2sgy(dir, {"few.dat", "-o", "out.sgy"});
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_TRUE(contains(run.err, "few.dat: traces 3 (all 100 samples), 4 (all 100 samples) could not be read whole"))
        << run.err;
    const SegyFile out = SegyFile::read(dir.read("out.sgy"));
    ASSERT_EQ(out.traceCount(), 4u);
    for (std::size_t t = 0; t < 2; ++t) {
        EXPECT_EQ(out.field(t, 29, 2), 1);
        for (std::size_t s = 0; s < SAMPLES; ++s) EXPECT_EQ(out.sample(t, s), sound.sample(t, s)) << t << " " << s;
    }
    expectDead(out, 2);
    expectDead(out, 3);
    EXPECT_EQ(out.field(3, 1, 4), 4);  // its place in the run
}

// --- many pointers to one block ----------------------------------------------

// `pointers` pointers, all to one trace block of `strings` short strings and
// ten samples.
std::string oneBlockManyPointers(std::uint16_t pointers, int strings) {
    std::vector<seg2w::DescriptorEntry> entries = {seg2w::text("SAMPLE_INTERVAL 0.001")};
    for (int k = 0; k < strings; ++k) entries.push_back(seg2w::text("A"));
    seg2w::FileSpec spec;
    spec.traces.push_back(seg2w::makeTrace(4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, entries));
    spec.traceCount = pointers;
    spec.pointerBlockSize = static_cast<std::uint16_t>(4 * pointers);
    spec.pointers = std::vector<std::uint32_t>(pointers, seg2w::traceOffsets(spec).at(0));
    return seg2w::buildSeg2(spec);
}

// The largest resident size of any program this test has waited for, in KiB.
long childrenPeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

TEST(OneBlockManyPointers, EachBlockIsReadOnceAndMemoryFollowsTheFile) {
    TempDir dir;
    const std::string bomb = oneBlockManyPointers(16383, 16000);
    ASSERT_LT(bomb.size(), 140000u);
    dir.write("bomb.dat", bomb);
    dir.write("few.dat", oneBlockManyPointers(2000, 10000));
    const std::string again = "seg2sgy: warning: bomb.dat: trace 2: trace pointer " + std::to_string(pointerOf(bomb, 0)) +
                              " names the block of trace 1 again\n";

    const ProgramRun check = seg2sgy(dir, {"--check", "bomb.dat"});
    EXPECT_EQ(check.status, 3);
    EXPECT_EQ(check.err.rfind(again, 0), 0u) << check.err.substr(0, 300);
    EXPECT_EQ(lines(check.err).size(), 16382u);
    EXPECT_TRUE(contains(check.out, "16383 traces of 10 samples, interval 1000 us")) << check.out.substr(0, 300);

    const ProgramRun run = seg2sgy(dir, {"-q", "bomb.dat", "few.dat", "-o", "out.sgy"});
    EXPECT_EQ(run.status, 3);
    const SegyFile out = SegyFile::read(dir.read("out.sgy"));
    ASSERT_EQ(out.traceCount(), 16383u + 2000u);
    for (const std::size_t live : {std::size_t{0}, std::size_t{16383}}) {
        EXPECT_EQ(out.field(live, 29, 2), 1);
        EXPECT_EQ(out.sample(live, 9), 10.0);
    }
    for (const std::size_t dead : {std::size_t{1}, std::size_t{16382}, std::size_t{16384}, std::size_t{18382}})
        expectDead(out, dead);

#if defined(TAVINFO_EXE)
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"bomb.dat"}, std::vector<std::string>{"--qc", "bomb.dat"},
          std::vector<std::string>{"--headers", "bomb.dat"}}) {
        const ProgramRun shown = runProgram(TAVINFO_EXE, dir, args);
        EXPECT_EQ(shown.status, 0) << args[0] << ": " << shown.err.substr(0, 300);
        if (args.size() == 1) {
            EXPECT_TRUE(contains(shown.out, "Traces            16383, 16382 dead\n")) << shown.out.substr(0, 400);
            EXPECT_TRUE(contains(shown.err, "tavinfo: bomb.dat: warning: trace 16383 (channel 16383): trace pointer"))
                << shown.err.substr(0, 300);
        }
    }
#endif
    // Before, tavinfo took gigabytes on such files; a few times the input
    // and the programs' own buffers is all either needs now. A sanitizer
    // keeps freed memory and shadow bytes of its own: a wider bound there,
    // still far below the gigabytes of reading each block once per pointer.
#if defined(SEG2TAV_SANITIZE_BUILD)
    constexpr long BOUND_KIB = 512 * 1024;
#else
    constexpr long BOUND_KIB = 64 * 1024;
#endif
    const long peak = childrenPeakKiB();
    EXPECT_LT(peak, BOUND_KIB) << peak << " KiB";
}

}  // namespace
