#include "keywords/keyword_tally.h"

#include <algorithm>

#include "core/console.h"
#include "keywords/keyword_table.h"
#include "keywords/text_fields.h"

namespace {

// Long or unprintable keywords of a damaged file must not upset the table.
constexpr std::size_t SHOWN_KEYWORD = 40;

std::string shownKeyword(std::string_view keyword) {
    if (keyword.empty()) return "(empty string)";
    std::string shown;
    for (const char c : keyword.substr(0, SHOWN_KEYWORD))
        shown.push_back(c >= 0x20 && c < 0x7f ? c : '?');
    if (keyword.size() > SHOWN_KEYWORD) shown += "...";
    return shown;
}

std::string whatEntryWrites(const KeywordEntry& entry) {
    const int word = entry.headerWord;
    const int last = word + (entry.functionCode == KW_TRIPLE ? 2 : 0);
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

void countKeyword(KeywordTally& tally, std::string_view keyword, int entry) {
    auto key = std::make_pair(std::string(keyword), entry);
    const auto found = tally.positions.find(key);
    if (found != tally.positions.end()) {
        ++tally.rows[found->second].count;
        return;
    }
    tally.positions.emplace(key, tally.rows.size());
    tally.rows.push_back(KeywordTallyRow{std::move(key.first), entry, 1});
}

void printKeywordTally(const KeywordTally& tally, const KeywordTable& keywords, Console& console) {
    if (tally.rows.empty()) {
        console.message("Descriptor string keywords met: none.\n");
        return;
    }
    std::vector<std::string> shown;
    std::size_t width = 7;
    for (const KeywordTallyRow& row : tally.rows) {
        shown.push_back(shownKeyword(row.keyword));
        width = std::max(width, shown.back().size());
    }
    console.message("Descriptor string keywords met:\n");
    console.print("%10s  %-*s  %s\n", "strings", static_cast<int>(width), "keyword", "header word");
    for (std::size_t i = 0; i < tally.rows.size(); ++i) {
        const KeywordTallyRow& row = tally.rows[i];
        std::string what = "no keyword entry";
        if (row.entry != NO_KEYWORD_ENTRY) {
            const KeywordEntry& entry = keywords.entries[static_cast<std::size_t>(row.entry)];
            what = whatEntryWrites(entry);
            if (!equalsIgnoringCase(entry.keyword, row.keyword)) what += " (entry " + entry.keyword + ")";
        }
        console.print("%10lld  %-*s  %s\n", row.count, static_cast<int>(width), shown[i].c_str(), what.c_str());
    }
}
