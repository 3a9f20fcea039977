// An input named as OUT, and an input that standard output appends to when
// OUT is "-": one refusal, the same line and status for both forms, and the
// input untouched. seg2sgy refuses with 1 (a refusal of the run's files);
// tav2segy and tavinfo --plot refuse both forms as a usage error, 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "seg2_writer.h"
#include "shell_run.h"

namespace {

namespace fs = std::filesystem;
using shelltest::quoted;

struct SameFileCase {
    std::string command;
    int status;
    std::string err;
};

TEST(InputAsOut, BothFormsGetOneLineAndOneStatus) {
    shelltest::TempDir dir("input-as-out-");
    ASSERT_FALSE(dir.path.empty());
    seg2w::SurveySpec spec;
    spec.channels = 4;
    spec.samples = 100;
    seg2w::writeSurvey(dir.path.string(), spec);
    fs::rename(dir / "SEG00001.DAT", dir / "a.dat");
    const std::string keywords = quoted(std::string(SEG2TAV_SOURCE_DIR) + "/share/tavKEYWO.RD");
    fs::copy_file(dir / "a.dat", dir / "SEG00001.DAT");
    const shelltest::ShellRun made = shelltest::runShell(
        dir.path, dir.path, quoted(SEG2TAV_EXE) + " -k " + keywords + " -q --prefix SEG --extension .DAT --first 00001 --last 00001 -o in.tav");
    ASSERT_EQ(made.status, 0) << made.out << made.err;

    std::vector<SameFileCase> cases = {
        {quoted(SEG2SGY_EXE) + " a.dat -o a.dat", 1, "seg2sgy: a.dat is also OUT\n"},
        {quoted(SEG2SGY_EXE) + " a.dat -o - >> a.dat", 1, "seg2sgy: a.dat is also OUT\n"},
    };
#ifdef TAV2SEGY_EXE
    cases.push_back({quoted(TAV2SEGY_EXE) + " in.tav in.tav", 2, "tav2segy: in.tav is the input file\n"});
    cases.push_back({quoted(TAV2SEGY_EXE) + " in.tav - >> in.tav", 2, "tav2segy: standard output is the input file\n"});
#endif
#ifdef TAVINFO_EXE
    cases.push_back({quoted(TAVINFO_EXE) + " --plot in.tav in.tav", 2,
                     "tavinfo: the picture in.tav would overwrite the input file in.tav\n"});
#endif
    const std::string seg2 = shelltest::readFile(dir / "a.dat"), tav = shelltest::readFile(dir / "in.tav");
    for (const SameFileCase& c : cases) {
        SCOPED_TRACE(c.command);
        const shelltest::ShellRun run = shelltest::runShell(dir.path, dir.path, c.command);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(shelltest::readFile(dir / "a.dat") == seg2);
        EXPECT_TRUE(shelltest::readFile(dir / "in.tav") == tav);
    }
}

}  // namespace
