#include <gtest/gtest.h>

#include "harness.h"

using namespace harness;

// A run that finds none of its files converts nothing: status 1, and the
// output it made is not left behind.
TEST(SmokeRun, MissingFileIsSkippedAndTheRunEndsWithStatusOne) {
    TempDir dir;
    dir.write("tavKEYWO.RD", "* no entries\n");
    Answers answers;
    const RunResult real = runConverter(dir.path, answers.text());
    EXPECT_EQ(real.status, 1);
    EXPECT_FALSE(dir.exists("out.tav"));
    EXPECT_NE(real.out.find("\nWorking on SEG00001.DAT\n\n*** SYSTEM REPORTS ERROR OPENING FILE SEG00001.DAT***\n"
                            "Skipping to next file number.\n"),
              std::string::npos)
        << real.out;
    const RunResult inProcess = runInProcess(dir.path, answers);
    EXPECT_EQ(inProcess.status, 1);
    EXPECT_NE(inProcess.out.find("Skipping to next file number.\n"), std::string::npos);
}

TEST(CommandLine, HelpAndVersionPrintAndEndWithoutTheDialogue) {
    TempDir dir;
    const RunResult help = runConverter(dir.path, "", std::string("/nonexistent-dir"), {"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind() limited to position 0 tests the beginning of the text, not a match anywhere.
    EXPECT_EQ(help.out.rfind("Usage: seg2tav ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("tavKEYWO.RD"), std::string::npos);
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
    EXPECT_EQ(help.out.find("MORVATEX"), std::string::npos);
    EXPECT_TRUE(help.out.ends_with(platform::WINDOWS ? "\nSee the manual seg2tav.txt beside seg2tav.exe.\n"
                                                     : "\nSee the manual page seg2tav(1).\n"))
        << help.out;

    const RunResult version = runConverter(dir.path, "", std::string("/nonexistent-dir"), {"--version"});
    EXPECT_EQ(version.status, 0);
    // The whole output is compared, so a prompt printed beside the version would fail.
    EXPECT_EQ(version.out, "seg2tav " SEG2TAV_VERSION "\n");

    const RunResult unknown = runConverter(dir.path, "", std::string("/nonexistent-dir"), {"-x"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.out, "");
}
