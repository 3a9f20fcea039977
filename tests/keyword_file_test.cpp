#include "keywords/keyword_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/program_stop.h"
#include "harness.h"
#include "keywords/keyword_table.h"

namespace {

using harness::TempDir;
namespace fs = std::filesystem;

// Compared with the whole output, so the doubled blanks around the file name and the final line
// end count.
const std::string NOT_FOUND = "tav keyword file  tavKEYWO.RD  not found. Can not continue\n";

// A console whose output is kept in memory.
struct CapturedConsole {
    harness::TextCapture capture;
    core::Console console;
    CapturedConsole() { console.out = capture.stream; }
    std::string printed() { return capture.text(); }
};

struct Loaded {
    keywords::KeywordTable table;
    std::string printed;
    std::optional<int> stopStatus;  // set when the program was ended
};

Loaded loadBytes(const std::string& bytes) {
    TempDir dir;
    dir.write("keywords", bytes);
    std::FILE* file = platform::openStream((dir / "keywords").string(), "rb");
    CapturedConsole captured;
    Loaded loaded;
    try {
        keywords::readKeywordLines(file, loaded.table, captured.console);
    } catch (const core::ProgramStop& stop) {
        loaded.stopStatus = stop.status;
    }
    std::fclose(file);
    loaded.printed = captured.printed();
    return loaded;
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: it would match at each position and the
// loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(KeywordFileLocate, SearchOrderAndPathPieces) {
    // The POSIX rules (':', '/', letter case); keyword_search_test holds the Windows ones.
    if (platform::WINDOWS) GTEST_SKIP() << "POSIX search rules";
    enum Kind { FILE_, DIR_ };
    const struct Case {
        const char* name;
        std::vector<std::pair<const char*, Kind>> made;  // relative to the root
        std::optional<std::string> path;                 // {R} is the root
        std::string expected;
        std::string currentDirectory = "{R}/cwd";
    } cases[] = {
        {"current directory before PATH",
         {{"cwd/tavKEYWO.RD", FILE_}, {"a/tavKEYWO.RD", FILE_}}, "{R}/a", "{R}/cwd/tavKEYWO.RD"},
        {"a directory of that name is passed over",
         {{"cwd/tavKEYWO.RD", DIR_}, {"cwd/TAVKEYWO.RD", DIR_}, {"a/tavKEYWO.RD", FILE_}}, "{R}/a",
         "{R}/a/tavKEYWO.RD"},
        {"PATH directories in order", {{"a/tavKEYWO.RD", FILE_}, {"a/b/tavKEYWO.RD", FILE_}}, "{R}/a/b:{R}/a",
         "{R}/a/b/tavKEYWO.RD"},
        {"empty pieces and ':' at both ends", {{"a/tavKEYWO.RD", FILE_}}, "::{R}/a/b:::{R}/a:", "{R}/a/tavKEYWO.RD"},
        {"PATH of empty pieces only", {{"a/tavKEYWO.RD", FILE_}}, ":::", ""},
        {"empty PATH", {{"a/tavKEYWO.RD", FILE_}}, "", ""},
        {"no PATH", {{"a/tavKEYWO.RD", FILE_}}, std::nullopt, ""},
        {"no PATH, file in the current directory", {{"cwd/tavKEYWO.RD", FILE_}}, std::nullopt,
         "{R}/cwd/tavKEYWO.RD"},
        {"other names are not taken",
         {{"cwd/tavKEYWO.RD.bak", FILE_}, {"cwd/tavKEYWO.R", FILE_}, {"cwd/xtavKEYWO.RD", FILE_}}, "{R}/a", ""},
        {"other letter case in the current directory", {{"cwd/TAVKEYWO.RD", FILE_}, {"a/tavKEYWO.RD", FILE_}},
         "{R}/a", "{R}/cwd/TAVKEYWO.RD"},
        {"exact name first in the same directory",
         {{"cwd/TAVKEYWO.RD", FILE_}, {"cwd/tavKEYWO.RD", FILE_}, {"cwd/tavkeywo.rd", FILE_}}, "",
         "{R}/cwd/tavKEYWO.RD"},
        {"directory order before exact name", {{"a/b/tavkeywo.rd", FILE_}, {"a/tavKEYWO.RD", FILE_}},
         "{R}/a/b:{R}/a", "{R}/a/b/tavkeywo.rd"},
        {"piece ending in '/' gets no second '/'", {{"a/b/tavKEYWO.RD", FILE_}}, "{R}//a/b/",
         "{R}/a/b/tavKEYWO.RD"},
        {"doubled '/' repaired", {{"a/tavKEYWO.RD", FILE_}}, "{R}//a", "{R}/a/tavKEYWO.RD"},
        {"only the last doubled '/' is repaired", {{"a/b/tavKEYWO.RD", FILE_}}, "{R}//a//b",
         "{R}//a/b/tavKEYWO.RD"},
        {"a doubled '/' at the start stays", {{"a/tavKEYWO.RD", FILE_}}, "/{R}/a", "/{R}/a/tavKEYWO.RD"},
        {"doubled '/' in the current directory", {{"cwd/tavKEYWO.RD", FILE_}}, std::nullopt,
         "{R}/cwd/tavKEYWO.RD", "{R}//cwd"},
    };
    for (const Case& c : cases) {
        TempDir root;
        for (const char* dir : {"cwd", "a", "a/b"}) fs::create_directories(root / dir);
        for (const auto& [name, kind] : c.made) {
            if (kind == DIR_) fs::create_directories(root / name);
            else root.write(name, "K 0 0\n");
        }
        const std::string r = root.path.string();
        keywords::KeywordSearch search;
        search.currentDirectory = replaceAll(c.currentDirectory, "{R}", r);
        if (c.path) search.pathVariable = replaceAll(*c.path, "{R}", r);
        EXPECT_EQ(keywords::locateKeywordFile(search), replaceAll(c.expected, "{R}", r)) << c.name;
    }
}

// The entry a line should give. {"DELAY", 1, 55, {1000}} expects code 1, header word 55, a first
// factor of 1000 and zeros in the remaining places.
struct ExpectedEntry {
    std::string keyword;
    int code;
    int word;
    std::vector<double> factors;  // the rest must be 0.0
};

void expectEntries(const Loaded& loaded, const std::vector<ExpectedEntry>& expected, const std::string& name) {
    EXPECT_FALSE(loaded.stopStatus) << name;
    EXPECT_EQ(loaded.printed, "") << name;
    ASSERT_EQ(loaded.table.count, static_cast<int>(expected.size())) << name;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const keywords::KeywordEntry& entry = loaded.table.entries[i];
        EXPECT_EQ(entry.keyword, expected[i].keyword) << name;
        EXPECT_EQ(entry.functionCode, expected[i].code) << name;
        EXPECT_EQ(entry.headerWord, expected[i].word) << name;
        for (std::size_t k = 0; k < keywords::MAX_FACTORS; ++k) {
            const double want = k < expected[i].factors.size() ? expected[i].factors[k] : 0.0;
            EXPECT_EQ(entry.factors[k], want) << name << ", factor " << k + 1;
        }
    }
}

