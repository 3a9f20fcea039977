/*
 * Reads a record range as typed: parseRecordRange splits the text at the first dash and
 * parseDigits turns each side into a number.
 */
#include "tavfile/record_range.h"

namespace tavfile {

namespace {

// Small enough that parseDigits can multiply by ten before it tests the limit, as the product
// stays near 10^13.
constexpr std::int64_t MAX_RECORD_NUMBER = 1'000'000'000'000;

}  // namespace

std::optional<std::int64_t> parseDigits(const std::string& text, std::int64_t limit) {
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > limit) return std::nullopt;
    }
    return value;
}

std::optional<RecordRange> parseRecordRange(const std::string& text, std::string& error) {
    const auto dash = text.find('-');
    const bool hasDash = dash != std::string::npos;
    const std::string firstText = hasDash ? text.substr(0, dash) : text;
    const std::string lastText = hasDash ? text.substr(dash + 1) : text;
    const auto first = parseDigits(firstText, MAX_RECORD_NUMBER);
    // "5" serves as first and last alike, while "5-" gets last 0, the open end.
    const auto last =
        hasDash && lastText.empty() ? std::optional<std::int64_t>(0) : parseDigits(lastText, MAX_RECORD_NUMBER);
    // A typed 0 is refused after the dash, or "5-0" would pass for an open range.
    if (!first || !last || *first < 1 || (hasDash && !lastText.empty() && *last < 1)) {
        error = "bad record range '" + text + "': expected N, N-M or N- with records counted from 1";
        return std::nullopt;
    }
    if (*last != 0 && *last < *first) {
        error = "bad record range '" + text + "': it runs backwards";
        return std::nullopt;
    }
    return RecordRange{*first, *last};
}

}  // namespace tavfile
