// The check run's table: the first value beside each keyword, and a bound on
// its rows however many keywords a file carries.
#include "keywords/keyword_tally.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/console.h"
#include "harness.h"
#include "keywords/keyword_table.h"

namespace {

struct PrintedTable {
    std::string text;
    PrintedTable(const keywords::KeywordTally& tally, const keywords::KeywordTable& keywords) {
        harness::TextCapture capture;
        core::Console console;
        console.out = capture.stream;
        keywords::printKeywordTally(tally, keywords, console);
        text = capture.text();
    }
};

keywords::KeywordTable unitsEntry() {
    keywords::KeywordTable keywords;
    keywords.entries[0].keyword = "UNITS";
    keywords.count = 1;
    return keywords;
}

TEST(KeywordTally, FirstValueIsShownPrintableAndCut) {
    keywords::KeywordTally tally;
    keywords::countKeyword(tally, "UNITS", " METERS", 0);
    keywords::countKeyword(tally, "UNITS", " FEET", 0);  // only the first is shown
    keywords::countKeyword(tally, "NOTE", "   two   words  ", keywords::NO_KEYWORD_ENTRY);
    keywords::countKeyword(tally, "LONG", " " + std::string(29, 'v') + " tail", keywords::NO_KEYWORD_ENTRY);
    keywords::countKeyword(tally, "EXACT", " " + std::string(30, 'w'), keywords::NO_KEYWORD_ENTRY);
    keywords::countKeyword(tally, "ODD", " a\tb\x01\xb5s", keywords::NO_KEYWORD_ENTRY);
    keywords::countKeyword(tally, "BARE", "", keywords::NO_KEYWORD_ENTRY);
    EXPECT_EQ(PrintedTable(tally, unitsEntry()).text,
              "Descriptor string keywords met:\n"
              "   strings  keyword  first value                       header word\n"
              "         2  UNITS    METERS                            ignored\n"
              "         1  NOTE     two words                         no keyword entry\n"
              "         1  LONG     vvvvvvvvvvvvvvvvvvvvvvvvvvvvv...  no keyword entry\n"
              "         1  EXACT    wwwwwwwwwwwwwwwwwwwwwwwwwwwwww    no keyword entry\n"
              "         1  ODD      a?b??s                            no keyword entry\n"
              "         1  BARE     (none)                            no keyword entry\n");
}

// 300 000 distinct keywords, as a hostile file can carry: the table keeps
// the first 1000 (those still counted), one line counts the rest, and a
// keyword of any length is kept only in part.
TEST(KeywordTally, KeepsTheFirstThousandKeywordsAndCountsTheRest) {
    keywords::KeywordTally tally;
    const std::string huge(100000, 'K');
    keywords::countKeyword(tally, huge, " " + huge, keywords::NO_KEYWORD_ENTRY);
    keywords::countKeyword(tally, huge + "2", "", keywords::NO_KEYWORD_ENTRY);  // the same first bytes, another length
    for (int k = 0; k < 300000; ++k) keywords::countKeyword(tally, "KEY" + std::to_string(k), " 1", keywords::NO_KEYWORD_ENTRY);
    keywords::countKeyword(tally, "KEY0", " 2", keywords::NO_KEYWORD_ENTRY);
    keywords::countKeyword(tally, huge, "", keywords::NO_KEYWORD_ENTRY);
    ASSERT_EQ(tally.rows.size(), keywords::MAX_TALLY_ROWS);
    EXPECT_EQ(tally.positions.size(), keywords::MAX_TALLY_ROWS);
    EXPECT_EQ(tally.unlistedStrings, 300000 - 998);
    EXPECT_EQ(tally.rows[0].count, 2);
    EXPECT_EQ(tally.rows[1].count, 1);
    EXPECT_EQ(tally.rows[2].keyword, "KEY0");
    EXPECT_EQ(tally.rows[2].count, 2);
    for (const keywords::KeywordTallyRow& row : tally.rows) {
        EXPECT_LE(row.keyword.size(), keywords::KEPT_KEYWORD_BYTES);
        EXPECT_LE(row.firstValue.size(), 33u);
    }

    const std::string table = PrintedTable(tally, keywords::KeywordTable{}).text;
    EXPECT_EQ(table.substr(table.rfind('\n', table.size() - 2) + 1),
              "299002 more strings carried keywords that are not listed: the table keeps the first 1000 met.\n");
    EXPECT_NE(table.find("\n         2  " + std::string(40, 'K') + "...  " + std::string(30, 'K') + "...  no keyword entry\n"),
              std::string::npos);
    EXPECT_LT(table.size(), 200000u);
}

}  // namespace
