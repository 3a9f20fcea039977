#include "tavpick/pick_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace tavpick {

std::string numberText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0) return "0";
    // A double's fixed form is at most 309 digits before the point and 767 after.
    char text[1100];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    if (error != std::errc()) return "0";
    return std::string(text, end);
}

namespace {

// value to a whole number of 1/scale, when that is exact in a double.
std::string roundedText(double value, double scale) {
    const double scaled = value * scale;
    if (!std::isfinite(scaled) || std::abs(scaled) >= 9007199254740992.0) return numberText(value);
    return numberText(std::round(scaled) / scale);
}

}  // namespace

std::string lengthText(double metresOrFeet) { return roundedText(metresOrFeet, 1e6); }

std::string timeText(double seconds) { return roundedText(seconds, 1e9); }

std::string decimalText(double value, int decimals) {
    if (!std::isfinite(value)) return numberText(value);
    char text[400];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (error != std::errc()) return "?";
    std::string written(text, end);
    // A negative value that rounds to zero is written without its sign.
    if (written.front() == '-' && written.find_first_not_of("-0.") == std::string::npos) written.erase(0, 1);
    return written;
}

std::string millisecondsText(double seconds) { return decimalText(seconds * 1000, 3); }

std::vector<TextLine> splitLines(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<TextLine> lines;
    std::size_t number = 1;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back({line, number++});
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string_view withoutComment(std::string_view line) { return trimmed(line.substr(0, line.find('#'))); }

bool isBlank(std::string_view line) { return trimmed(line).empty(); }

std::vector<std::string_view> wordsOf(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (true) {
        const std::size_t first = text.find_first_not_of(" \t\r", at);
        if (first == std::string_view::npos) break;
        std::size_t last = text.find_first_of(" \t\r", first);
        if (last == std::string_view::npos) last = text.size();
        words.push_back(text.substr(first, last - first));
        at = last;
    }
    return words;
}

std::optional<double> readFinite(std::string_view word) {
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    if (word.empty()) return std::nullopt;
    // from_chars reads "inf", "nan" and hexadecimal digits only as such words;
    // what is left must be a decimal number.
    for (const char c : word)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string stationKey(std::string_view station) {
    const std::string_view text = trimmed(station);
    if (const std::optional<double> value = readFinite(text)) return numberText(*value);
    return std::string(text);
}

std::string counted(std::size_t count, const std::string& word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

std::string lineError(const std::string& path, std::size_t line, const std::string& what) {
    return path + ": line " + std::to_string(line) + ": " + what;
}

}  // namespace tavpick
