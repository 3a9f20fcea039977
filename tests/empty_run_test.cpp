// A run that converts nothing, through the real program: status 1 when none
// of its input files could be opened, and however a run ends, an output file
// it created and wrote no record into is removed, while an output that was
// there before, or a device, stays as it was.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "harness.h"
#include "seg2writer/seg2_writer.h"

using namespace harness;

namespace {

const char* const KEYWORDS = "* keywords\nCHANNEL_NUMBER 1 8 1\n";

std::string shotFile(int number) {
    seg2w::FileSpec spec;
    for (int trace = 0; trace < 4; ++trace) {
        std::vector<double> values(20);
        for (std::size_t s = 0; s < values.size(); ++s) values[s] = 100.0 * number + static_cast<double>(s);
        spec.traces.push_back(seg2w::makeTrace(2, values, {seg2w::text("CHANNEL_NUMBER " + std::to_string(trace + 1))}));
    }
    return seg2w::buildSeg2(spec);
}

// The first trace block's id made 0: a defective first trace.
std::string withDefectiveFirstTrace(std::string file) {
    const std::size_t first = static_cast<unsigned char>(file[32]) | static_cast<unsigned char>(file[33]) << 8 |
                              static_cast<std::size_t>(static_cast<unsigned char>(file[34])) << 16;
    file[first] = 0;
    file[first + 1] = 0;
    return file;
}

std::vector<std::string> range(const std::string& first, const std::string& last, const std::string& output) {
    return {"-q", "-p", "SEG", "-e", ".DAT", "--first", first, "--last", last, "-o", output};
}

const std::string SKIPPED = "\n*** SYSTEM REPORTS ERROR OPENING FILE ";

}  // namespace

// None of the numbers names a file: every one is skipped, the summary says
// so, and the run ends with 1. The output the run made goes; one that was
// there stays with its bytes, and so does a device.
TEST(EmptyRun, NoInputOpenedEndsWithStatusOneAndLeavesNoNewOutput) {
    const std::string existing = tavRecord(2);
    const struct {
        const char* name;
        std::string output;
        const char* before;  // the output's bytes before the run; nullptr: none
    } cases[] = {
        {"a new output", "e.tav", nullptr},
        {"an empty output that was there", "e.tav", ""},
        {"a TAV output that was there", "e.tav", existing.c_str()},
#if !defined(_WIN32)
        {"a device", "/dev/full", nullptr},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("tavKEYWO.RD", KEYWORDS);
        dir.write("SEG00007.DAT", shotFile(7));
        if (c.before != nullptr) dir.write(c.output, c.before);
        const RunResult run = runConverter(dir.path, "", std::string("/nonexistent-dir"), range("1", "3", c.output));
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_NE(run.out.find(SKIPPED + "SEG3.DAT***\n"), std::string::npos) << run.out;
        const std::string summary =
            "Run complete: 0 files converted, 3 skipped, 0 kept; 0 records written (0 dead traces).\n";
        ASSERT_GE(run.out.size(), summary.size());
        EXPECT_EQ(run.out.substr(run.out.size() - summary.size()), summary);
        if (c.output.front() == '/') {
            EXPECT_TRUE(fs::exists(c.output));
        } else if (c.before == nullptr) {
            EXPECT_FALSE(dir.exists(c.output));
        } else {
            EXPECT_EQ(dir.read(c.output), c.before);
        }
        EXPECT_TRUE(dir.exists("SEG00007.DAT"));
    }
}

// A check run that would convert no file ends with 1, as the run would.
TEST(EmptyRun, CheckRunOfNoInputEndsWithStatusOne) {
    TempDir dir;
    dir.write("tavKEYWO.RD", KEYWORDS);
    std::vector<std::string> arguments = range("1", "2", "e.tav");
    arguments.push_back("--check");
    const RunResult run = runConverter(dir.path, "", std::string("/nonexistent-dir"), arguments);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("Check complete: a conversion would convert 0 files, skip 2 and keep 0"), std::string::npos)
        << run.out;
    EXPECT_FALSE(dir.exists("e.tav"));
}