// A line of exactly `length` bytes, line end included.
std::string lineOfLength(std::size_t length, const std::string& lineEnd) {
    // The head has 79 + 8 = 87 bytes, and fives fill the rest of the factor. For 99 bytes with CR
    // LF that is 99 - 87 - 2 = 10 fives, so the factor is 1.5555555555. A length below head plus
    // line end would wrap around in the unsigned subtraction.
    const std::string head = std::string(79, 'K') + " 1 59 1.";
    return head + std::string(length - head.size() - lineEnd.size(), '5') + lineEnd;
}

// Runs `body` with the working directory changed, and changes it back.
template <typename Body>
void inDirectory(const fs::path& directory, Body body) {
    // The working directory belongs to the whole process, so it has to be restored for the tests
    // that follow. A failed ASSERT in the body leaves only the body and the change back still
    // runs; an exception would skip it.
    const fs::path before = fs::current_path();
    ASSERT_FALSE(platform::changeDirectory(directory.string()));
    body();
    ASSERT_FALSE(platform::changeDirectory(before.string()));
}

TEST(KeywordFileLocate, DeletedWorkingDirectoryIsSearchedAsDot) {
    if (platform::WINDOWS) GTEST_SKIP() << "Windows cannot delete a working directory";
    TempDir dir;
    // A deleted working directory cannot be named; it is searched as "."
    // (not as "/"), and the search goes on along PATH.
    fs::create_directory(dir / "gone");
    fs::create_directory(dir / "keywords");
    dir.write("keywords/tavKEYWO.RD", "* along PATH\n");
    inDirectory(dir / "gone", [&] {
        fs::remove(dir / "gone");
        keywords::KeywordSearch search = keywords::keywordSearchFromEnvironment();
        EXPECT_EQ(search.currentDirectory, ".");
        search.pathVariable = (dir / "keywords").string();
        EXPECT_EQ(keywords::locateKeywordFile(search), (dir / "keywords" / "tavKEYWO.RD").string());
    });
}

