#pragma once
// --map: more keywords into trace header fields, KEYWORD BYTES [FACTOR] a
// line; the first value of the string times FACTOR, rounded.
#include <optional>
#include <string>
#include <vector>

#include "seg2sgy/decimal.h"
#include "segy/segy_fields.h"

namespace seg2sgy {

struct KeywordEntry {
    int line = 0;
    std::string keyword;
    segy::SegyField field;
    Decimal factor = fromInteger(1);
};

struct KeywordMap {
    std::vector<KeywordEntry> entries;
    const KeywordEntry* find(std::string_view keyword) const;
};

struct KeywordMapError {
    int line = 0;
    std::string text;
};

// '#' starts a comment. nullopt with error set at the first bad line: an
// unknown field, a range that is not a field's, bytes the program fills
// itself (1-8, 115-118; in revision 2 also 233-240), a keyword given twice,
// with su a field in SU's own bytes 181-240 (su writes no revision 2).
std::optional<KeywordMap> parseKeywordMap(const std::string& text, int revision, bool su, KeywordMapError& error);

}  // namespace seg2sgy
