#pragma once
// What the interpreter met, for a check run: each descriptor string keyword
// with the keyword entry that took it, in the order first met.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct Console;
struct KeywordTable;

constexpr int NO_KEYWORD_ENTRY = -1;

struct KeywordTallyRow {
    std::string keyword;  // the string's first field
    int entry = NO_KEYWORD_ENTRY;  // position in the keyword table
    long long count = 0;
};

struct KeywordTally {
    std::vector<KeywordTallyRow> rows;
    std::map<std::pair<std::string, int>, std::size_t> positions;
};

// Counts one string whose first field is `keyword`, taken by `entry`.
void countKeyword(KeywordTally& tally, std::string_view keyword, int entry);

// The table of keywords met, with the header word each entry writes.
void printKeywordTally(const KeywordTally& tally, const KeywordTable& keywords, Console& console);
