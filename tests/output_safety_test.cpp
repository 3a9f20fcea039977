// What happens around the output through the real program: the order of the
// writes, syncs and deletions, outputs that cannot be synced, a second run
// on the same output, and runs ended by signals.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "harness.h"
#include "support/held_call.h"
#include "seg2writer/seg2_writer.h"

using namespace harness;

namespace {

const char* const KEYWORDS = "* keywords\nCHANNEL_NUMBER 1 8 1\n";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string fileName(int number) {
    std::string digits = std::to_string(number);
    return "SEG" + std::string(5 - digits.size(), '0') + digits + ".DAT";
}

Answers answersFor(int first, int last, const std::string& remove, const std::string& output = "out.tav") {
    Answers answers;
    answers.start = fileName(first).substr(3, 5);
    answers.end = fileName(last).substr(3, 5);
    answers.remove = remove;
    answers.output = output;
    return answers;
}

std::string shotFile(int traces, std::uint32_t samples) {
    seg2w::FileSpec spec;
    for (int trace = 0; trace < traces; ++trace) {
        std::vector<double> values(samples);
        for (std::uint32_t s = 0; s < samples; ++s) values[s] = 100.0 * trace + s;
        spec.traces.push_back(seg2w::makeTrace(2, values, {seg2w::text("CHANNEL_NUMBER " + std::to_string(trace + 1))}));
    }
    return seg2w::buildSeg2(spec);
}

// A survey of `files` equal files in a fresh directory.
struct Survey {
    TempDir dir;
    std::string file;
    int files;
    std::size_t recordSize;
    std::size_t fileBytes;  // of output per input file

    Survey(int fileCount, int traces, std::uint32_t samples)
        : file(shotFile(traces, samples)), files(fileCount), recordSize(240 + 4 * static_cast<std::size_t>(samples)),
          fileBytes(static_cast<std::size_t>(traces) * recordSize) {
        dir.write("tavKEYWO.RD", KEYWORDS);
        for (int k = 1; k <= files; ++k) dir.write(fileName(k), file);
    }
};

struct Ending {
    int status = -1;  // -1 when a signal ended it
    int signal = 0;
};

Ending waitFor(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    Ending ending;
    if (WIFEXITED(status)) ending.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) ending.signal = WTERMSIG(status);
    return ending;
}

// The converter started in `directory` with the answers on standard input
// (a file, or a pipe kept by the test) and its console in a pipe that the
// test reads, or does not read to hold the run in its console writes.
struct Started {
    pid_t pid = -1;
    int console = -1;  // read end
    int answers = -1;  // write end, when the answers come through a pipe
};