// The run stops before a record is written: the dialogue's answers end after
// the output was named, or the first file's first trace is defective. The
// output it made goes; where an earlier file's records are in it, it stays.
TEST(EmptyRun, StopBeforeAnyRecordRemovesTheOutputTheRunMade) {
    const std::string good = shotFile(1);
    const std::string defective = withDefectiveFirstTrace(shotFile(2));
    const struct {
        const char* name;
        std::string answers;
        std::vector<std::string> arguments;
        const char* second;  // SEG00002.DAT; the first is good
        bool recordsKept;
    } cases[] = {
        {"answers end after the output", "\nSEG\n.DAT\n00001\n00002\ny\nout.tav\n", {}, nullptr, false},
        {"defective first trace in the first file", "", range("00002", "00002", "out.tav"), "defective", false},
        {"defective first trace after a good file", "", range("00001", "00002", "out.tav"), "defective", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("tavKEYWO.RD", KEYWORDS);
        dir.write("SEG00001.DAT", good);
        dir.write("SEG00002.DAT", c.second != nullptr ? defective : good);
        const RunResult run = runConverter(dir.path, c.answers, std::string("/nonexistent-dir"), c.arguments);
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        if (c.recordsKept) {
            EXPECT_EQ(recordOffsets(dir.read("out.tav")).size(), 4u) << run.out;
        } else {
            EXPECT_FALSE(dir.exists("out.tav")) << run.out;
        }
    }
}

#if !defined(_WIN32)
// SIGINT inside the first file, the program held by strace just after it
// opened it: its records are cut away, so the output the run made holds
// none and goes; the program still ends by the signal.
TEST(EmptyRun, SignalInTheFirstFileRemovesTheOutputTheRunMade) {
    ASSERT_EQ(access("/usr/bin/strace", X_OK), 0) << "strace is needed to hold the run";
    TempDir dir;
    dir.write("tavKEYWO.RD", KEYWORDS);
    dir.write("SEG00001.DAT", shotFile(1));
    int log[2];
    ASSERT_EQ(pipe(log), 0);
    const TempDir sideFiles;  // outside dir, which the test lists
    const std::string console = (sideFiles / "console").string();
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.path.c_str()) != 0) _exit(126);
        const int out = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(out, 1) < 0 || dup2(log[1], 2) < 0) _exit(126);
        close(log[0]);
        close(log[1]);
        setenv("PATH", "/nonexistent-dir", 1);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // LeakSanitizer cannot run under ptrace
        alarm(20);
        execl("/usr/bin/strace", "strace", "-f", "-qq", "-e", "trace=openat", "-P", "SEG00001.DAT", "-e",
              "inject=openat:delay_exit=1500000", SEG2TAV_EXE, "-q", "-p", "SEG", "-e", ".DAT", "--first", "00001",
              "--last", "00001", "-o", "out.tav", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(log[1]);
    // The line of the open comes before its held return.
    std::string trace;
    char chunk[4096];
    ssize_t got = 0;
    bool sent = false;
    while ((got = read(log[0], chunk, sizeof chunk)) > 0) {
        trace.append(chunk, static_cast<std::size_t>(got));
        if (sent || trace.find("(DELAYED)\n") == std::string::npos) continue;
        const std::string children = readFile("/proc/" + std::to_string(child) + "/task/" + std::to_string(child) + "/children");
        const pid_t program = static_cast<pid_t>(std::atoi(children.c_str()));
        sent = program > 0 && dir.exists("out.tav") && kill(program, SIGINT) == 0;
    }
    close(log[0]);
    int status = 0;
    waitpid(child, &status, 0);
    const std::string out = readFile(console);
    fs::remove(console);
    ASSERT_TRUE(sent) << trace;
    // strace ends as its program did.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << out << trace;
    EXPECT_NE(out.find("Interrupted by SIGINT at trace 1 of 4 of SEG00001.DAT: 0 records written; "), std::string::npos)
        << out;
    EXPECT_FALSE(dir.exists("out.tav"));
    EXPECT_EQ(dir.read("SEG00001.DAT"), shotFile(1));
}
#endif
