#include "keywords/number_readers.h"

#include <charconv>
#include <cmath>
#include <string>

std::int16_t readInteger16(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    std::uint32_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = value * 10u + static_cast<std::uint32_t>(text[at] - '0');
    if (negative) value = 0u - value;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Too large gives infinity, too small zero, as the C library's conversion does.
double outOfRangeValue(const std::string& number) {
    const std::size_t mark = number.find('e');
    long exponent = 0;
    if (mark != std::string::npos) {
        std::size_t at = mark + 1;
        const bool negative = number[at] == '-';
        if (number[at] == '-' || number[at] == '+') ++at;
        for (; at < number.size() && exponent < 100000; ++at) exponent = exponent * 10 + (number[at] - '0');
        if (negative) exponent = -exponent;
    }
    const std::string mantissa = number.substr(0, mark);
    const std::size_t point = mantissa.find('.');
    const std::string whole = mantissa.substr(0, point);
    const std::size_t firstNonZero = whole.find_first_not_of('0');
    long magnitude = 0;
    if (firstNonZero != std::string::npos) {
        magnitude = static_cast<long>(whole.size() - firstNonZero);
    } else if (point != std::string::npos) {
        const std::size_t fractionNonZero = mantissa.find_first_not_of('0', point + 1);
        if (fractionNonZero == std::string::npos) return 0.0;
        magnitude = -static_cast<long>(fractionNonZero - point - 1);
    }
    return magnitude + exponent > 0 ? HUGE_VAL : 0.0;
}

}  // namespace

double readReal(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && isSpace(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';

    // The longest prefix that fits the grammar, in a form from_chars takes.
    std::string number;
    std::size_t digits = 0;
    for (; at < text.size() && isDigit(text[at]); ++at, ++digits) number.push_back(text[at]);
    if (at < text.size() && text[at] == '.') {
        number.push_back('.');
        for (++at; at < text.size() && isDigit(text[at]); ++at, ++digits) number.push_back(text[at]);
    }
    if (digits == 0) return 0.0;
    if (at < text.size() && (text[at] == 'E' || text[at] == 'e' || text[at] == 'D' || text[at] == 'd')) {
        std::size_t exponentAt = at + 1;
        std::string exponent = "e";
        if (exponentAt < text.size() && (text[exponentAt] == '-' || text[exponentAt] == '+'))
            exponent.push_back(text[exponentAt++]);
        if (exponentAt < text.size() && isDigit(text[exponentAt])) {
            for (; exponentAt < text.size() && isDigit(text[exponentAt]); ++exponentAt) exponent.push_back(text[exponentAt]);
            number += exponent;
        }
    }

    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) value = outOfRangeValue(number);
    return negative ? -value : value;
}
