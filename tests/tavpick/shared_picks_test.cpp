// The real tavpick given a person's picks of the shared surveys: every pick
// joins a trace the SEG-2 files' own positions describe, and the sgt written
// from them holds the same times on the same source and receiver positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "seg2sgy/shell_run.h"
#include "tavpick/pick_files.h"

namespace {

namespace fs = std::filesystem;

// (source x, receiver x) -> times, of an sgt file's picks.
std::multimap<std::pair<double, double>, double> picksByPositions(const std::string& path, const std::string& text) {
    std::vector<tavpick::GivenPick> picks;
    std::string error;
    EXPECT_TRUE(tavpick::readPicks(path, text, picks, error)) << error;
    std::multimap<std::pair<double, double>, double> byPositions;
    for (const tavpick::GivenPick& pick : picks) byPositions.emplace(std::pair(pick.source->x, pick.receiver->x), pick.pick.time);
    return byPositions;
}

TEST(SharedPicks, APersonsPicksJoinTheFieldFilesTracesAndAreWrittenBackUnchanged) {
    const fs::path shared = fs::path(SEG2TAV_SOURCE_DIR) / ".." / "shared" / "picks";
    if (!fs::exists(shared)) GTEST_SKIP() << "the shared picks are not at " << shared;
    struct Survey {
        std::string folder, picks;
        std::size_t traces, given;
    };
    for (const Survey& survey : {Survey{"example01", "field_example_01.sgt", 120, 120},
                                 Survey{"example02", "field_example_02.sgt", 216, 207}}) {
        SCOPED_TRACE(survey.folder);
        std::vector<std::string> args = {TAVPICK_EXE, "--picks", (shared / survey.folder / survey.picks).string()};
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(shared / survey.folder))
            if (entry.path().extension() == ".dat") files.push_back(entry.path().string());
        std::sort(files.begin(), files.end());
        args.insert(args.end(), files.begin(), files.end());
        shelltest::TempDir dir("tavpick-shared-");
        const fs::path written = dir.path / "again.sgt";
        args.insert(args.end(), {"-o", written.string()});
        std::string command;
        for (const std::string& arg : args) command += shelltest::quoted(arg) + " ";
        const shelltest::ShellRun run = shelltest::runShell(dir.path, dir.path, command);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("tavpick: " + std::to_string(survey.traces) + " traces, " +
                               std::to_string(survey.given) + " given (0 untrusted)"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find("no trace"), std::string::npos) << run.err;
        const fs::path original = shared / survey.folder / survey.picks;
        EXPECT_EQ(picksByPositions("again.sgt", shelltest::readFile(written)),
                  picksByPositions(original.string(), shelltest::readFile(original)));
    }
}

}  // namespace
