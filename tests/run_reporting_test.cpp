// What a run tells about its inputs, through the real program: values that
// overflow, sample counts written by strings, failed reads and a console
// whose reader has gone, each with the files kept and the exit status.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>

#include "harness.h"
#include "support/held_call.h"
#include "seg2writer/seg2_writer.h"

using namespace harness;

namespace {

// The second line sends a string to word 58, which the converter sets itself; a run with it
// reports that entry by its line number, 2.
const std::string KEYWORDS = "CHANNEL_NUMBER 1 8 1\nNSAMP 1 58 1\n";
// Without the entry for word 58, whose report at load would meet the
// closed console before the conversion starts.
const std::string CHANNEL_KEYWORD = "CHANNEL_NUMBER 1 8 1\n";

// For one-digit numbers only: the zeros are fixed, so 10 would give a name one character too long
// for the range in the options.
std::string fileName(int number) { return "SEG0000" + std::to_string(number) + ".DAT"; }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Sample s of trace t.
double value(int trace, std::uint32_t sample) { return 100.0 * (trace + 1) + sample; }

// Every trace gets a channel number counted from 1, followed by the given strings. The samples
// come from value(), so a test can work out the expected sample from trace and index alone: sample
// 2 of trace 0 is 102.
seg2w::FileSpec survey(int traces, std::uint32_t samples, int format = 2,
                       const std::vector<seg2w::DescriptorEntry>& strings = {}) {
    seg2w::FileSpec spec;
    for (int t = 0; t < traces; ++t) {
        std::vector<double> values;
        for (std::uint32_t s = 0; s < samples; ++s) values.push_back(value(t, s));
        std::vector<seg2w::DescriptorEntry> traceStrings = {seg2w::text("CHANNEL_NUMBER " + std::to_string(t + 1))};
        traceStrings.insert(traceStrings.end(), strings.begin(), strings.end());
        spec.traces.push_back(seg2w::makeTrace(format, values, traceStrings));
    }
    return spec;
}

// How the console is connected.
enum class Console {
    FILE,
    PIPE_CLOSED_AT_START,  // no reader from the first byte on
    PIPE_READ_THEN_CLOSED,  // a small pipe; its reader takes 100 bytes, then closes it
};

// How the converter is started, apart from its arguments.
struct Launch {
    std::vector<std::string> wrapper;  // a program the converter runs under
    Console console = Console::FILE;
    // With the signal ignored, a write to a pipe without a reader fails with EPIPE; otherwise the
    // signal ends the program.
    bool ignoreSigpipe = false;
};

struct Outcome {
    int exitStatus = -1;  // -1 when a signal ended it
    int signal = 0;
    std::string out;
    std::string err;
};

Outcome runConverter(const fs::path& directory, const std::vector<std::string>& arguments, const Launch& launch) {
    const TempDir sideFiles;  // outside the directory, which the test lists
    const std::string outFile = (sideFiles / "stdout").string(), errFile = (sideFiles / "stderr").string();
    std::vector<std::string> command = launch.wrapper;
    command.push_back(SEG2TAV_EXE);
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    int pipeEnds[2] = {-1, -1};
    if (launch.console != Console::FILE) {
        if (pipe(pipeEnds) != 0) return {};
        if (launch.console == Console::PIPE_CLOSED_AT_START) {
            close(pipeEnds[0]);
            pipeEnds[0] = -1;
        } else if (fcntl(pipeEnds[0], F_SETPIPE_SZ, 4096) < 0) {
            ADD_FAILURE() << "the pipe cannot be made small";
        }
    }
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(directory.c_str()) != 0) _exit(126);
        const int in = open("/dev/null", O_RDONLY);
        const int out = pipeEnds[1] >= 0 ? pipeEnds[1] : open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        if (pipeEnds[0] >= 0) close(pipeEnds[0]);
        signal(SIGPIPE, launch.ignoreSigpipe ? SIG_IGN : SIG_DFL);
        setenv("PATH", "/nonexistent-dir", 1);
        // LeakSanitizer cannot run under ptrace; a sanitized build runs without it there.
        if (!launch.wrapper.empty()) setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        alarm(60);  // a hang ends as SIGALRM
        execvp(argv[0], argv.data());
        _exit(127);
    }
    Outcome outcome;
    if (pipeEnds[1] >= 0) close(pipeEnds[1]);
    if (pipeEnds[0] >= 0) {
        char bytes[100];
        std::size_t got = 0;
        while (got < sizeof bytes) {
            const ssize_t n = read(pipeEnds[0], bytes + got, sizeof bytes - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        outcome.out.assign(bytes, got);
        close(pipeEnds[0]);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
    else outcome.signal = WTERMSIG(status);
    if (launch.console == Console::FILE) outcome.out = readFile(outFile);
    outcome.err = readFile(errFile);
    fs::remove(outFile);
    fs::remove(errFile);
    return outcome;
}

// Why strace cannot inject faults here, or empty when it can.
using heldcall::straceUnavailable;

// The records of an output: each one's header and samples, walked by word
// 58; fails when the bytes do not end on a record boundary.
struct Record {
    std::vector<int> words;  // words[k] is word k + 1
    std::vector<float> samples;
};

// Steps from header to header by each record's own sample count: 8 samples take 240 + 32 = 272
// bytes. A negative count, or one reaching past the end, stops the walk short, and the check after
// the loop then fails.
std::vector<Record> records(const std::string& bytes) {
    std::vector<Record> found;
    std::size_t at = 0;
    while (at + 240 <= bytes.size()) {
        Record record;
        for (int k = 1; k <= 120; ++k) record.words.push_back(headerWord(bytes, at, k));
        const int count = record.words[57];
        if (count < 0 || at + 240 + 4 * static_cast<std::size_t>(count) > bytes.size()) break;
        for (int s = 0; s < count; ++s) record.samples.push_back(sampleAt(bytes, at, static_cast<std::size_t>(s)));
        at += 240 + 4 * static_cast<std::size_t>(count);
        found.push_back(record);
    }
    EXPECT_EQ(at, bytes.size()) << "the output does not end on a record boundary";
    return found;
}

// One run and what it must leave behind. The entries below fill it by position, so a new field has
// to be added in the same place there.
struct Case {
    std::string name;
    std::string keywords;
    // Writes the inputs once the test has its directory; the cases themselves are built before any
    // directory exists.
    std::function<void(const TempDir&)> files;
    std::vector<std::string> options;
    Launch launch;
    int status;  // -1: ended by SIGPIPE
    // These need only occur somewhere in the output, whereas error must match the whole of
    // standard error.
    std::vector<std::string> lines;  // each on the console
    std::string error;               // standard error
    std::set<int> kept;              // inputs still there after the run
    std::function<void(const std::vector<Record>&)> checkRecords;
};

// Found by googletest when it prints a parameter; failures then show the case's name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The samples of the records are those of survey(3, 8), every r-th.
void expectEveryRthSample(const std::vector<Record>& got, std::size_t files, int r) {
    // Each file has three traces, so a record's index modulo 3 gives its trace.
    ASSERT_EQ(got.size(), 3 * files);
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i + 1));
        const int trace = static_cast<int>(i % 3);
        // With r = 2 a record keeps 4 of the 8 samples, and its sample 1 is the input's sample 2:
        // 102 for the first trace.
        EXPECT_EQ(got[i].words[57], 8 / r);
        ASSERT_EQ(got[i].samples.size(), static_cast<std::size_t>(8 / r));
        for (std::size_t j = 0; j < got[i].samples.size(); ++j)
            EXPECT_EQ(got[i].samples[j], value(trace, static_cast<std::uint32_t>(j) * static_cast<std::uint32_t>(r)))
                << "sample " << j;
    }
}

