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
    PrintedTable(const KeywordTally& tally, const KeywordTable& keywords) {
        harness::TextCapture capture;
        core::Console console;
        console.out = capture.stream;
        printKeywordTally(tally, keywords, console);
        text = capture.text();
    }
};

KeywordTable unitsEntry() {
    KeywordTable keywords;
    keywords.entries[0].keyword = "UNITS";
    keywords.count = 1;
    return keywords;
}

TEST(KeywordTally, FirstValueIsShownPrintableAndCut) {
    KeywordTally tally;
    countKeyword(tally, "UNITS", " METERS", 0);
    countKeyword(tally, "UNITS", " FEET", 0);  // only the first is shown
    countKeyword(tally, "NOTE", "   two   words  ", NO_KEYWORD_ENTRY);
    countKeyword(tally, "LONG", " " + std::string(29, 'v') + " tail", NO_KEYWORD_ENTRY);
    countKeyword(tally, "EXACT", " " + std::string(30, 'w'), NO_KEYWORD_ENTRY);
    countKeyword(tally, "ODD", " a\tb\x01\xb5s", NO_KEYWORD_ENTRY);
    countKeyword(tally, "BARE", "", NO_KEYWORD_ENTRY);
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
    KeywordTally tally;
    const std::string huge(100000, 'K');
    countKeyword(tally, huge, " " + huge, NO_KEYWORD_ENTRY);
    countKeyword(tally, huge + "2", "", NO_KEYWORD_ENTRY);  // the same first bytes, another length
    for (int k = 0; k < 300000; ++k) countKeyword(tally, "KEY" + std::to_string(k), " 1", NO_KEYWORD_ENTRY);
    countKeyword(tally, "KEY0", " 2", NO_KEYWORD_ENTRY);
    countKeyword(tally, huge, "", NO_KEYWORD_ENTRY);
    ASSERT_EQ(tally.rows.size(), MAX_TALLY_ROWS);
    EXPECT_EQ(tally.positions.size(), MAX_TALLY_ROWS);
    EXPECT_EQ(tally.unlistedStrings, 300000 - 998);
    EXPECT_EQ(tally.rows[0].count, 2);
    EXPECT_EQ(tally.rows[1].count, 1);
    EXPECT_EQ(tally.rows[2].keyword, "KEY0");
    EXPECT_EQ(tally.rows[2].count, 2);
    for (const KeywordTallyRow& row : tally.rows) {
        EXPECT_LE(row.keyword.size(), KEPT_KEYWORD_BYTES);
        EXPECT_LE(row.firstValue.size(), 33u);
    }

    const std::string table = PrintedTable(tally, KeywordTable{}).text;
    EXPECT_EQ(table.substr(table.rfind('\n', table.size() - 2) + 1),
              "299002 more strings carried keywords that are not listed: the table keeps the first 1000 met.\n");
    EXPECT_NE(table.find("\n         2  " + std::string(40, 'K') + "...  " + std::string(30, 'K') + "...  no keyword entry\n"),
              std::string::npos);
    EXPECT_LT(table.size(), 200000u);
}

}  // namespace