TEST(KeywordFileLines, FieldsAndLines) {
    const double longFactor = 1.5555555555;  // the digits of lineOfLength(99, "\r\n")
    const struct {
        const char* name;
        std::string bytes;
        std::vector<ExpectedEntry> entries;
    } cases[] = {
        {"LF", "SAMPLE_INTERVAL 1 59 1000000.001\n", {{"SAMPLE_INTERVAL", 1, 59, {1000000.001}}}},
        {"CRLF", "DELAY 1 55 1000\r\nNOTE 0 7\r\n", {{"DELAY", 1, 55, {1000}}, {"NOTE", 0, 7, {}}}},
        {"no line end at the end", "STACK 1 16 2", {{"STACK", 1, 16, {2}}}},
        {"several blanks", "   CHANNEL_NUMBER    1     8      1\n", {{"CHANNEL_NUMBER", 1, 8, {1}}}},
        {"tabs do not separate", "A\tB 1\t2 3 4\t5\n", {{"A\tB", 1, 3, {4}}}},
        {"tab-separated line", "KW\t1\t59\t2 3 4\n", {{"KW\t1\t59\t2", 3, 4, {}}}},
        {"trailing blank gives a factor 0.0", "KW 1 5 2.5 \r\nKW 1 6 \n", {{"KW", 1, 5, {2.5, 0}}, {"KW", 1, 6, {}}}},
        {"ten factors and a trailing blank", "KW 1 5 1 2 3 4 5 6 7 8 9 10 \r\n",
         {{"KW", 1, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}}},
        {"D exponents", "KW 1 5 2.5D1 1.5d2 -1D-1\n", {{"KW", 1, 5, {25, 150, -0.1}}}},
        {"code and word written as words", "KW SCALED 59 10\nKW2 0 x\n", {{"KW", 0, 59, {10}}, {"KW2", 0, 0, {}}}},
        {"comment only in column 1", "*KW 1 5 2\n *KW 1 6 3\n", {{"*KW", 1, 6, {3}}}},
        {"comments only", "* one\r\n*\n**\n", {}},
        {"blank lines are skipped", "\n   \n\r\n \r\nKW 1 5 2\n\n", {{"KW", 1, 5, {2}}}},
        {"duplicates keep file order", "KW 1 5 2\nKW 1 6 3\nkw 4 7\n",
         {{"KW", 1, 5, {2}}, {"KW", 1, 6, {3}}, {"kw", 4, 7, {}}}},
        {"99-character CRLF line", lineOfLength(99, "\r\n"), {{std::string(79, 'K'), 1, 59, {longFactor}}}},
        {"99-character LF line", lineOfLength(99, "\n"), {{std::string(79, 'K'), 1, 59, {1.55555555555}}}},
        // CR LF counts as one: the same 98 characters load with either line end.
        {"98 characters and CR LF", lineOfLength(100, "\r\n"), {{std::string(79, 'K'), 1, 59, {1.55555555555}}}},
        {"99-character comment", "*" + std::string(96, 'c') + "\r\n", {}},
        {"98-character comment and CR LF", "*" + std::string(97, 'c') + "\r\n", {}},
    };
    for (const auto& c : cases) expectEntries(loadBytes(c.bytes), c.entries, c.name);

    std::string hundred;
    for (int i = 0; i < keywords::MAX_KEYWORD_ENTRIES; ++i) hundred += "K" + std::to_string(i) + " 1 5 1\n";
    const Loaded full = loadBytes(hundred + "* a comment after the last entry\n\n");
    EXPECT_FALSE(full.stopStatus);
    EXPECT_EQ(full.table.count, keywords::MAX_KEYWORD_ENTRIES);
    EXPECT_EQ(full.table.entries[99].keyword, "K99");
}