std::vector<Case> cases() {
    const auto twoFiles = [](const seg2w::FileSpec& first) {
        // Captures the file by copy, since the callback runs long after this function has
        // returned.
        return [first](const TempDir& dir) {
            dir.write(fileName(1), seg2w::buildSeg2(first));
            dir.write(fileName(2), seg2w::buildSeg2(survey(3, 8)));
        };
    };
    seg2w::FileSpec overflowing = survey(3, 8, 5);
    // 1e300 fits the 64-bit format but not a 32-bit float. As the second sample of the second
    // trace it must come out as infinity in got[1].samples[1].
    overflowing.traces[1] = seg2w::makeTrace(5, {1.0, 1e300, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0});
    const std::string sampleCountReport =
        "Keyword file line 2: header word 58 is the sample count, set by the converter on every record; this entry is "
        "overridden there.\n";
    // Claims 3 samples where the trace has 8; the records must still follow the real count.
    const std::vector<seg2w::DescriptorEntry> countString = {seg2w::text("NSAMP 3")};
    const std::vector<std::string> range = {"-p", "SEG", "-e", ".DAT", "--first", "00001", "--last", "00002",
                                            "-o", "out.tav", "-q", "-k", "tavKEYWO.RD"};
    // Puts the common options in front. The reference to range is good only while this function
    // runs, which is as long as the lambda is used.
    const auto with = [&range](std::vector<std::string> more) {
        more.insert(more.begin(), range.begin(), range.end());
        return more;
    };
    // The system's own text for the error is asked for, as it differs between C libraries.
    const std::string readError = "Read error in " + fileName(1) + ": " + std::strerror(EIO) +
                                  "; what could not be read is taken as 0.\n";
    const std::string keeping = "Keeping " + fileName(1) + ": it was not converted in full.\n";

    std::vector<Case> all;
    // The file with the overflow is converted, with all its records, but it is kept despite
    // --delete; the second one goes. The status stays 0.
    all.push_back({"OverflowingSampleKeepsItsFile", KEYWORDS, twoFiles(overflowing), with({"--delete"}), {}, 0,
                   {keeping + "\aWARNING  Data value under/overflow in file " + fileName(1) + "\n", "Deleting " + fileName(2)},
                   "", {1},
                   [](const std::vector<Record>& got) {
                       ASSERT_EQ(got.size(), 6u);
                       EXPECT_TRUE(std::isinf(got[1].samples[1]) && got[1].samples[1] > 0);
                   }});
    for (const int r : {1, 2}) {
        all.push_back({"SampleCountStringOverriddenAt1To" + std::to_string(r), KEYWORDS, twoFiles(survey(3, 8, 2, countString)),
                       with({"--delete", "--sampling", std::to_string(r)}), {}, 0,
                       {sampleCountReport, "Deleting " + fileName(1), "Deleting " + fileName(2)}, "", {},
                       [r](const std::vector<Record>& got) { expectEveryRthSample(got, 2, r); }});
    }
    // The second read of the first file: the window refill in its traces.
    const auto largeFiles = [](const TempDir& dir) {
        // 3 traces of 20,000 samples are about 240,000 bytes, enough to need that further read.
        dir.write(fileName(1), seg2w::buildSeg2(survey(3, 20000)));
        dir.write(fileName(2), seg2w::buildSeg2(survey(3, 8)));
    };
    Launch injected;
    // The path limits the fault to calls on the first input, and only the second pread64 there
    // fails. A change in how the converter reads may therefore need another number here.
    injected.wrapper = {"/usr/bin/strace", "-f", "-o", "/dev/null", "-P", fileName(1),
                        "-e", "inject=pread64:error=EIO:when=2"};
    // The failed read does not stop the run: both files give their three records, and only the
    // first input is kept.
    all.push_back({"ReadErrorEndsTheRunWithStatus3", KEYWORDS, largeFiles, with({"--delete"}), injected, 3,
                   {readError, keeping, "Deleting " + fileName(2), "Run complete: 2 files converted"}, "", {1},
                   [](const std::vector<Record>& got) { EXPECT_EQ(got.size(), 6u); }});

    // A closed console stops the run within its first file; nothing goes.
    const auto manyFiles = [](const TempDir& dir) {
        const std::string file = seg2w::buildSeg2(survey(3, 8));
        for (int number = 1; number <= 200; ++number) {
            const std::string digits = std::to_string(number);
            // Pads to three digits, so 7 becomes S007.DAT and the names match the range 001 to
            // 200.
            dir.write("S" + std::string(3 - digits.size(), '0') + digits + ".DAT", file);
        }
    };
    const std::vector<std::string> manyOptions = {"-p", "S", "-e", ".DAT", "--first", "001", "--last", "200",
                                                  "-o", "out.tav", "-q", "-k", "tavKEYWO.RD", "--delete"};
    // Whole files of three traces only: the file under way is kept, so its records go.
    const auto atMostOneFile = [](const std::vector<Record>& got) {
        // Either nothing or one whole file may have been written before the failure is noticed,
        // never part of a file.
        EXPECT_LE(got.size(), 3u);
        EXPECT_EQ(got.size() % 3, 0u);
    };
    const auto notToTheEnd = [](const std::vector<Record>& got) {
        // The reader's 100 bytes let some files through, and how many is not fixed; only a
        // complete run or a partial file is wrong.
        EXPECT_LT(got.size(), 3u * 200);
        EXPECT_EQ(got.size() % 3, 0u);
    };
    const std::string lost = std::string("seg2tav: the console output could not be written (") + std::strerror(EPIPE) +
                             "); its messages are lost.\n";
    std::set<int> everyFile;
    // Adding 1000 marks the series and keeps the zeros: 7 is stored as 1007, whose text without
    // the first digit is "007".
    for (int number = 1; number <= 200; ++number) everyFile.insert(1000 + number);
    // The message on standard error is the same in both rounds; only the ending differs, by
    // SIGPIPE (-1) or with status 1 where the signal is ignored.
    for (const bool ignored : {false, true}) {
        Launch closedAtStart;
        closedAtStart.console = Console::PIPE_CLOSED_AT_START;
        closedAtStart.ignoreSigpipe = ignored;
        Launch readThenClosed = closedAtStart;
        readThenClosed.console = Console::PIPE_READ_THEN_CLOSED;
        const std::string how = ignored ? "WithSigpipeIgnored" : "";
        all.push_back({"ConsolePipeClosedAtTheStart" + how, CHANNEL_KEYWORD, manyFiles, manyOptions, closedAtStart, ignored ? 1 : -1, {},
                       lost, everyFile, atMostOneFile});
        // No fixed set of kept inputs here: files finished before the pipe closed may have been
        // deleted. The test instead compares their number with the records.
        all.push_back({"ConsolePipeClosedByItsReader" + how, CHANNEL_KEYWORD, manyFiles, manyOptions, readThenClosed, ignored ? 1 : -1, {},
                       lost, {}, notToTheEnd});
    }
    // Closed in the middle of a long file, whose progress fills the console's
    // buffer several times: that file is kept, so none of its records stay.
    Launch closedMidFile;
    closedMidFile.console = Console::PIPE_READ_THEN_CLOSED;
    closedMidFile.ignoreSigpipe = true;
    std::vector<std::string> withProgress = range;
    // The quiet option goes, since the progress output is what fills the buffer while the single
    // file is being converted.
    std::erase(withProgress, "-q");
    all.push_back({"ConsolePipeClosedMidFileWithSigpipeIgnored", CHANNEL_KEYWORD,
                   [](const TempDir& dir) { dir.write(fileName(1), seg2w::buildSeg2(survey(8000, 8))); },
                   withProgress, closedMidFile, 1, {}, lost, {1},
                   [](const std::vector<Record>& got) { EXPECT_EQ(got.size(), 0u); }});
    return all;
}