Started startConverter(const fs::path& directory, const std::string& answers, bool answersThroughPipe = false,
                       bool sigintIgnored = false) {
    // Opened here and inherited: the file goes with its folder on return.
    const TempDir side;
    const std::string answersFile = (side / "answers").string();
    std::ofstream(answersFile, std::ios::binary) << answers;
    const int answersRead = answersThroughPipe ? -1 : open(answersFile.c_str(), O_RDONLY);
    int console[2], input[2] = {-1, -1};
    if (pipe(console) != 0 || (answersThroughPipe && pipe(input) != 0)) return {};
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(directory.c_str()) != 0) _exit(126);
        const int in = answersThroughPipe ? input[0] : answersRead;
        dup2(in, 0);
        dup2(console[1], 1);
        for (const int fd : {console[0], console[1], input[0], input[1], answersRead})
            if (fd > 2) close(fd);
        signal(SIGINT, sigintIgnored ? SIG_IGN : SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        setenv("PATH", "/nonexistent-dir", 1);
        alarm(30);
        execl(SEG2TAV_EXE, SEG2TAV_EXE, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(console[1]);
    if (answersRead >= 0) close(answersRead);
    Started started;
    started.pid = child;
    started.console = console[0];
    if (answersThroughPipe) {
        close(input[0]);
        started.answers = input[1];
    }
    return started;
}

std::string kernelText(pid_t pid, const char* entry) {
    return readFile("/proc/" + std::to_string(pid) + "/" + entry);
}

// Waits until the child sleeps in a pipe write (or read): the run is held
// there until the test reads its console (or writes its answers).
bool waitUntilBlockedOnPipe(pid_t pid, const char* where) {
    for (int attempt = 0; attempt < 2000; ++attempt) {
        const std::string stat = kernelText(pid, "stat");
        const std::size_t paren = stat.rfind(')');
        const char state = paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2] : '?';
        const std::string wchan = kernelText(pid, "wchan");
        if (state == 'S' && (contains(wchan, where) || wchan == "0")) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::string drain(int fd) {
    std::string text;
    char chunk[65536];
    ssize_t got = 0;
    while ((got = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(got));
    close(fd);
    return text;
}

// The converter's output of the whole survey, without deletion.
std::string fullConversion(const Survey& survey) {
    TempDir copy;
    copy.write("tavKEYWO.RD", KEYWORDS);
    for (int k = 1; k <= survey.files; ++k) copy.write(fileName(k), survey.file);
    const RunResult run = runConverter(copy.path, answersFor(1, survey.files, "n").text());
    EXPECT_EQ(run.status, 0);
    return copy.read("out.tav");
}

std::string lineStartingWith(const std::string& text, const std::string& start) {
    const std::size_t at = text.find(start);
    if (at == std::string::npos) return {};
    return text.substr(at, text.find('\n', at) - at);
}

// Many traces of few samples: the console text runs far ahead of what a
// pipe and the console buffer hold, so a run is held mid-survey.
constexpr int HELD_FILES = 12, HELD_TRACES = 1500;
constexpr std::uint32_t HELD_SAMPLES = 20;

}  // namespace

// Around each deletion: every record of the file written, the output
// synced, the new output's directory synced once before the first
// deletion, and only then the input unlinked.
TEST(DeletionOrder, WritesThenFsyncThenDirectoryFsyncThenUnlink) {
    if (const std::string why = heldcall::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    Survey survey(3, 3, 50);
    fs::create_directory(survey.dir / "sub");
    const fs::path log = survey.dir / "trace.log";
    // LeakSanitizer cannot run under ptrace; a sanitized build runs without it here.
    const std::string command = "cd '" + survey.dir.path.string() + "' && ASAN_OPTIONS=detect_leaks=0 /usr/bin/strace -o '" + log.string() +
                                "' -e trace=openat,write,fsync,fdatasync,unlink,unlinkat -s 0 '" SEG2TAV_EXE "' < answers > console";
    survey.dir.write("answers", answersFor(1, 3, "y", "sub/new.tav").text());
    ASSERT_EQ(std::system(command.c_str()), 0) << survey.dir.read("console");
    ASSERT_EQ(survey.dir.read("sub/new.tav").size(), 3 * survey.fileBytes);

    std::istringstream lines(survey.dir.read("trace.log"));
    std::string line;
    int outputFd = -1, directoryFd = -1, directorySyncs = 0, deletions = 0;
    std::size_t written = 0, writtenAtSync = 0;
    bool syncedSinceWrite = false;
    auto fdOf = [](const std::string& text) { return std::stoi(text.substr(text.find('(') + 1)); };
    auto result = [](const std::string& text) { return std::stol(text.substr(text.rfind('=') + 1)); };
    while (std::getline(lines, line)) {
        if (contains(line, "= -1 ")) continue;
        if (line.rfind("openat(", 0) == 0 && contains(line, "\"sub/new.tav\"")) {
            EXPECT_TRUE(contains(line, "O_CREAT")) << line;
            outputFd = static_cast<int>(result(line));
        } else if (line.rfind("openat(", 0) == 0 && contains(line, "\"sub\"")) {
            directoryFd = static_cast<int>(result(line));
        } else if (line.rfind("write(", 0) == 0 && fdOf(line) == outputFd) {
            written += static_cast<std::size_t>(result(line));
            syncedSinceWrite = false;
        } else if (line.rfind("fsync(", 0) == 0 && fdOf(line) == outputFd) {
            syncedSinceWrite = true;
            writtenAtSync = written;
        } else if (line.rfind("fsync(", 0) == 0 && fdOf(line) == directoryFd) {
            ++directorySyncs;
            EXPECT_EQ(deletions, 0) << "the directory was synced after a deletion";
        } else if (line.rfind("unlink", 0) == 0 && contains(line, ".DAT")) {
            ++deletions;
            SCOPED_TRACE(line);
            EXPECT_TRUE(syncedSinceWrite) << "deleted without an fsync after the last write";
            EXPECT_EQ(writtenAtSync, static_cast<std::size_t>(deletions) * survey.fileBytes)
                << "not every record of the file was written before the sync";
            EXPECT_EQ(directorySyncs, 1) << "the new output's directory was not synced before the deletion";
        }
    }
    EXPECT_NE(outputFd, -1);
    EXPECT_EQ(deletions, 3);
    EXPECT_EQ(directorySyncs, 1);
}

// Neither a device nor a pipe keeps the records: no input is deleted then.
TEST(UnsyncableOutput, DevNullAndFifoKeepEveryInput) {
    const std::string kept = ": the output is not a file that can be synced.\n";
    {
        Survey survey(2, 3, 50);
        const RunResult run = runConverter(survey.dir.path, answersFor(1, 2, "y", "/dev/null").text());
        EXPECT_EQ(run.status, 0) << run.out;
        for (int k = 1; k <= 2; ++k) {
            EXPECT_TRUE(contains(run.out, "Keeping " + fileName(k) + kept)) << run.out;
            EXPECT_EQ(survey.dir.read(fileName(k)), survey.file);
        }
        EXPECT_FALSE(contains(run.out, "Deleting"));
    }
    {
        Survey survey(2, 3, 50);
        const std::string expected = fullConversion(survey);
        ASSERT_EQ(mkfifo((survey.dir / "out.fifo").c_str(), 0644), 0);
        // The reader is there first; the records (under a pipe's capacity) wait in the FIFO.
        const int reader = open((survey.dir / "out.fifo").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        const RunResult run = runConverter(survey.dir.path, answersFor(1, 2, "y", "out.fifo").text());
        EXPECT_EQ(run.status, 0) << run.out;
        for (int k = 1; k <= 2; ++k) {
            EXPECT_TRUE(contains(run.out, "Keeping " + fileName(k) + kept)) << run.out;
            EXPECT_TRUE(survey.dir.exists(fileName(k)));
        }
        fcntl(reader, F_SETFL, 0);
        EXPECT_TRUE(drain(reader) == expected) << "the FIFO did not carry the records";
    }
}

// A second run naming an output that a running conversion holds is refused
// before it writes anything; the first run goes on unharmed.
TEST(SecondRun, OnTheSameOutputIsRefusedAndTheFirstIsUnharmed) {
    Survey survey(HELD_FILES, HELD_TRACES, HELD_SAMPLES);
    const std::string expected = fullConversion(survey);
    Survey other(1, 3, 50);
    const std::string output = (survey.dir / "out.tav").string();

    const Started first = startConverter(survey.dir.path, answersFor(1, HELD_FILES, "n").text());
    ASSERT_TRUE(waitUntilBlockedOnPipe(first.pid, "pipe_write"));
    const std::size_t sizeBefore = fs::file_size(output);
    const RunResult second = runConverter(other.dir.path, answersFor(1, 1, "n", output).text());
    EXPECT_EQ(second.status, 1);
    EXPECT_TRUE(contains(second.out, "Another program is using " + output +
                                         " (a conversion writing it or an export reading it); nothing was written.\n"))
        << second.out;
    EXPECT_FALSE(contains(second.out, "Working on"));
    EXPECT_EQ(fs::file_size(output), sizeBefore);

    const std::string console = drain(first.console);
    const Ending ending = waitFor(first.pid);
    EXPECT_EQ(ending.status, 0) << console.substr(console.size() > 300 ? console.size() - 300 : 0);
    EXPECT_TRUE(survey.dir.read("out.tav") == expected) << "the first run's output was harmed";
}

// /dev/null is shared by the whole system: it is never locked.
TEST(SecondRun, BothRunOntoDevNull) {
    Survey survey(HELD_FILES, HELD_TRACES, HELD_SAMPLES);
    Survey other(1, 3, 50);
    const Started first = startConverter(survey.dir.path, answersFor(1, HELD_FILES, "n", "/dev/null").text());
    ASSERT_TRUE(waitUntilBlockedOnPipe(first.pid, "pipe_write"));
    const RunResult second = runConverter(other.dir.path, answersFor(1, 1, "n", "/dev/null").text());
    EXPECT_EQ(second.status, 0) << second.out;
    drain(first.console);
    EXPECT_EQ(waitFor(first.pid).status, 0);
}

namespace {

struct SignalCase {
    int signal;
    const char* name;
};

class InterruptedRun : public testing::TestWithParam<SignalCase> {};

}  // namespace

// Held mid-survey in a console write, the run gets the signal: it finishes
// the trace, cuts away the records of the file at hand, says where it
// stopped and ends by the signal. The output is whole files, a prefix of the
// full conversion, and every deleted input is wholly in it; a re-run from
// the first file kept completes the full conversion.
TEST_P(InterruptedRun, EndsByTheSignalWithWholeRecordsAndNoInputLost) {
    const SignalCase c = GetParam();
    Survey survey(HELD_FILES, HELD_TRACES, HELD_SAMPLES);
    const std::string full = fullConversion(survey);
    const Started run = startConverter(survey.dir.path, answersFor(1, HELD_FILES, "y").text());
    ASSERT_TRUE(waitUntilBlockedOnPipe(run.pid, "pipe_write"));
    std::string console;
    if (c.signal == SIGPIPE) {
        close(run.console);  // the console's reader goes away
    } else {
        kill(run.pid, c.signal);
        console = drain(run.console);
    }
    const Ending ending = waitFor(run.pid);
    EXPECT_EQ(ending.signal, c.signal) << "status " << ending.status << "\n" << console.substr(console.size() > 500 ? console.size() - 500 : 0);

    const std::string out = survey.dir.read("out.tav");
    EXPECT_LT(out.size(), full.size()) << "the run was not stopped";
    EXPECT_EQ(out.size() % survey.fileBytes, 0u) << "not whole files";
    EXPECT_TRUE(full.compare(0, out.size(), out) == 0) << "not a prefix of the full conversion";
    for (int k = 1; k <= HELD_FILES; ++k)
        if (!survey.dir.exists(fileName(k)))
            EXPECT_LE(static_cast<std::size_t>(k) * survey.fileBytes, out.size()) << fileName(k) << " deleted but not in the output";
        else
            EXPECT_EQ(survey.dir.read(fileName(k)), survey.file);

    if (c.signal != SIGPIPE) {
        const std::string line = lineStartingWith(console, std::string("Interrupted by ") + c.name);
        ASSERT_FALSE(line.empty()) << console.substr(console.size() > 500 ? console.size() - 500 : 0);
        const std::string records = std::to_string(out.size() / survey.recordSize) + " records written";
        EXPECT_TRUE(contains(line, records)) << line;
        // Mid-file, the file at hand is named and kept, its records removed.
        if (contains(line, " at trace ")) {
            const std::string name = fileName(static_cast<int>(out.size() / survey.fileBytes) + 1);
            const int trace = std::stoi(line.substr(line.find(" at trace ") + 10));
            EXPECT_TRUE(contains(line, "; " + name + " kept, its " + std::to_string(trace) + (trace == 1 ? " record" : " records") + " removed.")) << line;
            EXPECT_TRUE(survey.dir.exists(name)) << line;
        }
    }

    // Converting again from the first file kept gives each trace once.
    const int next = static_cast<int>(out.size() / survey.fileBytes) + 1;
    Answers again = answersFor(next, HELD_FILES, "y");
    again.ssn = std::to_string(next);
    const RunResult rerun = runConverter(survey.dir.path, again.text());
    EXPECT_EQ(rerun.status, 0);
    EXPECT_TRUE(survey.dir.read("out.tav") == full) << "the re-run from " << fileName(next) << " is not the full conversion";
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRun,
                         testing::Values(SignalCase{SIGINT, "SIGINT"}, SignalCase{SIGTERM, "SIGTERM"},
                                         SignalCase{SIGPIPE, "SIGPIPE"}),
                         [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

// During the dialogue the program ends by the signal at once; once it has
// made the output, the stop is caught first, so that the empty output goes.
TEST(InterruptedDialogue, EndsAtOnceAndWritesNothing) {
    Survey survey(1, 3, 50);
    const std::string answers = answersFor(1, 1, "y").text();
    // Up to and with the output file's name; the SSN question then waits.
    const std::string upToOutput = answers.substr(0, answers.find("out.tav\n") + 8);
    const Started run = startConverter(survey.dir.path, "", true);
    ASSERT_EQ(write(run.answers, upToOutput.data(), upToOutput.size()), static_cast<ssize_t>(upToOutput.size()));
    ASSERT_TRUE(waitUntilBlockedOnPipe(run.pid, "pipe_read"));
    kill(run.pid, SIGINT);
    const Ending ending = waitFor(run.pid);
    close(run.answers);
    drain(run.console);
    EXPECT_EQ(ending.signal, SIGINT);
    EXPECT_FALSE(survey.dir.exists("out.tav"));
    EXPECT_EQ(survey.dir.read(fileName(1)), survey.file);
}

// Started with SIGINT ignored (as nohup and background jobs do), the run
// keeps it ignored and converts everything.
TEST(InterruptedRun, IgnoredAtStartStaysIgnored) {
    Survey survey(HELD_FILES, HELD_TRACES, HELD_SAMPLES);
    const Started run = startConverter(survey.dir.path, answersFor(1, HELD_FILES, "n").text(), false, true);
    ASSERT_TRUE(waitUntilBlockedOnPipe(run.pid, "pipe_write"));
    kill(run.pid, SIGINT);
    const std::string console = drain(run.console);
    const Ending ending = waitFor(run.pid);
    EXPECT_EQ(ending.status, 0);
    EXPECT_FALSE(contains(console, "Interrupted"));
    EXPECT_EQ(survey.dir.read("out.tav").size(), HELD_FILES * survey.fileBytes);
}

// A stop first writes the records made before it; when that write fails, the
// write failure decides the status.
TEST(StopWithPendingRecords, WrittenFirstAndAFailedWriteWins) {
    seg2w::FileSpec spec;
    for (int trace = 0; trace < 3; ++trace) spec.traces.push_back(seg2w::makeTrace(2, {1.0, 2.0, 3.0}));
    std::vector<std::uint32_t> pointers = seg2w::traceOffsets(spec);
    pointers[2] = 0x7FFFFFF0u;  // past the end: status 255 at the third trace
    spec.pointers = pointers;
    const std::string file = seg2w::buildSeg2(spec);
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "/dev/full" : "a file");
        TempDir dir;
        dir.write("tavKEYWO.RD", KEYWORDS);
        dir.write(fileName(1), file);
        const RunResult run = runConverter(dir.path, answersFor(1, 1, "y", full ? "/dev/full" : "out.tav").text());
        EXPECT_TRUE(contains(run.out, "Trace pointer value invalid.\n")) << run.out;
        EXPECT_TRUE(dir.exists(fileName(1)));
        if (full) {
            EXPECT_EQ(run.status, 1);
            EXPECT_TRUE(contains(run.out, "Error during write. Possible disk full condition.\n")) << run.out;
        } else {
            EXPECT_EQ(run.status, 255);
            EXPECT_EQ(dir.read("out.tav").size(), 2 * (240 + 4 * 3u));
        }
    }
}
