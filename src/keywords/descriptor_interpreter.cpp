#include "keywords/descriptor_interpreter.h"

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "cli/letter_case.h"
#include "cli/number_text.h"
#include "core/console.h"
#include "core/descriptor_string.h"
#include "keywords/keyword_table.h"
#include "keywords/keyword_tally.h"
#include "keywords/text_fields.h"
#include "output/trace_header.h"

namespace keywords {

// With only 53 bits, a product just under a whole number could round up to it and truncate to a
// different word; scaledValue has an example.
static_assert(std::numeric_limits<long double>::digits == 64,
              "scaled header values need a long double with a 64-bit significand (x87 extended precision)");

namespace {

// Tokens 2, 3 and 4 of the string, cut at blanks only.
struct ValueTokens {
    std::array<std::string_view, 3> values;
    int count = 0;
};

// Each nextField call takes a piece off the front of the local view. A short string gives a lower
// count, which callers must test before using values.
ValueTokens valueTokens(std::string_view text) {
    ValueTokens tokens;
    nextField(text);  // the keyword and whatever follows it up to a blank
    while (tokens.count < 3) {
        const auto token = nextField(text);
        if (!token) break;
        tokens.values[static_cast<std::size_t>(tokens.count++)] = *token;
    }
    return tokens;
}

void writeWord(output::TraceHeader& header, int word, std::int16_t value) {
    if (word >= 1 && word <= 120) output::setWord(header, word, value);
}

void writeScaled(output::TraceHeader& header, int word, std::string_view token, double factor) {
    if (const auto value = scaledValue(cli::readReal(token), factor)) writeWord(header, word, *value);
}

struct SortClass {
    const char* first;
    const char* second;
    const char* message;
    std::int16_t sortValue;
    std::int16_t word3;  // 0: word 3 unchanged
};

constexpr SortClass SORT_CLASSES[] = {
    {"CDP", "GATHER", "WARNING MAY BE UNPROCESSABLE-CDP GATHER\n", 1, 0},
    {"CDP", "STACK", "WARNING MAY BE UNPROCESSABLE-CDP STACK\n", 2, 0},
    {"COMMON", "OFFSET", "WARNING MAY BE UNPROCESSABLE-COMMON OFFSET\n", 3, 19},
    {"COMMON", "RECEIVER", "WARNING MAY BE UNPROCESSABLE-COMMON RECEIVER\n", 3, 86},
    {"COMMON", "SOURCE", "WARNING MAY BE UNPROCESSABLE-COMMON SOURCE\n", 3, 87},
};

void applySort(const ValueTokens& tokens, int word, output::TraceHeader& header, core::Console& console) {
    if (tokens.count < 1) return;
    if (cli::equalsIgnoringCase(tokens.values[0], "AS")) {
        console.print("RAW DATA\n");
        writeWord(header, word, 0);
        return;
    }
    if (tokens.count < 2) return;
    for (const SortClass& sort : SORT_CLASSES) {
        if (cli::equalsIgnoringCase(tokens.values[0], sort.first) && cli::equalsIgnoringCase(tokens.values[1], sort.second)) {
            console.print("%s", sort.message);
            writeWord(header, word, sort.sortValue);
            if (sort.word3 != 0) writeWord(header, 3, sort.word3);
            return;
        }
    }
}

struct TraceTypeName {
    const char* name;
    std::int16_t code;
};

constexpr TraceTypeName TRACE_TYPES[] = {
    {"SEISMIC", 1}, {"DEAD", 9}, {"TEST", 3}, {"UPHOLE", 3}, {"RADAR", 3},
};

void applyTraceType(const ValueTokens& tokens, int word, output::TraceHeader& header) {
    std::int16_t code = 1;
    if (tokens.count >= 1)
        for (const TraceTypeName& type : TRACE_TYPES)
            if (cli::equalsIgnoringCase(tokens.values[0], type.name)) code = type.code;
    writeWord(header, word, code);
}

}  // namespace

// The double nearest 0.7 times 10 stays just below 7 in this precision and gives 6, where a double
// product would round to 7.
std::optional<std::int16_t> scaledValue(double value, double factor) {
    const long double product = static_cast<long double>(value) * static_cast<long double>(factor);
    // Written as a negated range test so that a NaN, which fails both comparisons, is refused too;
    // the cast below would be undefined for it.
    if (!(product >= -0x1p63L && product < 0x1p63L)) return std::nullopt;
    const auto truncated = static_cast<std::int64_t>(product);
    // Keeps the low 16 bits: 40000 becomes -25536 and 70000 becomes 4464.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(truncated)));
}

void interpretDescriptorString(const core::DescriptorString& descriptor, const KeywordTable& keywords,
                               output::TraceHeader& header, core::Console& console, KeywordTally* tally) {
    const std::string_view text = descriptor.text();
    const KeywordEntry* match = nullptr;
    int matchPosition = NO_KEYWORD_ENTRY;
    for (int i = 0; i < keywords.count && match == nullptr; ++i) {
        const KeywordEntry& entry = keywords.entries[static_cast<std::size_t>(i)];
        if (cli::beginsWithIgnoringCase(text, entry.keyword)) {
            match = &entry;
            matchPosition = i;
        }
    }
    if (tally != nullptr) {
        std::string_view rest = text;
        const std::string_view keyword = nextField(rest).value_or(std::string_view());
        countKeyword(*tally, keyword, rest, matchPosition);
    }
    if (match == nullptr) {
        if (++console.unmatchedStrings > MAX_NO_MATCH_LINES) return;
        // The text ends at its first zero byte or at the string's end.
        if (text.size() <= NO_MATCH_SHOWN_BYTES)
            console.print("No match found for %.*s\n", static_cast<int>(text.size()), text.data());
        else
            console.print("No match found for %.*s... (%zu bytes)\n", static_cast<int>(NO_MATCH_SHOWN_BYTES),
                          text.data(), text.size());
        return;
    }
    const int word = match->headerWord;
    const double factor = match->factors[0];
    switch (match->functionCode) {
        case KW_IGNORE:
            return;
        case KW_SCALED: {
            const ValueTokens tokens = valueTokens(text);
            if (tokens.count >= 1) writeScaled(header, word, tokens.values[0], factor);
            return;
        }
        case KW_SORT:
            applySort(valueTokens(text), word, header, console);
            return;
        case KW_TRIPLE: {
            const ValueTokens tokens = valueTokens(text);
            for (int k = 0; k < tokens.count; ++k)
                writeScaled(header, word + k, tokens.values[static_cast<std::size_t>(k)], factor);
            return;
        }
        case KW_TRACE_TYPE:
            applyTraceType(valueTokens(text), word, header);
            return;
        default:
            console.print("Function not found.\n");
            return;
    }
}

}  // namespace keywords
