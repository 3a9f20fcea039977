#include "cli/number_text.h"

#include <charconv>
#include <cfloat>
#include <cmath>
#include <string>

namespace cli {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view digitsFrom(std::string_view text, std::size_t& at) {
    const std::size_t start = at;
    while (at < text.size() && isDigit(text[at])) ++at;
    return text.substr(start, at - start);
}

// Significant digits kept: more than the 767 that can decide a double's
// rounding. Past them one sticky digit stands for whether any other was
// non-zero, which rounds the same way.
constexpr std::size_t KEPT_DIGITS = 800;

// 10^0 to 10^22, every one exactly a double.
constexpr double EXACT_POWERS_OF_TEN[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The short way needs each double operation rounded once, in double
// precision; a host with wider intermediates takes the long way.
constexpr bool DOUBLE_OPERATIONS_EXACT = FLT_EVAL_METHOD == 0;

// The significant digits of a number and the decimal exponent of the last,
// in a fixed buffer, so that no text of any length allocates.
struct SignificantDigits {
    char digits[KEPT_DIGITS + 32];
    std::size_t kept = 0;
    long long exponent = 0;  // of the last kept digit
    bool sticky = false;

    void take(char digit, bool fraction) {
        if (kept == 0 && digit == '0') {
            if (fraction) --exponent;
        } else if (kept < KEPT_DIGITS) {
            digits[kept++] = digit;
            if (fraction) --exponent;
        } else {
            sticky = sticky || digit != '0';
            if (!fraction) ++exponent;
        }
    }
};

double magnitudeOf(SignificantDigits& number) {
    // Few digits and a small exponent: both operands are exact doubles, so
    // one correctly rounded operation gives what the full conversion gives.
    const std::size_t kept = number.kept;
    const long long exponent = number.exponent;
    if (DOUBLE_OPERATIONS_EXACT && kept <= 15 && exponent >= -22 && exponent <= 22) {
        std::uint64_t whole = 0;
        for (std::size_t k = 0; k < kept; ++k) whole = whole * 10 + static_cast<std::uint64_t>(number.digits[k] - '0');
        const auto digitsValue = static_cast<double>(whole);
        const double scale = EXACT_POWERS_OF_TEN[exponent < 0 ? -exponent : exponent];
        return exponent < 0 ? digitsValue / scale : digitsValue * scale;
    }
    // Too large gives infinity, too small zero, as the C library's conversion does.
    const long long magnitude = static_cast<long long>(kept) + exponent;  // value below 10^magnitude
    if (magnitude > 400) return HUGE_VAL;
    if (magnitude < -400) return 0.0;
    double value = 0.0;
    number.digits[kept] = 'e';
    const auto [end, error] = std::to_chars(number.digits + kept + 1, number.digits + sizeof number.digits, exponent);
    (void)error;
    const auto [stop, outcome] = std::from_chars(number.digits, end, value);
    (void)stop;
    if (outcome == std::errc::result_out_of_range) value = magnitude > 0 ? HUGE_VAL : 0.0;
    return value;
}

}  // namespace

WrittenNumber scanWrittenNumber(std::string_view text, std::size_t at, std::string_view exponentLetters) {
    WrittenNumber number;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) number.negative = text[at++] == '-';
    number.whole = digitsFrom(text, at);
    if (at < text.size() && text[at] == '.') {
        ++at;
        number.fraction = digitsFrom(text, at);
    }
    if (number.anyDigit() && at < text.size() && exponentLetters.find(text[at]) != std::string_view::npos) {
        number.exponentLetter = true;
        ++at;
        bool negative = false;
        if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
        long long written = 0;
        for (; at < text.size() && isDigit(text[at]); ++at) {
            number.exponentDigits = true;
            if (written < EXPONENT_LIMIT) written = written * 10 + (text[at] - '0');
        }
        number.exponent = negative ? -written : written;
    }
    number.end = at;
    return number;
}

std::int16_t readInteger16(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    std::uint32_t value = 0;
    for (const char digit : digitsFrom(text, at)) value = value * 10u + static_cast<std::uint32_t>(digit - '0');
    if (negative) value = 0u - value;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

double readReal(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && isSpace(text[at])) ++at;
    const WrittenNumber written = scanWrittenNumber(text, at, "EeDd");
    if (!written.anyDigit()) return 0.0;
    SignificantDigits number;
    for (const char digit : written.whole) number.take(digit, false);
    for (const char digit : written.fraction) number.take(digit, true);
    number.exponent += written.exponent;
    if (number.kept == 0) return written.negative ? -0.0 : 0.0;
    if (number.sticky) {
        number.digits[number.kept++] = '1';
        --number.exponent;
    }
    const double value = magnitudeOf(number);
    return written.negative ? -value : value;
}

WholeNumberFault readWholeNumber(std::string_view text, std::int64_t low, std::int64_t high, std::int64_t& value) {
    const WrittenNumber written = scanWrittenNumber(text, 0, "");
    if (written.whole.empty() || written.end != text.size() || !written.fraction.empty() ||
        text.find('.') != std::string_view::npos)
        return WholeNumberFault::NOT_A_NUMBER;
    // The magnitude is held just past the widest range there is.
    constexpr unsigned long long CAP = 9223372036854775808ULL;  // 2^63
    unsigned long long magnitude = 0;
    for (const char digit : written.whole) {
        magnitude = magnitude * 10 + static_cast<unsigned long long>(digit - '0');
        if (magnitude > CAP) return WholeNumberFault::OUT_OF_RANGE;
    }
    if (!written.negative && magnitude == CAP) return WholeNumberFault::OUT_OF_RANGE;
    const auto signedValue =
        written.negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    if (signedValue < low || signedValue > high) return WholeNumberFault::OUT_OF_RANGE;
    value = signedValue;
    return WholeNumberFault::NONE;
}

std::optional<std::int64_t> readDigits(std::string_view text, std::int64_t limit) {
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > limit) return std::nullopt;
    }
    return value;
}

std::optional<double> readPlainReal(std::string_view text) {
    const WrittenNumber written = scanWrittenNumber(text, 0, "");
    if (!written.anyDigit() || written.end != text.size()) return std::nullopt;
    const std::size_t from = !text.empty() && text[0] == '+' ? 1 : 0;
    double value = 0;
    std::from_chars(text.data() + from, text.data() + text.size(), value);
    return value;
}

bool readLeadingReal(std::string_view text, std::size_t& at, double& value) {
    while (at < text.size() && isBlank(text[at])) ++at;
    if (at < text.size() && text[at] == '+') ++at;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (error != std::errc{}) return false;
    at = static_cast<std::size_t>(end - text.data());
    return true;
}

}  // namespace cli
