#include "seg2sgy/keyword_map.h"

#include "seg2sgy/field_rules.h"

namespace seg2sgy {

const KeywordEntry* KeywordMap::find(std::string_view keyword) const {
    for (const KeywordEntry& entry : entries)
        if (sameWord(entry.keyword, keyword)) return &entry;
    return nullptr;
}

namespace {

// A byte position from 1 to 240, the length of a trace header. The digit check turns away signs
// and decimal points, which parseDecimal alone would let through.
std::optional<int> byteNumber(std::string_view text) {
    const auto number = parseDecimal(text);
    if (!number || number->negative || !wholeAt(*number, 0) || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const auto value = rounded(*number, 240);
    if (!value || *value < 1) return std::nullopt;
    return static_cast<int>(*value);
}

// The bytes an entry names: FIRST-LAST, or FIRST alone for the field that
// starts there (the byte alone where none does).
struct ByteRange {
    int first = 0, last = 0;
    segy::SegyField asField() const { return segy::SegyField{first, last - first + 1}; }
    std::string text() const {
        return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
    }
};

std::optional<ByteRange> byteRange(std::string_view bytes) {
    const std::size_t dash = bytes.find('-');
    const auto first = byteNumber(bytes.substr(0, dash));
    if (!first) return std::nullopt;
    if (dash == std::string_view::npos) {
        const std::optional<segy::SegyField> field = segy::segyFieldAt(*first);
        return ByteRange{*first, field ? field->last() : *first};
    }
    const auto last = byteNumber(bytes.substr(dash + 1));
    if (!last || *last < *first) return std::nullopt;
    return ByteRange{*first, *last};
}

}  // namespace

std::optional<KeywordMap> parseKeywordMap(const std::string& text, int revision, bool su, KeywordMapError& error) {
    KeywordMap map;
    for (const ValueRow& valueRow : valueRows(text)) {
        const int lineNumber = valueRow.line;
        const std::vector<std::string>& words = valueRow.values;
        const auto fail = [&](const std::string& why) {
            error = {lineNumber, why};
            return std::nullopt;
        };
        if (words.size() < 2 || words.size() > 3) return fail("an entry is KEYWORD BYTES [FACTOR]");
        KeywordEntry entry;
        entry.line = lineNumber;
        entry.keyword = std::string(words[0]);
        const std::string_view bytes = words[1];
        const std::optional<ByteRange> range = byteRange(bytes);
        if (range && revision == 2 && !su && segy::isRev2OwnField(range->asField())) {
            return fail("bytes " + range->text() + " hold revision 2's header name (bytes 233-240) with --rev 2");
        }
        const std::optional<segy::SegyField> field = range ? segy::segyFieldAt(range->first) : std::nullopt;
        if (!field || field->last() != range->last) {
            return fail("bytes " + std::string(bytes) + " are not a field of the trace header (a field is e.g. 189 or 189-192)");
        }
        if (segy::isOwnField(*field)) {
            return fail("bytes " + std::to_string(field->start) + "-" + std::to_string(field->last()) +
                        " are the program's own (sequence numbers, sample count and interval)");
        }
        if (su && segy::isSuOwnField(*field)) {
            return fail("bytes " + std::to_string(field->start) + "-" + std::to_string(field->last()) +
                        " hold Seismic Unix's own fields with --su");
        }
        if (!su && segy::isMidpointField(*field)) {
            return fail("bytes " + std::to_string(field->start) + "-" + std::to_string(field->last()) +
                        " hold the midpoint of source and receiver (ensemble X and Y)");
        }
        entry.field = *field;
        if (words.size() == 3) {
            const auto factor = parseDecimal(words[2]);
            if (!factor) return fail("the factor '" + std::string(words[2]) + "' is not a number");
            entry.factor = *factor;
        }
        if (map.find(entry.keyword) != nullptr) return fail("keyword " + entry.keyword + " is mapped twice");
        map.entries.push_back(entry);
    }
    return map;
}

}  // namespace seg2sgy
