#pragma once
// What the interpreter met, for a check run: each descriptor string keyword
// with the keyword entry that took it, in the order first met, and the value
// its first string carried.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace core {
struct Console;
}  // namespace core

namespace keywords {

struct KeywordTable;

constexpr int NO_KEYWORD_ENTRY = -1;
// Rows the table keeps; strings of keywords met after they are full are only
// counted, so a hostile file cannot make the table or its memory grow.
constexpr std::size_t MAX_TALLY_ROWS = 1000;
// A keyword is kept to this many bytes, more than any keyword entry can
// have, so that one longer than it can never equal an entry's keyword.
constexpr std::size_t KEPT_KEYWORD_BYTES = 80;

struct KeywordTallyRow {
    std::string keyword;            // the string's first field, cut to KEPT_KEYWORD_BYTES
    std::size_t keywordLength = 0;  // of the whole field
    int entry = NO_KEYWORD_ENTRY;   // position in the keyword table
    long long count = 0;
    std::string firstValue;  // of the first string, as shown: printable and cut
};

struct KeywordTally {
    std::vector<KeywordTallyRow> rows;
    std::map<std::tuple<std::string, std::size_t, int>, std::size_t> positions;
    long long unlistedStrings = 0;  // strings that found no row, the table full
};

// Counts one string whose first field is `keyword`, followed by `value`
// (the rest of the string), taken by `entry`.
void countKeyword(KeywordTally& tally, std::string_view keyword, std::string_view value, int entry);

// The table of keywords met, with the first value and the header word each
// entry writes; its heading names the keyword file, when one is given.
void printKeywordTally(const KeywordTally& tally, const KeywordTable& keywords, core::Console& console,
                       const std::string& keywordFile = {});

}  // namespace keywords
