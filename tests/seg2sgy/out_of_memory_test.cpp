// seg2sgy and tav2segy under `ulimit -v`, at every limit from the least the
// program starts with up to one it finishes under: each run either writes
// OUT in full, or ends with one "out of memory" line and status 1, its
// temporary file removed and OUT as it was. Under low limits the failed
// allocation comes after the temporary file is made (an abort with the
// temporary file left behind was what happened there).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "seg2_writer.h"
#include "shell_run.h"

namespace {

namespace fs = std::filesystem;
using shelltest::quoted;

const std::string OLD_OUT = "the OUT that was there\n";

std::vector<std::string> entriesOf(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool startsUnder(const fs::path& directory, const fs::path& scratch, const std::string& program, int kilobytes) {
    const shelltest::ShellRun run = shelltest::runShell(
        directory, scratch, "ulimit -v " + std::to_string(kilobytes) + " && " + quoted(program) + " --version");
    return run.status == 0;
}

// Scans the limits; returns how many runs ran out of memory.
int scanLimits(const fs::path& directory, const fs::path& scratch, const std::string& program,
               const std::string& arguments, const std::string& name) {
    int limit = 2000;
    while (limit < 200000 && !startsUnder(directory, scratch, program, limit)) limit += 250;
    int outOfMemory = 0;
    shelltest::TempDir::write(directory / "out.sgy", OLD_OUT);
    const std::vector<std::string> before = entriesOf(directory);
    for (int step = 0; step < 400; ++step, limit += 100) {
        SCOPED_TRACE("ulimit -v " + std::to_string(limit));
        shelltest::TempDir::write(directory / "out.sgy", OLD_OUT);
        const shelltest::ShellRun run = shelltest::runShell(
            directory, scratch, "ulimit -v " + std::to_string(limit) + " && " + quoted(program) + " " + arguments);
        EXPECT_EQ(entriesOf(directory), before) << "a temporary file left behind";
        if (run.status == 0) {
            EXPECT_NE(shelltest::readFile(directory / "out.sgy"), OLD_OUT);
            return outOfMemory;
        }
        EXPECT_EQ(run.status, 1) << run.err;
        if (run.err.empty()) {
            ADD_FAILURE() << "no line";
            return outOfMemory;
        }
        // The files' lines of the plan pass may come first; the failure is
        // the last line, and the only one. A thread that cannot start for
        // want of address space is refused alike.
        const std::size_t lastLine = run.err.rfind('\n', run.err.size() >= 2 ? run.err.size() - 2 : 0);
        const std::string last = run.err.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
        const bool noThread = last.rfind(name + ": cannot start a thread", 0) == 0;
        EXPECT_TRUE(last.rfind(name + ": out of memory", 0) == 0 || noThread) << run.err;
        EXPECT_EQ(run.err.find("out of memory"), run.err.rfind("out of memory")) << run.err;
        EXPECT_EQ(run.err.find(name + ": cannot start"), run.err.rfind(name + ": cannot start")) << run.err;
        EXPECT_EQ(run.err.back(), '\n');
        EXPECT_EQ(shelltest::readFile(directory / "out.sgy"), OLD_OUT);
        if (::testing::Test::HasFailure()) return outOfMemory;
        if (!noThread) ++outOfMemory;
    }
    ADD_FAILURE() << name << " did not finish under any limit tried";
    return outOfMemory;
}

class OutOfMemory : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef SEG2TAV_SANITIZE_BUILD
        GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no ulimit -v lets it start";
#endif
        ASSERT_FALSE(dir.path.empty());
        fs::create_directories(work);
        seg2w::SurveySpec spec;
        spec.fileCount = 3;
        seg2w::writeSurvey(work.string(), spec);
    }
    shelltest::TempDir dir{"out-of-memory-"};
    fs::path work = dir / "work";
};

TEST_F(OutOfMemory, Seg2sgyEndsWithOneLineAndLeavesOutAsItWas) {
    const int failed = scanLimits(work, dir.path, SEG2SGY_EXE, "SEG00001.DAT SEG00002.DAT SEG00003.DAT -o out.sgy", "seg2sgy");
    EXPECT_GT(failed, 0) << "no limit made seg2sgy run out of memory";
}

#ifdef TAV2SEGY_EXE
TEST_F(OutOfMemory, Tav2segyEndsWithOneLineAndLeavesOutAsItWas) {
    const std::string keywords = quoted(std::string(SEG2TAV_SOURCE_DIR) + "/share/tavKEYWO.RD");
    const shelltest::ShellRun made = shelltest::runShell(
        work, dir.path,
        quoted(SEG2TAV_EXE) + " -k " + keywords + " -q --prefix SEG --extension .DAT --first 00001 --last 00003 -o in.tav");
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    const int failed = scanLimits(work, dir.path, TAV2SEGY_EXE, "in.tav out.sgy", "tav2segy");
    EXPECT_GT(failed, 0) << "no limit made tav2segy run out of memory";
}
#endif

}  // namespace
