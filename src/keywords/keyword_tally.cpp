#include "keywords/keyword_tally.h"

#include <algorithm>

#include "cli/letter_case.h"
#include "core/console.h"
#include "keywords/keyword_table.h"
#include "keywords/text_fields.h"

namespace keywords {

namespace {

// Long or unprintable keywords and values of a damaged file must not upset
// the table.
constexpr std::size_t SHOWN_KEYWORD = 40;
constexpr std::size_t SHOWN_VALUE = 30;

char printable(char c) { return c >= 0x20 && c < 0x7f ? c : '?'; }

// The whole field's length decides on the dots, not that of the kept text. A keyword of 40 bytes
// is shown whole; one of 41 becomes 40 characters and "...".
std::string shownKeyword(const KeywordTallyRow& row) {
    if (row.keywordLength == 0) return "(empty string)";
    std::string shown;
    for (const char c : std::string_view(row.keyword).substr(0, SHOWN_KEYWORD)) shown.push_back(printable(c));
    if (row.keywordLength > SHOWN_KEYWORD) shown += "...";
    return shown;
}

// The value's blank-separated fields, one blank between them, cut.
std::string shownValue(std::string_view value) {
    std::string shown;
    while (shown.size() <= SHOWN_VALUE) {
        const auto field = nextField(value);
        if (!field) break;
        if (!shown.empty()) shown.push_back(' ');
        // One character over the limit is enough to show that something was cut: a lone field of
        // 30 characters stays whole, while one of 31 or more leaves 31 here and ends as 30 and
        // "...".
        for (const char c : field->substr(0, SHOWN_VALUE + 1)) shown.push_back(printable(c));
    }
    if (shown.size() > SHOWN_VALUE) {
        shown.resize(SHOWN_VALUE);
        // The cut can fall just after a separator, which would leave a blank before the dots.
        if (shown.back() == ' ') shown.pop_back();
        shown += "...";
    }
    return shown.empty() ? "(none)" : shown;
}

// Words run from 1 to 120. KW_TRIPLE takes three in a row, so word 118 gives "words 118 to 120",
// while 119 would end at 121 and is reported as writing nothing.
std::string whatEntryWrites(const KeywordEntry& entry) {
    const int word = entry.headerWord;
    const int last = word + (entry.functionCode == KW_TRIPLE ? 2 : 0);
    // Relies on the writing codes being consecutive, 1 to 4. Ignored and unknown codes skip the
    // range test, so their header word is not judged.
    const bool writes = entry.functionCode >= KW_SCALED && entry.functionCode <= KW_TRACE_TYPE;
    if (writes && (word < 1 || last > 120)) return "word " + std::to_string(word) + ", outside the header: nothing";
    switch (entry.functionCode) {
        case KW_IGNORE:
            return "ignored";
        case KW_SCALED:
            return "word " + std::to_string(word);
        case KW_SORT:
            return "word " + std::to_string(word) + " (trace sort)";
        case KW_TRIPLE:
            return "words " + std::to_string(word) + " to " + std::to_string(last);
        case KW_TRACE_TYPE:
            return "word " + std::to_string(word) + " (trace type)";
        default:
            return "function code " + std::to_string(entry.functionCode) + " not found: nothing";
    }
}

}  // namespace

void countKeyword(KeywordTally& tally, std::string_view keyword, std::string_view value, int entry) {
    // The full length is part of the key, so two long keywords that share their first 80 bytes but
    // differ in length get separate rows. Bytes are compared exactly: the same keyword in another
    // letter case is another row.
    auto key = std::make_tuple(std::string(keyword.substr(0, KEPT_KEYWORD_BYTES)), keyword.size(), entry);
    const auto found = tally.positions.find(key);
    if (found != tally.positions.end()) {
        ++tally.rows[found->second].count;
        return;
    }
    // Tested after the lookup, so keywords already listed go on being counted when the table is
    // full.
    if (tally.rows.size() == MAX_TALLY_ROWS) {
        ++tally.unlistedStrings;
        return;
    }
    tally.rows.push_back(KeywordTallyRow{std::get<0>(key), keyword.size(), entry, 1, shownValue(value)});
    // The row is added first, as it copies its text out of the key that is moved here. A position
    // stays valid when the vector grows, which a pointer would not.
    tally.positions.emplace(std::move(key), tally.rows.size() - 1);
}

void printKeywordTally(const KeywordTally& tally, const KeywordTable& keywords, core::Console& console,
                       const std::string& keywordFile) {
    // Several copies can be on the search path: the one read is named.
    const std::string source = keywordFile.empty() ? std::string() : " (keyword file " + keywordFile + ")";
    if (tally.rows.empty()) {
        console.message("Descriptor string keywords met%s: none.\n", source.c_str());
        return;
    }
    std::vector<std::string> shown;
    std::size_t width = 7;
    std::size_t valueWidth = 11;
    for (const KeywordTallyRow& row : tally.rows) {
        shown.push_back(shownKeyword(row));
        width = std::max(width, shown.back().size());
        valueWidth = std::max(valueWidth, row.firstValue.size());
    }
    console.message("Descriptor string keywords met%s:\n", source.c_str());
    console.print("%10s  %-*s  %-*s  %s\n", "strings", static_cast<int>(width), "keyword", static_cast<int>(valueWidth),
                  "first value", "header word");
    for (std::size_t i = 0; i < tally.rows.size(); ++i) {
        const KeywordTallyRow& row = tally.rows[i];
        std::string what = "no keyword entry";
        if (row.entry != NO_KEYWORD_ENTRY) {
            const KeywordEntry& entry = keywords.entries[static_cast<std::size_t>(row.entry)];
            what = whatEntryWrites(entry);
            if (!cli::equalsIgnoringCase(entry.keyword, row.keyword)) what += " (entry " + entry.keyword + ")";
        }
        console.print("%10lld  %-*s  %-*s  %s\n", row.count, static_cast<int>(width), shown[i].c_str(),
                      static_cast<int>(valueWidth), row.firstValue.c_str(), what.c_str());
    }
    if (tally.unlistedStrings > 0)
        console.message("%lld more strings carried keywords that are not listed: the table keeps the first %d met.\n",
                        tally.unlistedStrings, static_cast<int>(MAX_TALLY_ROWS));
}

}  // namespace keywords
