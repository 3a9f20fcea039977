#include "tavfile/record_range.h"

#include "cli/number_text.h"

namespace tavfile {

namespace {

// Small enough that parseDigits can multiply by ten before it tests the limit, as the product
// stays near 10^13.
constexpr std::int64_t MAX_RECORD_NUMBER = 1'000'000'000'000;

}  // namespace

std::optional<RecordRange> parseRecordRange(const std::string& text, std::string& error) {
    const auto dash = text.find('-');
    const bool hasDash = dash != std::string::npos;
    const std::string firstText = hasDash ? text.substr(0, dash) : text;
    const std::string lastText = hasDash ? text.substr(dash + 1) : text;
    const auto first = cli::readDigits(firstText, MAX_RECORD_NUMBER);
    const auto last =
        hasDash && lastText.empty() ? std::optional<std::int64_t>(0) : cli::readDigits(lastText, MAX_RECORD_NUMBER);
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
