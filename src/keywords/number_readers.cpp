#include "keywords/number_readers.h"

#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdint>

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

// Significant digits kept: more than the 767 that can decide a double's
// rounding. Past them one sticky digit stands for whether any other was
// non-zero, which rounds the same way.
constexpr std::size_t KEPT_DIGITS = 800;
constexpr long long EXPONENT_LIMIT = 100000;  // far past the range of a double

// 10^0 to 10^22, every one exactly a double.
constexpr double EXACT_POWERS_OF_TEN[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The short way needs each double operation rounded once, in double
// precision; a host with wider intermediates takes the long way.
constexpr bool DOUBLE_OPERATIONS_EXACT = FLT_EVAL_METHOD == 0;

}  // namespace

// The number is rewritten as its significant digits and a decimal exponent
// in a fixed buffer, so no text of any length allocates.
double readReal(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && isSpace(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';

    char number[KEPT_DIGITS + 32];
    std::size_t kept = 0;
    std::size_t digits = 0;
    long long exponent = 0;  // of the last kept digit
    bool sticky = false;
    const auto take = [&](char digit, bool fraction) {
        ++digits;
        if (kept == 0 && digit == '0') {
            if (fraction) --exponent;
        } else if (kept < KEPT_DIGITS) {
            number[kept++] = digit;
            if (fraction) --exponent;
        } else {
            sticky = sticky || digit != '0';
            if (!fraction) ++exponent;
        }
    };
    for (; at < text.size() && isDigit(text[at]); ++at) take(text[at], false);
    if (at < text.size() && text[at] == '.')
        for (++at; at < text.size() && isDigit(text[at]); ++at) take(text[at], true);
    if (digits == 0) return 0.0;
    if (at < text.size() && (text[at] == 'E' || text[at] == 'e' || text[at] == 'D' || text[at] == 'd')) {
        std::size_t exponentAt = at + 1;
        bool exponentNegative = false;
        if (exponentAt < text.size() && (text[exponentAt] == '-' || text[exponentAt] == '+'))
            exponentNegative = text[exponentAt++] == '-';
        long long written = 0;
        for (; exponentAt < text.size() && isDigit(text[exponentAt]); ++exponentAt)
            if (written < EXPONENT_LIMIT) written = written * 10 + (text[exponentAt] - '0');
        exponent += exponentNegative ? -written : written;
    }
    if (kept == 0) return negative ? -0.0 : 0.0;
    if (sticky) {
        number[kept++] = '1';
        --exponent;
    }

    // Few digits and a small exponent: both operands are exact doubles, so
    // one correctly rounded operation gives what the full conversion gives.
    if (DOUBLE_OPERATIONS_EXACT && kept <= 15 && exponent >= -22 && exponent <= 22) {
        std::uint64_t whole = 0;
        for (std::size_t k = 0; k < kept; ++k) whole = whole * 10 + static_cast<std::uint64_t>(number[k] - '0');
        const auto digitsValue = static_cast<double>(whole);
        const double scale = EXACT_POWERS_OF_TEN[exponent < 0 ? -exponent : exponent];
        const double value = exponent < 0 ? digitsValue / scale : digitsValue * scale;
        return negative ? -value : value;
    }

    // Too large gives infinity, too small zero, as the C library's conversion does.
    const long long magnitude = static_cast<long long>(kept) + exponent;  // value below 10^magnitude
    double value = 0.0;
    if (magnitude > 400) {
        value = HUGE_VAL;
    } else if (magnitude >= -400) {
        number[kept] = 'e';
        const auto [end, error] = std::to_chars(number + kept + 1, number + sizeof number, exponent);
        (void)error;
        const auto [stop, outcome] = std::from_chars(number, end, value);
        (void)stop;
        if (outcome == std::errc::result_out_of_range) value = magnitude > 0 ? HUGE_VAL : 0.0;
    }
    return negative ? -value : value;
}
