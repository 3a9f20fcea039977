#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

namespace core {
struct Console;
struct DescriptorString;
}  // namespace core

namespace output {
struct TraceHeader;
}  // namespace output

namespace keywords {

struct KeywordTable;
struct KeywordTally;

// A token's value times the factor, formed with a 64-bit significand and
// truncated toward zero, as the 16-bit word receives it. Empty when the
// product is infinite, not a number, or beyond a signed 64-bit integer.
std::optional<std::int16_t> scaledValue(double value, double factor);

// The no-match line shows this much of a longer string, then "..." and its length.
constexpr std::size_t NO_MATCH_SHOWN_BYTES = 200;
// No-match lines printed for one input file; the rest are counted (Console).
constexpr long long MAX_NO_MATCH_LINES = 1000;

// Matches the descriptor string against the keyword table (first entry whose
// keyword begins it, ignoring case) and writes the header words it names.
// A tally, when given, counts the string's keyword and the entry taking it.
void interpretDescriptorString(const core::DescriptorString& descriptor, const KeywordTable& keywords,
                               output::TraceHeader& header, core::Console& console, KeywordTally* tally = nullptr);

}  // namespace keywords