class RunReporting : public testing::TestWithParam<Case> {};

// Runs one case and checks, in this order, how the program ended, what it said, which records it
// wrote and which inputs are left.
TEST_P(RunReporting, ConsoleFilesAndStatus) {
    const Case& c = GetParam();
    if (!c.launch.wrapper.empty()) {
        const std::string reason = straceUnavailable();
        if (!reason.empty()) GTEST_SKIP() << reason;
    }
    TempDir dir;
    dir.write("tavKEYWO.RD", c.keywords);
    c.files(dir);
    std::set<std::string> before;
    // Taken before the run, so out.tav is not among the names, while the keyword file is and would
    // count if it vanished.
    for (const auto& entry : fs::directory_iterator(dir.path)) before.insert(entry.path().filename().string());
    const Outcome run = runConverter(dir.path, c.options, c.launch);
    if (c.status < 0) {
        EXPECT_EQ(run.signal, SIGPIPE) << "status " << run.exitStatus << "\n" << run.out;
    } else {
        ASSERT_EQ(run.signal, 0) << "ended by a signal (SIGALRM is a hang)";
        EXPECT_EQ(run.exitStatus, c.status) << run.out << run.err;
    }
    for (const std::string& line : c.lines) EXPECT_TRUE(contains(run.out, line)) << line << "\n---\n" << run.out;
    // strace's own lines aside.
    std::string errors;
    // The wrapper's messages start with its path and a colon and are dropped. getline takes off
    // the line ends, so they are put back for the comparison.
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);)
        if (c.launch.wrapper.empty() || line.rfind(c.launch.wrapper[0] + ":", 0) != 0) errors += line + "\n";
    EXPECT_EQ(errors, c.error);

    const std::vector<Record> got = records(dir.read("out.tav"));
    c.checkRecords(got);
    // Numbers above 1000 name the files of the 200-file series.
    for (const int number : c.kept) {
        const std::string name = number > 1000 ? "S" + std::to_string(number).substr(1) + ".DAT" : fileName(number);
        EXPECT_TRUE(dir.exists(name)) << name << " was deleted";
    }
    // Whatever went had every record in the output: one file's worth each.
    std::size_t gone = 0;
    // Each missing name adds one, whichever file it was.
    for (const std::string& name : before) gone += dir.exists(name) ? 0 : 1;
    if (c.launch.console != Console::FILE) {
        // No input may go before its three records are written: with 5 files gone, at least 15
        // records must be there.
        EXPECT_LE(3 * gone, got.size());
    } else if (c.kept.empty()) {
        // With a file as console and nothing to be kept, --delete must have removed both inputs.
        EXPECT_EQ(gone, 2u);
    }
}

// The names become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Faults, RunReporting, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// A fault here is stdout's own: one line on standard error, status 1.
TEST(HelpAndVersion, OnAFullDeviceFailWithOneLine) {
    // /dev/full refuses each write with ENOSPC, which stands for a full disk without needing one.
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        TempDir dir;
        const std::string command = std::string(SEG2TAV_EXE) + " " + option + " > /dev/full 2> " + (dir / "err").string();
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string err = dir.read("err");
        // The first line end must be the last character: that is exactly one complete line.
        EXPECT_TRUE(!err.empty() && err.find('\n') == err.size() - 1) << err;
        EXPECT_TRUE(contains(err, std::strerror(ENOSPC))) << err;
        // The same call with a working output must succeed, which shows that the failure above
        // came from the device alone.
        const std::string good = std::string(SEG2TAV_EXE) + " " + option + " > /dev/null";
        EXPECT_EQ(std::system(good.c_str()), 0);
    }
}

}  // namespace
