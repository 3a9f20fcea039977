#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace keywords {

enum KeywordFunction : std::int16_t {
    KW_IGNORE = 0,
    KW_SCALED = 1,
    KW_SORT = 2,
    KW_TRIPLE = 3,
    KW_TRACE_TYPE = 4,
};

constexpr int MAX_KEYWORD_ENTRIES = 100;
constexpr int MAX_FACTORS = 10;
// One below KEPT_KEYWORD_BYTES, so a keyword cut to 80 bytes cannot equal an entry's.
constexpr std::size_t MAX_KEYWORD_LENGTH = 79;
constexpr std::size_t MAX_KEYWORD_LINE = 99;  // line end included

struct KeywordEntry {
    std::string keyword;
    std::int16_t functionCode = 0;
    std::int16_t headerWord = 0;
    std::array<double, MAX_FACTORS> factors{};
};

struct KeywordTable {
    std::int16_t count = 0;
    std::array<KeywordEntry, MAX_KEYWORD_ENTRIES> entries{};
};

}  // namespace keywords