TEST(KeywordFileLines, StopsOnLinesItCannotHold) {
    std::string tooMany;
    for (int i = 0; i <= keywords::MAX_KEYWORD_ENTRIES; ++i) tooMany += "K" + std::to_string(i) + " 1 5 1\n";
    const struct {
        const char* name;
        std::string bytes;
        std::string printedStart;  // the whole output for "String too long!"
        bool whole;
    } cases[] = {
        {"99 characters and CR LF", "KW 1 5 1\n" + lineOfLength(101, "\r\n"), "String too long!\n", true},
        {"100 characters, a CR and no LF", lineOfLength(100, "\r"), "String too long!\n", true},
        {"100-character LF line", lineOfLength(100, "\n"), "String too long!\n", true},
        {"100-character comment", "*" + std::string(98, 'c') + "\n", "String too long!\n", true},
        {"100 characters without line end", lineOfLength(100, ""), "String too long!\n", true},
        {"keyword alone", "* c\n\nKW\n", "Keyword file line 3:", false},
        {"keyword and code only", "KW 1\r\n", "Keyword file line 1:", false},
        {"more than 100 entries", tooMany, "Keyword file line 101:", false},
        {"more than 10 factors", "KW 1 5 1\nKW 1 5 1 2 3 4 5 6 7 8 9 10 11\n", "Keyword file line 2:", false},
        {"keyword of 80 characters", std::string(80, 'K') + " 1 5 1\n", "Keyword file line 1:", false},
    };
    for (const auto& c : cases) {
        const Loaded loaded = loadBytes(c.bytes);
        EXPECT_EQ(loaded.stopStatus, 1) << c.name;
        if (c.whole) EXPECT_EQ(loaded.printed, c.printedStart) << c.name;
        else EXPECT_EQ(loaded.printed.rfind(c.printedStart, 0), 0u) << c.name << ": " << loaded.printed;
    }
}

TEST(KeywordFileLines, WordsOutsideTheHeaderAreReportedOncePerLine) {
    const Loaded loaded = loadBytes(
        "A 1 0 1\n"      // 1: word 0
        "B 3 118 1\n"    // 2: 118..120
        "C 3 119 1\n"    // 3: 121
        "D 1 121 1\n"    // 4
        "E 0 500\n"      // 5: ignored entries write nothing
        "F 4 -3\n"       // 6
        "G 7 200\n"      // 7: an unknown code writes nothing
        "H 2 120\n");    // 8
    EXPECT_FALSE(loaded.stopStatus);
    // A reported line is still stored, so the count covers the reported and the unreported lines
    // alike.
    EXPECT_EQ(loaded.table.count, 8);
    for (int line = 1; line <= 8; ++line) {
        const std::string mark = "line " + std::to_string(line) + ":";
        std::size_t times = 0;
        for (std::size_t at = loaded.printed.find(mark); at != std::string::npos; at = loaded.printed.find(mark, at + 1))
            ++times;
        // A header has 240 bytes, hence words 1 to 120. Code 3 writes three words: from 118 it
        // ends at 120 and fits, from 119 it reaches 121 and is reported. Code 2 at word 120 still
        // fits.
        const bool reported = line == 1 || line == 3 || line == 4 || line == 6;
        EXPECT_EQ(times, reported ? 1u : 0u) << "line " << line << "\n" << loaded.printed;
    }
}

