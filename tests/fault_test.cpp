// Faults met through the real program: full disks, cut files, unreadable
// files and directories, answers that end early, keyword file trouble.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdint>
#include <map>

#include "harness.h"
#include "seg2writer/seg2_writer.h"

using namespace harness;

namespace {

const char* const KEYWORDS =
    "* keywords of the fault test files\n"
    "CHANNEL_NUMBER 1 8 1\n"
    "SAMPLE_INTERVAL 1 59 1000000\n"
    "SHOT_NUMBER 1 9 1\n";

const std::string WRITE_FAILURE = "Error during write. Possible disk full condition.\n";
const std::string ANSWERS_ENDED = "The answers ended before the dialogue was complete; nothing was converted.\n";
const std::string KEYWORDS_NOT_FOUND = "tav keyword file  tavKEYWO.RD  not found. Can not continue\n";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string skipMessages(const std::string& name) {
    return "\nWorking on " + name + "\n\n*** SYSTEM REPORTS ERROR OPENING FILE " + name +
           "***\nSkipping to next file number.\n";
}

// How the converter is started: what the harness does, plus the limits and
// the user that the fault cases need, all set in the child before exec.
struct Launch {
    std::optional<std::string> pathVariable = std::string("/nonexistent-dir");
    bool asNobody = false;
    std::optional<rlim_t> fileSizeLimit;
    bool closeStandardOutputs = false;  // standard output and error closed
    std::optional<std::string> standardOutput;  // a path in place of the captured file
};

struct Outcome {
    int exitStatus = -1;  // -1 when a signal ended it
    int signal = 0;
    std::string out;
    std::string err;
};

const char* setprivPath() {
    for (const char* candidate : {"/usr/bin/setpriv", "/bin/setpriv"})
        if (access(candidate, X_OK) == 0) return candidate;
    return nullptr;
}

// Runs `program` (argv[0] included) in `directory` with `input` on stdin.
Outcome runChild(const fs::path& directory, const std::string& input, const Launch& launch,
                 std::vector<std::string> program = {SEG2TAV_EXE}) {
    // In a folder of their own, so that a read-only directory can be used;
    // the child opens them before it drops to another user.
    const TempDir side;
    const std::string inputFile = (side / "answers").string();
    const std::string outputFile = (side / "stdout").string();
    const std::string errorFile = (side / "stderr").string();
    const std::string standardOutput = launch.standardOutput.value_or(outputFile);
    const std::string workDir = directory.string();
    std::ofstream(inputFile, std::ios::binary) << input;
    if (launch.asNobody)
        program.insert(program.begin(), {setprivPath(), "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "PATH=", 5) != 0) environment.push_back(*entry);
    if (launch.pathVariable) environment.push_back("PATH=" + *launch.pathVariable);
    std::vector<char*> argv, envp;
    for (auto& argument : program) argv.push_back(argument.data());
    for (auto& entry : environment) envp.push_back(entry.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const rlim_t sizeLimit = launch.fileSizeLimit.value_or(RLIM_INFINITY);
    const rlimit limit{sizeLimit, sizeLimit};

    // vfork, as a copy of a sanitized test process costs more than the run;
    // the child makes only system calls on what was prepared above.
    const pid_t child = vfork();
    if (child == 0) {
        if (chdir(workDir.c_str()) != 0) _exit(126);
        const int in = open(inputFile.c_str(), O_RDONLY);
        const int out = open(standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        if (launch.closeStandardOutputs) {
            close(1);
            close(2);
        }
        if (launch.fileSizeLimit) {
            // Ignored, the signal lets the write fail with EFBIG as on a full disk.
            signal(SIGXFSZ, SIG_IGN);
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        alarm(20);  // a hang ends as SIGALRM
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    Outcome outcome;
    if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
    else outcome.signal = WTERMSIG(status);
    outcome.out = readFile(outputFile);
    outcome.err = readFile(errorFile);
    return outcome;
}

// The permission cases need a user whom permissions bind: root reads and
// deletes anything, so as root the converter runs as nobody. Returns why that
// cannot be done here, or empty when it can.
std::string ordinaryUserUnavailable(const fs::path& directory) {
    if (geteuid() != 0) return {};
    if (setprivPath() == nullptr) return "running as root and setpriv is missing";
    if (getpwnam("nobody") == nullptr || getgrnam("nogroup") == nullptr) return "no user nobody or group nogroup";
    Launch launch;
    launch.asNobody = true;
    const Outcome probe = runChild(directory, "", launch, {"/bin/sh", "-c", "test -x ."});
    if (probe.exitStatus != 0) return "the user nobody cannot reach " + directory.string();
    return {};
}

Launch asOrdinaryUser() {
    Launch launch;
    launch.asNobody = geteuid() == 0;
    return launch;
}

#define SKIP_UNLESS_ORDINARY_USER(dir)                                                    \
    do {                                                                                  \
        const std::string reason = ordinaryUserUnavailable(dir);                          \
        if (!reason.empty()) GTEST_SKIP() << "permission case skipped: " << reason;      \
    } while (0)

void setMode(const fs::path& path, fs::perms mode) { fs::permissions(path, mode, fs::perm_options::replace); }

// Three traces of distinct non-zero values; variant 1 has other values in
// the same layout.
seg2w::FileSpec testFile(int format, std::uint32_t sampleCount, int variant) {
    seg2w::FileSpec spec;
    spec.strings = {seg2w::text("SHOT_NUMBER 12")};
    for (int trace = 0; trace < 3; ++trace) {
        std::vector<double> values;
        for (std::uint32_t s = 0; s < sampleCount; ++s) {
            const double value = 1000.0 * (trace + 1) + s + 1 + (format == 5 ? 0.25 : 0.0);
            values.push_back(variant == 0 ? value : -value);
        }
        spec.traces.push_back(seg2w::makeTrace(format, values,
                                               {seg2w::text("CHANNEL_NUMBER " + std::to_string(trace + 1)),
                                                seg2w::text("SAMPLE_INTERVAL 0.00025")}));
    }
    return spec;
}

std::string fileName(int number) {
    std::string digits = std::to_string(number);
    return "SEG" + std::string(5 - digits.size(), '0') + digits + ".DAT";
}

std::string numberText(int number) { return fileName(number).substr(3, 5); }

Answers answersFor(int first, int last, const std::string& remove) {
    Answers answers;
    answers.start = numberText(first);
    answers.end = numberText(last);
    answers.remove = remove;
    return answers;
}

struct Record {
    std::string bytes;
    int word(int number) const { return headerWord(bytes, 0, number); }
};

// The records of an output file by file number; fails when the bytes do not
// divide into whole records.
std::map<int, std::vector<Record>> recordsByFile(const std::string& output) {
    std::map<int, std::vector<Record>> files;
    std::size_t end = 0;
    for (const std::size_t offset : recordOffsets(output)) {
        Record record;
        const std::size_t size = 240 + 4 * static_cast<std::size_t>(std::max(0, headerWord(output, offset, 58)));
        record.bytes = output.substr(offset, size);
        end = offset + size;
        files[record.word(6)].push_back(record);
    }
    EXPECT_EQ(end, output.size()) << "the output does not end on a record boundary";
    return files;
}

void setWordBytes(std::string& record, int number, int value) {
    record[2 * static_cast<std::size_t>(number - 1)] = static_cast<char>(value & 0xFF);
    record[2 * static_cast<std::size_t>(number - 1) + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// Where each trace's data begins, and where each sample of it ends.
struct Layout {
    int format = 2;
    std::uint32_t sampleCount = 0;
    std::vector<std::size_t> dataStart;

    Layout(const seg2w::FileSpec& spec, int formatCode) : format(formatCode) {
        sampleCount = spec.traces.front().sampleCount;
        const std::vector<std::uint32_t> offsets = seg2w::traceOffsets(spec);
        for (std::size_t i = 0; i < offsets.size(); ++i)
            dataStart.push_back(offsets[i] + seg2w::blockSizeOf(spec.traces[i]));
    }
    // A sample is in the file when every byte of it is: for format 3 the
    // exponent word of its group and its own mantissa.
    std::size_t sampleEnd(std::size_t trace, std::uint32_t sample) const {
        const std::size_t s = sample;
        const std::size_t within = format == 3 ? s / 4 * 10 + 4 + 2 * (s % 4) : (s + 1) * (format == 5 ? 8 : 4);
        return dataStart[trace] + within;
    }
    std::uint32_t samplesIn(std::size_t trace, std::size_t cut) const {
        std::uint32_t whole = 0;
        while (whole < sampleCount && sampleEnd(trace, whole) <= cut) ++whole;
        return whole;
    }
    std::size_t lastSampleEnd() const { return sampleEnd(dataStart.size() - 1, sampleCount - 1); }
};

// The records of one file cut at `cut`, against the records of the whole
// file: whole samples byte-identical, missing ones +0.0, headers identical
// once the trace's descriptor block is in, and no record missing for a
// trace that was complete.
void checkCutFile(const std::vector<Record>& got, const std::vector<Record>& whole, const Layout& layout,
                  std::size_t cut, int ssn, const std::string& name, const std::string& out) {
    SCOPED_TRACE(name + " cut at " + std::to_string(cut));
    std::size_t completeTraces = 0;
    while (completeTraces < layout.dataStart.size() && layout.samplesIn(completeTraces, cut) == layout.sampleCount)
        ++completeTraces;
    EXPECT_GE(got.size(), completeTraces) << "a complete trace has no record";
    ASSERT_LE(got.size(), whole.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        const Record& record = got[i];
        ASSERT_EQ(record.word(14), static_cast<int>(i) + 1) << "records out of trace order";
        ASSERT_EQ(record.bytes.size(), whole[i].bytes.size()) << "trace " << i + 1;
        std::string expected = whole[i].bytes;
        setWordBytes(expected, 92, ssn);
        if (cut >= layout.dataStart[i]) {
            EXPECT_EQ(record.bytes.substr(0, 240), expected.substr(0, 240)) << "header of trace " << i + 1;
        }
        const std::uint32_t present = cut >= layout.dataStart[i] ? layout.samplesIn(i, cut) : 0;
        for (std::uint32_t s = 0; s < layout.sampleCount; ++s) {
            const std::string bytes = record.bytes.substr(240 + 4 * static_cast<std::size_t>(s), 4);
            const std::string wanted = s < present ? expected.substr(240 + 4 * static_cast<std::size_t>(s), 4)
                                                   : std::string(4, '\0');
            ASSERT_EQ(bytes, wanted) << "trace " << i + 1 << (s < present ? " sample " : " missing sample (not +0.0) ")
                                     << s;
        }
        const std::uint32_t missing = layout.sampleCount - present;
        if (missing > 0 && record.word(15) != 2) {
            EXPECT_TRUE(contains(out, "Trace " + std::to_string(i + 1) + " of " + name + ": " +
                                          std::to_string(missing) + " of its " + std::to_string(layout.sampleCount) +
                                          " samples lie past the end of the file; written as 0.0\n"))
                << out;
        }
    }
}

// A temporary directory in memory where there is one: the cut runs delete
// inputs, and the sync before each deletion would make a disk the bottleneck.
struct MemoryDir {
    fs::path path;
    MemoryDir() {
        const fs::path base = access("/dev/shm", W_OK | X_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "seg2tav-cuts-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~MemoryDir() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
    MemoryDir(const MemoryDir&) = delete;
    MemoryDir& operator=(const MemoryDir&) = delete;
    fs::path operator/(const std::string& name) const { return path / name; }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const { return readFile(path / name); }
    bool exists(const std::string& name) const { return fs::exists(path / name); }
};

struct CutCase {
    int format;
    std::uint32_t sampleCount;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << "format " << c.format << ", " << c.sampleCount << " samples"; }

class CutAtEveryOffset : public testing::TestWithParam<CutCase> {};

// File 1 whole primes the buffers; files 2 and 3 are the other variant cut
// at c and the first cut at c / 2, so a cut file follows a cut file and a
// stale byte from either shows as a non-zero missing sample.
TEST_P(CutAtEveryOffset, RecordsBeforeTheCutAreWholeAndMissingSamplesAreZero) {
    const CutCase param = GetParam();
    const seg2w::FileSpec specA = testFile(param.format, param.sampleCount, 0);
    const seg2w::FileSpec specB = testFile(param.format, param.sampleCount, 1);
    const std::string fileA = seg2w::buildSeg2(specA);
    const std::string fileB = seg2w::buildSeg2(specB);
    const Layout layout(specA, param.format);
    ASSERT_EQ(fileA.size(), fileB.size());
    ASSERT_EQ(Layout(specB, param.format).dataStart, layout.dataStart);

    MemoryDir dir;
    ASSERT_FALSE(dir.path.empty());
    dir.write("tavKEYWO.RD", KEYWORDS);
    dir.write(fileName(1), fileA);
    dir.write(fileName(2), fileB);
    dir.write(fileName(3), fileA);
    const Outcome full = runChild(dir.path, answersFor(1, 3, "n").text(), Launch{});
    ASSERT_EQ(full.exitStatus, 0) << full.out;
    auto reference = recordsByFile(dir.read("out.tav"));
    ASSERT_EQ(reference[2].size(), 3u);
    ASSERT_EQ(reference[3].size(), 3u);

    const std::string answers = answersFor(1, 3, "y").text();
    for (std::size_t cut = 0; cut < fileA.size(); ++cut) {
        const std::size_t cut3 = cut / 2;
        fs::remove(dir / "out.tav");
        dir.write(fileName(1), fileA);
        dir.write(fileName(2), fileB.substr(0, cut));
        dir.write(fileName(3), fileA.substr(0, cut3));
        const Outcome run = runChild(dir.path, answers, Launch{});
        SCOPED_TRACE("cut at " + std::to_string(cut));
        ASSERT_EQ(run.signal, 0) << "ended by a signal";
        ASSERT_TRUE(run.exitStatus == 0 || run.exitStatus == 1 || run.exitStatus == 255) << run.exitStatus;

        auto records = recordsByFile(dir.read("out.tav"));
        ASSERT_EQ(records[1].size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) ASSERT_EQ(records[1][i].bytes, reference[1][i].bytes);
        EXPECT_TRUE(contains(run.out, "Deleting " + fileName(1) + "\n"));
        EXPECT_FALSE(dir.exists(fileName(1)));

        const bool secondFinished = contains(run.out, "Working on " + fileName(3) + "\n");
        const bool thirdFinished = run.exitStatus == 0;
        if (thirdFinished) {
            EXPECT_TRUE(secondFinished);
        }
        checkCutFile(records[2], reference[2], layout, cut, 2, fileName(2), run.out);
        const int ssn3 = 2 + (records[2].size() == 3 ? 1 : 0);
        checkCutFile(records[3], reference[3], layout, cut3, ssn3, fileName(3), run.out);

        // A file is deleted only when every sample of it was converted.
        const struct {
            int number;
            std::size_t cut;
            bool finished;
            const std::string& whole;
        } cutFiles[] = {{2, cut, secondFinished, fileB}, {3, cut3, thirdFinished, fileA}};
        for (const auto& file : cutFiles) {
            const std::string name = fileName(file.number);
            if (!secondFinished && file.number == 3) {
                EXPECT_TRUE(records[3].empty());
                continue;
            }
            if (dir.exists(name)) {
                EXPECT_EQ(dir.read(name), file.whole.substr(0, file.cut));
                if (file.finished) {
                    EXPECT_TRUE(contains(run.out, "Keeping " + name + ": it was not converted in full.\n")) << run.out;
                }
            } else {
                EXPECT_TRUE(file.finished);
                EXPECT_GE(file.cut, layout.lastSampleEnd()) << name << " deleted with samples missing";
                EXPECT_EQ(records[file.number].size(), 3u);
            }
        }
        if (testing::Test::HasFailure()) break;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, CutAtEveryOffset,
                         testing::Values(CutCase{2, 20}, CutCase{3, 22}, CutCase{5, 12}),
                         [](const testing::TestParamInfo<CutCase>& info) {
                             return "Format" + std::to_string(info.param.format);
                         });

// The records of a file reach the output at the latest at the file's end:
// that is where /dev/full fails, before anything is deleted.
TEST(FullDisk, DevFullStopsBeforeTheFirstDeletionAndDeletesNothing) {
    TempDir dir;
    dir.write("tavKEYWO.RD", KEYWORDS);
    const std::string file = seg2w::buildSeg2(testFile(2, 50, 0));
    dir.write(fileName(1), file);
    dir.write(fileName(2), file);
    Answers answers = answersFor(1, 2, "y");
    answers.output = "/dev/full";
    const Outcome run = runChild(dir.path, answers.text(), Launch{});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(endsWith(run.out, "trace-3-  " + WRITE_FAILURE + fileName(1) + " kept, none of its records in the output.\n"))
        << run.out;
    EXPECT_FALSE(contains(run.out, "Deleting"));
    EXPECT_FALSE(contains(run.out, "Working on " + fileName(2)));
    EXPECT_EQ(dir.read(fileName(1)), file);
    EXPECT_EQ(dir.read(fileName(2)), file);
}

// The disk fills during the second file (the file size limit stands in for
// the full disk), at its end or, with files larger than the output buffer,
// in its middle. What the output held before the run stays, the output is cut
// back to where the second file's records began, only the first file, whole
// and synced, is deleted, and a re-run of the second file gives each trace
// once: the output is then the full conversion behind the earlier records.
TEST(FullDisk, SizeLimitCutsBackToTheFileAndARerunGivesEachTraceOnce) {
    struct Case {
        int traces;
        std::uint32_t samples;
        std::size_t roomInSecondFile;  // bytes the limit leaves for the second file
        const char* lastProgress;      // where the failure is found
    };
    const std::size_t smallRecord = 240 + 4 * 50, largeRecord = 240 + 4 * 8000;
    const Case cases[] = {
        {3, 50, smallRecord, "trace-3-  "},
        {3, 50, smallRecord + smallRecord / 2, "trace-3-  "},
        {3, 50, smallRecord / 2, "trace-3-  "},
        {40, 8000, 20 * largeRecord + 1000, nullptr},
    };
    std::string earlier;  // whole records, with room for the captured console output too
    while (earlier.size() < 65536) earlier += tavRecord(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.traces) + " traces, room for " + std::to_string(c.roomInSecondFile) + " bytes");
        seg2w::FileSpec spec = testFile(2, c.samples, 0);
        spec.traces.resize(static_cast<std::size_t>(c.traces), spec.traces.back());
        const std::string file = seg2w::buildSeg2(spec);
        const std::size_t recordSize = 240 + 4 * static_cast<std::size_t>(c.samples);
        const std::size_t fileBytes = static_cast<std::size_t>(c.traces) * recordSize;

        TempDir referenceDir;
        referenceDir.write("tavKEYWO.RD", KEYWORDS);
        referenceDir.write(fileName(1), file);
        referenceDir.write(fileName(2), file);
        ASSERT_EQ(runChild(referenceDir.path, answersFor(1, 2, "n").text(), Launch{}).exitStatus, 0);
        const std::string reference = referenceDir.read("out.tav");
        ASSERT_EQ(reference.size(), 2 * fileBytes);

        TempDir dir;
        dir.write("tavKEYWO.RD", KEYWORDS);
        dir.write(fileName(1), file);
        dir.write(fileName(2), file);
        dir.write("out.tav", earlier);
        Launch launch;
        launch.fileSizeLimit = earlier.size() + fileBytes + c.roomInSecondFile;
        const Outcome run = runChild(dir.path, answersFor(1, 2, "y").text(), launch);
        EXPECT_EQ(run.exitStatus, 1);
        const std::size_t reached = c.roomInSecondFile / recordSize;
        const std::string removed = reached == 0 ? "the part of its first record written removed."
                                                 : "its " + std::to_string(reached) + (reached == 1 ? " record" : " records") + " removed.";
        EXPECT_TRUE(endsWith(run.out, (c.lastProgress ? c.lastProgress : "") + WRITE_FAILURE +
                                          "The output was cut back to byte " + std::to_string(earlier.size() + fileBytes) +
                                          "; " + fileName(2) + " kept, " + removed + "\n"))
            << run.out;
        if (!c.lastProgress) {
            const std::string secondFile = run.out.substr(run.out.find("Working on " + fileName(2)));
            EXPECT_FALSE(contains(secondFile, "trace-" + std::to_string(c.traces) + "-")) << "not found mid-file";
        }
        EXPECT_TRUE(dir.read("out.tav") == earlier + reference.substr(0, fileBytes)) << "not the earlier bytes and file 1";
        EXPECT_TRUE(contains(run.out, "Deleting " + fileName(1) + "\n"));
        EXPECT_FALSE(contains(run.out, "Deleting " + fileName(2)));
        EXPECT_EQ(dir.read(fileName(2)), file);

        // Space freed, the operator converts the kept file again (its SSN given).
        Answers again = answersFor(2, 2, "y");
        again.ssn = "2";
        const Outcome rerun = runChild(dir.path, again.text(), Launch{});
        EXPECT_EQ(rerun.exitStatus, 0) << rerun.out;
        EXPECT_TRUE(dir.read("out.tav") == earlier + reference) << "not each trace once";
        EXPECT_FALSE(dir.exists(fileName(2)));
    }
}

// A bad patch of the medium: reads of these bytes fail with EIO.
constexpr std::int64_t BAD_FROM = 700, BAD_TO = 740;

template <std::int64_t FIRST_BAD, std::int64_t END_BAD>
platform::IoResult readWithBadPatch(platform::FileHandle file, void* bytes, std::size_t count, std::int64_t offset) {
    if (offset >= FIRST_BAD && offset < END_BAD) return {0, platform::errorFromCode(EIO)};
    if (offset < FIRST_BAD && offset + static_cast<std::int64_t>(count) > FIRST_BAD)
        count = static_cast<std::size_t>(FIRST_BAD - offset);
    return platform::readAt(file, bytes, count, offset);
}

// A read error is told as such, once, with the system's text; what it kept
// back is 0.0, the rest of the file converts, and the file is kept.
TEST(ReadError, IsReportedAndTheFileKeptWhileTheRunGoesOn) {
    const seg2w::FileSpec spec = testFile(2, 100, 0);
    const Layout layout(spec, 2);
    ASSERT_GT(BAD_FROM, static_cast<std::int64_t>(layout.dataStart[1]) + 40);
    ASSERT_LT(BAD_TO, static_cast<std::int64_t>(layout.sampleEnd(1, 99)));
    const auto firstLost = static_cast<std::uint32_t>((BAD_FROM - static_cast<std::int64_t>(layout.dataStart[1])) / 4);
    const std::string file = seg2w::buildSeg2(spec);
    TempDir dir;
    dir.write("tavKEYWO.RD", KEYWORDS);
    dir.write(fileName(1), file);
    TempDir referenceDir;
    referenceDir.write("tavKEYWO.RD", KEYWORDS);
    referenceDir.write(fileName(1), file);
    ASSERT_EQ(runInProcess(referenceDir.path, answersFor(1, 1, "n")).status, 0);
    const std::string reference = referenceDir.read("out.tav");

    const RunResult run = runInProcess(dir.path, answersFor(1, 1, "y"), {},
                                       [](run::Program& program) { program.input.readAt = readWithBadPatch<BAD_FROM, BAD_TO>; });
    EXPECT_EQ(run.status, 3) << run.out;
    const std::string name = (dir / fileName(1)).string();
    EXPECT_TRUE(contains(run.out, "trace-2-  \nRead error in " + name + ": " + std::strerror(EIO) +
                                      "; what could not be read is taken as 0.\ntrace-3-  "))
        << run.out;
    EXPECT_EQ(run.out.find("Read error"), run.out.rfind("Read error"));
    EXPECT_FALSE(contains(run.out, "past the end")) << run.out;
    EXPECT_TRUE(contains(run.out, "Keeping " + name + ": it was not converted in full.\n")) << run.out;
    EXPECT_EQ(dir.read(fileName(1)), file);

    const std::string out = dir.read("out.tav");
    ASSERT_EQ(out.size(), reference.size());
    const std::size_t record = 240 + 4 * 100;
    EXPECT_EQ(out.substr(0, record + 240 + 4 * firstLost), reference.substr(0, record + 240 + 4 * firstLost));
    for (std::uint32_t s = firstLost; s < 100; ++s)
        EXPECT_EQ(sampleAt(out, record, s), 0.0f) << "sample " << s;
    EXPECT_EQ(out.substr(2 * record), reference.substr(2 * record)) << "the third trace reads as usual";

    // On the first trace's block id: the zeros make a dead first trace, a
    // stop, and the read error is still told after its messages.
    ASSERT_EQ(seg2w::traceOffsets(spec)[0], 64u);
    fs::remove(dir / "out.tav");
    const RunResult stopped = runInProcess(dir.path, answersFor(1, 1, "y"), {},
                                           [](run::Program& program) { program.input.readAt = readWithBadPatch<64, 66>; });
    EXPECT_EQ(stopped.status, 1);
    EXPECT_TRUE(endsWith(stopped.out, "First trace is defective, no error recovery possible.\nRead error in " + name +
                                          ": " + std::strerror(EIO) + "; what could not be read is taken as 0.\n"))
        << stopped.out;
    EXPECT_EQ(dir.read(fileName(1)), file);
}

TEST(Permissions, UnreadableInputIsSkippedAndTheRunGoesOn) {
    TempDir dir;
    setMode(dir.path, fs::perms::all);
    SKIP_UNLESS_ORDINARY_USER(dir.path);
    dir.write("tavKEYWO.RD", KEYWORDS);
    const std::string file = seg2w::buildSeg2(testFile(2, 50, 0));
    for (int number = 1; number <= 3; ++number) dir.write(fileName(number), file);
    setMode(dir / fileName(2), fs::perms::none);
    const Launch launch = asOrdinaryUser();
    const Outcome run = runChild(dir.path, answersFor(1, 3, "y").text(), launch);
    EXPECT_EQ(run.exitStatus, 0) << run.out;
    EXPECT_TRUE(contains(run.out, skipMessages(fileName(2)))) << run.out;
    EXPECT_TRUE(contains(run.out, "Run complete: 2 files converted, 1 skipped, 0 kept; 6 records written"));
    EXPECT_FALSE(dir.exists(fileName(1)));
    EXPECT_FALSE(dir.exists(fileName(3)));
    EXPECT_TRUE(dir.exists(fileName(2)));
    EXPECT_EQ(recordsByFile(dir.read("out.tav")).size(), 2u);
}

TEST(Permissions, FailedDeletionIsReportedAndTheRunGoesOn) {
    TempDir dir;
    dir.write("tavKEYWO.RD", KEYWORDS);
    const std::string file = seg2w::buildSeg2(testFile(2, 50, 0));
    dir.write(fileName(1), file);
    dir.write(fileName(2), file);
    dir.write("out.tav", "");
    setMode(dir / "out.tav", fs::perms::all);
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    setMode(dir.path, readOnly);
    SKIP_UNLESS_ORDINARY_USER(dir.path);
    const Launch launch = asOrdinaryUser();
    const Outcome run = runChild(dir.path, answersFor(1, 2, "y").text(), launch);
    EXPECT_EQ(run.exitStatus, 0) << run.out;
    for (int number = 1; number <= 2; ++number) {
        const std::string name = fileName(number);
        EXPECT_TRUE(contains(run.out, "Deleting " + name + "\n   DELETE FAILED ON " + name + "!\n")) << run.out;
        EXPECT_EQ(dir.read(name), file);
    }
    EXPECT_TRUE(contains(run.out, "Run complete: 2 files converted, 0 skipped, 2 kept; 6 records written"));
    const auto records = recordsByFile(dir.read("out.tav"));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records.at(2).size(), 3u);
}

// Names in the series that open but hold no file: each is skipped at once
// (a FIFO without a writer must not make the run wait for one).
TEST(SpecialFiles, FifoDirectoryAndDeviceInTheSeriesAreSkipped) {
    TempDir dir;
    dir.write("tavKEYWO.RD", KEYWORDS);
    const std::string file = seg2w::buildSeg2(testFile(2, 50, 0));
    dir.write(fileName(1), file);
    ASSERT_EQ(mkfifo((dir / fileName(2)).c_str(), 0644), 0);
    fs::create_directory(dir / fileName(3));
    fs::create_symlink("/dev/zero", dir / fileName(4));
    dir.write(fileName(5), file);
    const Outcome run = runChild(dir.path, answersFor(1, 5, "y").text(), Launch{});
    ASSERT_EQ(run.signal, 0) << "ended by a signal (SIGALRM is a hang)";
    EXPECT_EQ(run.exitStatus, 0) << run.out;
    for (int number = 2; number <= 4; ++number) {
        EXPECT_TRUE(contains(run.out, skipMessages(fileName(number)))) << run.out;
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir / fileName(number))));
    }
    EXPECT_TRUE(contains(run.out, "Run complete: 2 files converted, 3 skipped, 0 kept; 6 records written"));
}

// Started with standard output and error closed, the converter must not let
// the output file take their place and its console text land there.
TEST(SpecialFiles, ClosedStandardOutputNeverReachesTheRecords) {
    const std::string file = seg2w::buildSeg2(testFile(2, 50, 0));
    std::string outputs[2];
    for (const bool closed : {false, true}) {
        TempDir dir;
        dir.write("tavKEYWO.RD", KEYWORDS);
        dir.write(fileName(1), file);
        Launch launch;
        launch.closeStandardOutputs = closed;
        EXPECT_EQ(runChild(dir.path, answersFor(1, 1, "n").text(), launch).exitStatus, 0);
        outputs[closed] = dir.read("out.tav");
    }
    EXPECT_EQ(outputs[0].size(), 3 * (240 + 4 * 50u));
    EXPECT_TRUE(outputs[1] == outputs[0]) << "the output differs with standard output closed";
}

// Console text that cannot be written does not stop the conversion, but the
// run says so on standard error and does not end as a success.
TEST(SpecialFiles, StandardOutputOnAFullDeviceFailsTheRunAtItsEnd) {
    const std::string file = seg2w::buildSeg2(testFile(2, 50, 0));
    TempDir dir;
    dir.write("tavKEYWO.RD", KEYWORDS);
    dir.write(fileName(1), file);
    dir.write(fileName(2), file);
    Launch launch;
    launch.standardOutput = "/dev/full";
    const Outcome run = runChild(dir.path, answersFor(1, 2, "n").text(), launch);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, std::string("seg2tav: the console output could not be written (") + std::strerror(ENOSPC) +
                           "); its messages are lost.\n");
    EXPECT_EQ(dir.read("out.tav").size(), 6 * (240 + 4 * 50u));

    // The same run with a console that works: status 0, nothing on standard error.
    fs::remove(dir / "out.tav");
    const Outcome good = runChild(dir.path, answersFor(1, 2, "n").text(), Launch{});
    EXPECT_EQ(good.exitStatus, 0);
    EXPECT_EQ(good.err, "");
}

// A hostile file: every trace pointer leads to one block whose string list
// of long unmatched strings runs unterminated to the end of the file. The
// console shows 1000 shortened lines, then one count after the last trace.
TEST(HostileFile, UnmatchedStringsCannotFloodTheConsole) {
    constexpr int POINTERS = 1000, STRINGS = 20;
    constexpr std::size_t STRING_BYTES = 2000;
    seg2w::FileSpec spec;
    seg2w::TraceSpec block;
    block.sampleCount = 0;
    block.terminateStrings = false;
    block.strings.assign(STRINGS, {std::string(STRING_BYTES, 'S'), std::nullopt});
    spec.traces = {block};
    spec.traceCount = POINTERS;
    spec.pointerBlockSize = 4 * POINTERS;
    spec.pointers = std::vector<std::uint32_t>(POINTERS, seg2w::traceOffsets(spec)[0]);
    TempDir dir;
    dir.write("tavKEYWO.RD", KEYWORDS);
    dir.write(fileName(1), seg2w::buildSeg2(spec));
    dir.write(fileName(2), seg2w::buildSeg2(testFile(2, 50, 0)));
    const Outcome run = runChild(dir.path, answersFor(1, 2, "n").text(), Launch{});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_LT(run.out.size(), 300000u);
    const std::string line = "No match found for " + std::string(200, 'S') + "... (2000 bytes)\n";
    std::size_t lines = 0;
    for (std::size_t at = run.out.find(line); at != std::string::npos; at = run.out.find(line, at + 1)) ++lines;
    EXPECT_EQ(lines, 1000u);
    const std::string count = std::to_string(POINTERS * STRINGS - 1000) + " more descriptor strings of " + fileName(1) +
                              " matched no keyword; their lines were not printed.\n";
    EXPECT_TRUE(contains(run.out, "trace-" + std::to_string(POINTERS) + "-  \n" + count + "\nWorking on " + fileName(2)))
        << run.out.substr(run.out.size() > 2000 ? run.out.size() - 2000 : 0);
    EXPECT_EQ(recordOffsets(dir.read("out.tav")).size(), POINTERS + 3u);
}

// Each case gives the answers up to a point; the run must end with the one
// message and status 1, or, missing only the delete answer, convert and keep.
TEST(EarlyEndOfAnswers, EveryQuestionEndsTheRunCleanly) {
    const std::vector<std::string> lines = {"", "SEG", ".DAT", "00001", "00001", "y", "out.tav", "1", "1", "0", "0"};
    const std::string file = seg2w::buildSeg2(testFile(2, 50, 0));
    struct Case {
        std::string name;
        std::string input;
        bool converts;
    };
    std::vector<Case> cases;
    for (std::size_t given = 0; given <= lines.size(); ++given) {
        std::string input;
        for (std::size_t k = 0; k < given; ++k) input += lines[k] + "\n";
        cases.push_back({std::to_string(given) + " answers", input, given == lines.size()});
    }
    cases.push_back({"after an extension refused", "\nSEG\n.DATA\nSEG\n.DAT\n", false});
    cases.push_back({"after a period missing", "\nSEG\nDAT\n", false});
    cases.push_back({"after numbers refused", "\nSEG\n.DAT\n0001\n00001\n", false});
    cases.push_back({"after a no to the confirmation", "\nSEG\n.DAT\n00001\n00001\nn\n", false});
    cases.push_back({"inside the last answer, which still counts", "\nSEG\n.DAT\n00001\n00001\ny\nout.tav\n1\n1\n0\n0\ny",
                     true});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("tavKEYWO.RD", KEYWORDS);
        dir.write(fileName(1), file);
        const Outcome run = runChild(dir.path, c.input, Launch{});
        ASSERT_EQ(run.signal, 0) << "ended by a signal (SIGALRM is a hang)";
        if (c.converts) {
            EXPECT_EQ(run.exitStatus, 0) << run.out;
            EXPECT_EQ(recordsByFile(dir.read("out.tav")).at(1).size(), 3u);
            EXPECT_EQ(dir.exists(fileName(1)), c.input.back() != 'y');
        } else {
            EXPECT_EQ(run.exitStatus, 1) << run.out;
            EXPECT_TRUE(endsWith(run.out, ANSWERS_ENDED)) << run.out;
            EXPECT_EQ(run.out.find(ANSWERS_ENDED), run.out.size() - ANSWERS_ENDED.size()) << "message repeated";
            EXPECT_FALSE(contains(run.out, "Working on"));
            EXPECT_TRUE(dir.read("out.tav").empty());
            EXPECT_TRUE(dir.exists(fileName(1)));
        }
    }
}

enum class KeywordPlace { NONE, FILE, DIRECTORY, UNREADABLE_FILE };

// Where the keyword file is (or what stands in its place) and PATH.
TEST(KeywordFileSearch, DirectoriesArePassedOverAndUnreadableFilesRefused) {
    struct Case {
        std::string name;
        KeywordPlace inWorkDir;
        bool inPathDir;  // a good keyword file in a directory named on PATH
        std::optional<std::string> path;  // "@" stands for that directory
        bool found;
    };
    const std::vector<Case> cases = {
        {"directory here, file on PATH", KeywordPlace::DIRECTORY, true, "/nonexistent-dir:@", true},
        {"directory here, nothing on PATH", KeywordPlace::DIRECTORY, false, "/nonexistent-dir", false},
        {"directory on PATH before a file", KeywordPlace::NONE, true, "@/sub:@", true},
        {"unreadable here", KeywordPlace::UNREADABLE_FILE, false, "/nonexistent-dir", false},
        {"PATH absent, file here", KeywordPlace::FILE, false, std::nullopt, true},
        {"PATH absent, none here", KeywordPlace::NONE, true, std::nullopt, false},
        {"PATH empty, file here", KeywordPlace::FILE, false, "", true},
        {"PATH empty, none here", KeywordPlace::NONE, true, "", false},
    };
    const std::string file = seg2w::buildSeg2(testFile(2, 50, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        TempDir pathDir;
        if (c.inPathDir) {
            pathDir.write("tavKEYWO.RD", KEYWORDS);
            fs::create_directory(pathDir / "sub");
            fs::create_directory(pathDir / "sub" / "tavKEYWO.RD");
        }
        dir.write(fileName(1), file);
        if (c.inWorkDir == KeywordPlace::FILE || c.inWorkDir == KeywordPlace::UNREADABLE_FILE)
            dir.write("tavKEYWO.RD", KEYWORDS);
        if (c.inWorkDir == KeywordPlace::DIRECTORY) fs::create_directory(dir / "tavKEYWO.RD");
        Launch launch;
        if (c.path) {
            std::string path = *c.path;
            for (std::size_t at; (at = path.find('@')) != std::string::npos;) path.replace(at, 1, pathDir.path.string());
            launch.pathVariable = path;
        } else {
            launch.pathVariable = std::nullopt;
        }
        if (c.inWorkDir == KeywordPlace::UNREADABLE_FILE) {
            setMode(dir.path, fs::perms::all);
            const std::string reason = ordinaryUserUnavailable(dir.path);
            if (!reason.empty()) {
                std::printf("case \"%s\" skipped: %s\n", c.name.c_str(), reason.c_str());
                continue;
            }
            setMode(dir / "tavKEYWO.RD", fs::perms::none);
            launch.asNobody = geteuid() == 0;
        }
        const Outcome run = runChild(dir.path, answersFor(1, 1, "n").text(), launch);
        if (c.found) {
            EXPECT_EQ(run.exitStatus, 0) << run.out;
            EXPECT_EQ(recordsByFile(dir.read("out.tav")).at(1).size(), 3u);
        } else {
            EXPECT_EQ(run.exitStatus, 1) << run.out;
            EXPECT_TRUE(endsWith(run.out, KEYWORDS_NOT_FOUND)) << run.out;
            EXPECT_TRUE(dir.read("out.tav").empty());
        }
    }
}

// Every format, decimation, channel overrides, a dead trace, a refused format
// code, a cut file and a missing number: two runs give the same bytes.
TEST(Repeatability, TwoRunsOverTheSameInputsGiveIdenticalBytes) {
    std::vector<std::string> files;
    for (int format = 1; format <= 5; ++format) {
        seg2w::SurveySpec survey;
        survey.channels = 4;
        survey.samples = 101;
        survey.format = format;
        survey.seed = static_cast<unsigned>(format);
        files.push_back(seg2w::buildShotGather(survey, 0));
    }
    seg2w::FileSpec dead = testFile(3, 50, 1);
    dead.traces[1].blockId = 0x1234;
    files.push_back(seg2w::buildSeg2(dead));
    seg2w::FileSpec refused = testFile(4, 50, 0);
    refused.traces[2].formatCode = 9;
    files.push_back(seg2w::buildSeg2(refused));
    files.push_back(files[4].substr(0, files[4].size() - 333));
    files.push_back("");  // number 9 is missing

    Answers answers = answersFor(1, static_cast<int>(files.size()), "n");
    answers.sampling = "2";
    answers.firstChannel = "7";
    answers.channelCount = "30";
    std::string outputs[2], consoles[2];
    for (int run = 0; run < 2; ++run) {
        TempDir dir;
        dir.write("tavKEYWO.RD", KEYWORDS);
        for (std::size_t i = 0; i < files.size(); ++i)
            if (!files[i].empty()) dir.write(fileName(static_cast<int>(i) + 1), files[i]);
        const Outcome outcome = runChild(dir.path, answers.text(), Launch{});
        EXPECT_EQ(outcome.exitStatus, 0) << outcome.out;
        outputs[run] = dir.read("out.tav");
        consoles[run] = outcome.out;
    }
    EXPECT_GT(outputs[0].size(), 20 * 240u);
    EXPECT_TRUE(outputs[0] == outputs[1]) << "the output bytes differ between two runs";
    EXPECT_EQ(consoles[0], consoles[1]);
}

}  // namespace
