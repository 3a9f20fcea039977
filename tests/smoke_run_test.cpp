#include <gtest/gtest.h>

#include "harness.h"

using namespace harness;

TEST(SmokeRun, MissingFileIsSkippedAndTheRunCompletes) {
    TempDir dir;
    dir.write("tavKEYWO.RD", "* no entries\n");
    Answers answers;
    const RunResult real = runConverter(dir.path, answers.text());
    EXPECT_EQ(real.status, 0);
    EXPECT_NE(real.out.find("\nWorking on SEG00001.DAT\n\n*** SYSTEM REPORTS ERROR OPENING FILE SEG00001.DAT***\n"
                            "Skipping to next file number.\n"),
              std::string::npos)
        << real.out;
    const RunResult inProcess = runInProcess(dir.path, answers);
    EXPECT_EQ(inProcess.status, 0);
    EXPECT_NE(inProcess.out.find("Skipping to next file number.\n"), std::string::npos);
}