TEST(KeywordFileLines, EntriesThatWriteTheSampleCountAreReportedOnce) {
    const Loaded loaded = loadBytes(
        "NSAMP 1 58 1\n"   // 1
        "T 3 56 1\n"       // 2: 56..58
        "U 3 55 1\n"       // 3: 55..57
        "V 0 58\n"         // 4: ignored entries write nothing
        "W 4 58\n"         // 5
        "X 9 58\n"         // 6: an unknown code writes nothing
        "Y 1 59 1\n");     // 7
    EXPECT_FALSE(loaded.stopStatus);
    EXPECT_EQ(loaded.table.count, 7);
    for (int line = 1; line <= 7; ++line) {
        // The full message is compared here, unlike in the test above, so a change of its wording
        // must be made in both places.
        const std::string report = "Keyword file line " + std::to_string(line) +
                                   ": header word 58 is the sample count, set by the converter on every record; "
                                   "this entry is overridden there.\n";
        // What counts is whether the words written include 58, not the word named on the line:
        // code 3 from 56 covers 56 to 58 and is reported, from 55 it ends at 57 and is not.
        const bool reported = line == 1 || line == 2 || line == 5;
        const std::size_t at = loaded.printed.find(report);
        EXPECT_EQ(at != std::string::npos, reported) << "line " << line << "\n" << loaded.printed;
        if (reported) {
            // Searching on from one character behind the first hit finds a second report of the
            // same line.
            EXPECT_EQ(loaded.printed.find(report, at + 1), std::string::npos);
        }
    }
}

TEST(KeywordFileLoad, MissingOrUnreadableFileEndsTheProgram) {
    TempDir dir;
    fs::create_directories(dir / "cwd");
    keywords::KeywordSearch search{(dir / "cwd").string(), (dir / "cwd").string() + ":/nonexistent", ""};
    {
        CapturedConsole captured;
        keywords::KeywordTable table;
        std::optional<int> status;
        try {
            keywords::loadKeywordFile(table, search, captured.console);
        } catch (const core::ProgramStop& stop) {
            status = stop.status;
        }
        EXPECT_EQ(status, 1);
        EXPECT_EQ(captured.printed(), NOT_FOUND);
    }
    dir.write("cwd/tavKEYWO.RD", "KW 1 5 1\n");
    fs::permissions(dir / "cwd/tavKEYWO.RD", fs::perms::none);
    if (std::ifstream(dir / "cwd/tavKEYWO.RD")) GTEST_SKIP() << "the file opens without read permission (root, or Windows)";
    CapturedConsole captured;
    keywords::KeywordTable table;
    std::optional<int> status;
    try {
        keywords::loadKeywordFile(table, search, captured.console);
    } catch (const core::ProgramStop& stop) {
        status = stop.status;
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(captured.printed(), NOT_FOUND);
}

TEST(KeywordFileLoad, LoadsTheFileFoundAlongPath) {
    if (platform::WINDOWS) GTEST_SKIP() << "POSIX search rules (':', '/', letter case)";
    TempDir dir;
    fs::create_directories(dir / "cwd");
    fs::create_directories(dir / "a");
    dir.write("a/TAVKEYWO.RD", "* found in other letters, through a doubled '/'\r\nKW 1 5 2.5D1\r\n");
    keywords::KeywordSearch search{(dir / "cwd").string(), "::" + dir.path.string() + "//a:", ""};
    CapturedConsole captured;
    keywords::KeywordTable table;
    keywords::loadKeywordFile(table, search, captured.console);
    EXPECT_EQ(captured.printed(), "");
    ASSERT_EQ(table.count, 1);
    EXPECT_EQ(table.entries[0].keyword, "KW");
    EXPECT_EQ(table.entries[0].factors[0], 25.0);
}

TEST(KeywordFileLoad, RefusedFileStopsTheRunBeforeAnyInput) {
    TempDir dir;
    dir.write("tavKEYWO.RD", "SAMPLE_INTERVAL 1 59 1000000.001\nDELAY 1\n");
    // This is the name the default answers lead to: SEG, 00001 and .DAT. An input is therefore
    // present, and its absence cannot be the reason for the stop.
    dir.write("SEG00001.DAT", "not read");
    const harness::RunResult run = harness::runInProcess(dir.path, harness::Answers{});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("Keyword file line 2:"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Working on"), std::string::npos) << run.out;
    // TempDir::read gives an empty string for a missing file as well as for an empty one, so this
    // holds whether or not the output was created; it only rules out written data.
    EXPECT_EQ(dir.read("out.tav"), "");
}

}  // namespace
