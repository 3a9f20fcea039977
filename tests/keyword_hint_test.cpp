// A keyword file found nowhere: after the dialogue's own line on standard
// output, one line on standard error names where it was looked for, in the
// order of the search, and the two ways out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harness.h"

namespace {

using harness::TempDir;
namespace fs = std::filesystem;

const std::string NOT_FOUND = "tav keyword file  tavKEYWO.RD  not found. Can not continue\n";
const std::string WAYS_OUT =
    ": give one with --keywords FILE, or copy one into the working folder, such as a clone's share/tavKEYWO.RD\n";

fs::path installedDirectory() {
#ifdef SEG2TAV_KEYWORD_DIRECTORY
    return fs::u8path(SEG2TAV_KEYWORD_DIRECTORY);
#else
    return fs::u8path(SEG2TAV_EXE).parent_path();
#endif
}

TEST(KeywordFileHint, NotFoundNamesThePlacesLookedAndTheWaysOut) {
    if (fs::exists(installedDirectory() / "tavKEYWO.RD"))
        GTEST_SKIP() << "a keyword file is installed in " << installedDirectory();
    const struct {
        const char* name;
        std::optional<std::string> pathVariable;
        std::string places;  // after the working folder
    } cases[] = {
        {"with PATH", std::string("/nonexistent-dir"), ", then each folder of PATH, then "},
        {"without PATH", std::nullopt, ", then "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const harness::RunResult run =
            harness::runConverter(dir.path, "", c.pathVariable, {"--prefix", "SEG", "--output", "out.tav", "--check"});
        EXPECT_EQ(run.status, 1);
        ASSERT_GE(run.out.size(), NOT_FOUND.size());
        EXPECT_EQ(run.out.substr(run.out.size() - NOT_FOUND.size()), NOT_FOUND);
        const std::string start = "tavKEYWO.RD was looked for in the working folder (";
#ifdef _WIN32
        // Wine names the folders in its own drive letters: the form only.
        EXPECT_EQ(run.err.rfind(start, 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.places), std::string::npos) << run.err;
        ASSERT_GE(run.err.size(), WAYS_OUT.size());
        EXPECT_EQ(run.err.substr(run.err.size() - WAYS_OUT.size()), WAYS_OUT);
#else
        EXPECT_EQ(run.err, start + fs::canonical(dir.path).string() + ")" + c.places + installedDirectory().string() +
                               WAYS_OUT);
#endif
        EXPECT_FALSE(dir.exists("out.tav"));
    }
}

}  // namespace
