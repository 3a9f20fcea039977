// The keyword file search on every platform: PATH split at the platform's
// separator, and the installed program's own directory last.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "core/console.h"
#include "core/program_stop.h"
#include "harness.h"
#include "keywords/keyword_file.h"
#include "keywords/keyword_table.h"
#include "platform/platform.h"

namespace {

using harness::TempDir;
namespace fs = std::filesystem;

// A console writing to a capture file (there are no memory streams on Windows).
struct PrintedConsole {
    harness::TextCapture capture;
    core::Console console;
    PrintedConsole() { console.out = capture.stream; }
    std::string printed() { return capture.text(); }
};

struct Loaded {
    int headerWord = 0;
    std::string printed;
    std::optional<int> stopStatus;
};

Loaded load(const keywords::KeywordSearch& search) {
    PrintedConsole captured;
    keywords::KeywordTable table;
    Loaded loaded;
    try {
        keywords::loadKeywordFile(table, search, captured.console);
        loaded.headerWord = table.entries[0].headerWord;
    } catch (const core::ProgramStop& stop) {
        loaded.stopStatus = stop.status;
    }
    loaded.printed = captured.printed();
    return loaded;
}

std::string in(const TempDir& dir, const std::string& name) {
    return dir.path.string() + platform::DIRECTORY_SEPARATOR + name;
}

TEST(KeywordSearch, PathThenTheInstalledDirectoryWhichIsNamed) {
    TempDir dir;
    for (const char* directory : {"cwd", "a", "b", "installed"}) fs::create_directories(dir / directory);
    dir.write("installed/tavKEYWO.RD", "KW 1 5 3\n");
    const std::string separator(1, platform::PATH_LIST_SEPARATOR);
    keywords::KeywordSearch search{in(dir, "cwd"), in(dir, "a") + separator + separator + in(dir, "b"), in(dir, "installed")};

    Loaded loaded = load(search);
    EXPECT_EQ(loaded.headerWord, 5);
    const std::string installedFile = in(dir, "installed") + platform::DIRECTORY_SEPARATOR + "tavKEYWO.RD";
    EXPECT_EQ(loaded.printed, "Using the keyword file installed with the program: " + installedFile + "\n");

    // Along PATH, past an empty piece, and then the current directory: silent.
    dir.write("b/tavKEYWO.RD", "KW 1 6 3\n");
    loaded = load(search);
    EXPECT_EQ(loaded.headerWord, 6);
    EXPECT_EQ(loaded.printed, "");
    EXPECT_EQ(keywords::locateKeywordFile(search), in(dir, "b") + platform::DIRECTORY_SEPARATOR + "tavKEYWO.RD");
    dir.write("cwd/tavKEYWO.RD", "KW 1 7 3\n");
    loaded = load(search);
    EXPECT_EQ(loaded.headerWord, 7);
    EXPECT_EQ(loaded.printed, "");
}

TEST(KeywordSearch, FoundNowhereStopsAsBefore) {
    TempDir dir;
    const Loaded loaded = load(keywords::KeywordSearch{dir.path.string(), std::nullopt, in(dir, "none")});
    EXPECT_EQ(loaded.stopStatus, 1);
    EXPECT_EQ(loaded.printed, "tav keyword file  tavKEYWO.RD  not found. Can not continue\n");
}

// The installed data directory of the configure on Linux; on Windows the
// directory of the executable, where the zip puts the example.
TEST(KeywordSearch, ProgramLooksWhereItsPackageInstallsTheExample) {
    const keywords::KeywordSearch search = keywords::keywordSearchFromEnvironment();
#ifdef SEG2TAV_KEYWORD_DIRECTORY
    EXPECT_EQ(search.installedDirectory, SEG2TAV_KEYWORD_DIRECTORY);
#else
    EXPECT_EQ(search.installedDirectory, platform::executableDirectory());
#endif
    EXPECT_EQ(search.pathVariable, platform::environmentVariable("PATH"));
}

}  // namespace
