#pragma once
// Numbers as the strings write them: decimal digits, kept exact, so that a
// scalar can be chosen that holds a value without a binary rounding, and
// rounding goes half away from zero on the digits written.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace seg2sgy {

// digits x 10^exponent, with its sign; no leading or trailing zeros in
// digits (zero: digits empty, exponent 0, not negative).
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;

    bool isZero() const { return digits.empty(); }
    bool operator==(const Decimal&) const = default;
};

// The whole text as a number: an optional sign, digits with an optional
// point ("0." and ".5" included), an optional exponent ("-1.5e1").
std::optional<Decimal> parseDecimal(std::string_view text);

// The blank-, tab-, comma- or semicolon-separated values of a string.
std::string_view valueAt(std::string_view text, int index);
// One line of a table text (station rows, map entries) that holds values.
struct ValueRow {
    int line = 0;  // from 1
    std::vector<std::string> values;
};
// The lines of a table text that hold values, their `#` comments dropped.
std::vector<ValueRow> valueRows(const std::string& text);
// The index-th value (from 0) as a number; nullopt when it is absent or not one.
std::optional<Decimal> numberAt(std::string_view text, int index);

Decimal fromInteger(std::int64_t value);
// The nearest 17-digit decimal of a double (for values no decimal text gave).
Decimal fromDouble(double value);
double toDouble(const Decimal& value);
Decimal negated(Decimal value);
// value x 10^powers.
Decimal shifted(Decimal value, int powers);
Decimal multiplied(const Decimal& a, const Decimal& b);
Decimal added(const Decimal& a, const Decimal& b);
// value x 10^powers is a whole number.
bool wholeAt(const Decimal& value, int powers);
// value x 10^powers rounded to the nearest, halves away from zero; nullopt
// past +-limit.
std::optional<std::int64_t> roundedAt(const Decimal& value, int powers, std::int64_t limit);
inline std::optional<std::int64_t> rounded(const Decimal& value, std::int64_t limit) { return roundedAt(value, 0, limit); }
// value rounded to at most significant digits, halves away from zero.
Decimal roundedToDigits(const Decimal& value, int significant);
// Plain text: "-1.5", "62.5", "0.0005", "1200".
std::string decimalText(const Decimal& value);
// a < b, a == b by value.
int compareDecimals(const Decimal& a, const Decimal& b);

}  // namespace seg2sgy
