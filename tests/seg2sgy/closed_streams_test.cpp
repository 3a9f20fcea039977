// Every program started with a standard stream closed (2>&-, >&-, <&-): the
// null device stands in for it, so OUT, opened later, cannot take its
// descriptor and no message lands among the data. OUT is byte for byte what
// a run with every stream open writes, and the status is the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "seg2_writer.h"
#include "shell_run.h"

namespace {

namespace fs = std::filesystem;
using shelltest::quoted;

struct ProgramCase {
    const char* name;
    std::string command;  // run in a directory holding the survey and in.tav
    const char* out;      // the file it writes
};

std::vector<ProgramCase> programCases() {
    const std::string keywords = quoted(std::string(SEG2TAV_SOURCE_DIR) + "/share/tavKEYWO.RD");
    std::vector<ProgramCase> cases = {
        {"seg2sgy", quoted(SEG2SGY_EXE) + " SEG00001.DAT SEG00002.DAT SEG00003.DAT -o out.sgy", "out.sgy"},
        {"seg2tav",
         quoted(SEG2TAV_EXE) + " -k " + keywords + " --prefix SEG --extension .DAT --first 00001 --last 00003 -o out.tav",
         "out.tav"},
    };
#ifdef TAV2SEGY_EXE
    cases.push_back({"tav2segy", quoted(TAV2SEGY_EXE) + " in.tav out.sgy", "out.sgy"});
#endif
#ifdef TAVINFO_EXE
    cases.push_back({"tavinfo", quoted(TAVINFO_EXE) + " --plot out.png in.tav", "out.png"});
#endif
    return cases;
}

// The survey and its TAV file, made once into `directory`.
void makeInputs(const fs::path& directory, const fs::path& scratch) {
    seg2w::SurveySpec spec;
    spec.fileCount = 3;
    spec.channels = 12;
    spec.samples = 500;
    seg2w::writeSurvey(directory.string(), spec);
    const std::string keywords = quoted(std::string(SEG2TAV_SOURCE_DIR) + "/share/tavKEYWO.RD");
    const shelltest::ShellRun made = shelltest::runShell(
        directory, scratch,
        quoted(SEG2TAV_EXE) + " -k " + keywords + " -q --prefix SEG --extension .DAT --first 00001 --last 00003 -o in.tav");
    ASSERT_EQ(made.status, 0) << made.out << made.err;
}

TEST(ClosedStreams, EachProgramWritesOutWithoutItsMessagesAsWithEveryStreamOpen) {
    shelltest::TempDir dir("closed-streams-");
    ASSERT_FALSE(dir.path.empty());
    const fs::path inputs = dir / "inputs";
    fs::create_directories(inputs);
    makeInputs(inputs, dir.path);
    struct Closing {
        const char* name;
        const char* redirection;
    };
    const Closing closings[] = {{"standard error", " 2>&-"}, {"standard output", " >&-"}, {"standard input", " <&-"}};
    int made = 0;
    for (const ProgramCase& program : programCases()) {
        for (const Closing& closing : closings) {
            SCOPED_TRACE(std::string(program.name) + " with " + closing.name + " closed");
            const fs::path open = dir / (std::string(program.name) + "-open-" + std::to_string(made));
            const fs::path closed = dir / (std::string(program.name) + "-closed-" + std::to_string(made++));
            fs::copy(inputs, open);
            fs::copy(inputs, closed);
            const shelltest::ShellRun reference = shelltest::runShell(open, dir.path, program.command);
            ASSERT_EQ(reference.status, 0) << reference.err;
            const shelltest::ShellRun run = shelltest::runShell(closed, dir.path, program.command + closing.redirection);
            EXPECT_EQ(run.status, reference.status) << run.err;
            const std::string written = shelltest::readFile(closed / program.out);
            EXPECT_FALSE(written.empty());
            EXPECT_TRUE(written == shelltest::readFile(open / program.out))
                << program.out << " differs from the run with every stream open; it starts "
                << written.substr(0, 80);
            EXPECT_EQ(written.find(std::string(program.name) + ":"), std::string::npos);
            // The stream left open says what it says with every stream open.
            if (std::string(closing.redirection) != " 2>&-") {
                EXPECT_EQ(run.err, reference.err);
            }
            if (std::string(closing.redirection) != " >&-") {
                EXPECT_EQ(run.out, reference.out);
            }
            // Nothing but OUT is new in the directory.
            for (const auto& entry : fs::directory_iterator(closed))
                EXPECT_TRUE(fs::exists(open / entry.path().filename())) << entry.path().filename();
        }
    }
}

}  // namespace
