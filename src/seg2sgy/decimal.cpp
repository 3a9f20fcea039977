#include "seg2sgy/decimal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cli/number_text.h"

namespace seg2sgy {

namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '\r' || c == '\n'; }

// Trailing zeros move into the exponent, leading ones just go: "01500" with exponent -2 becomes
// digits "15" with exponent 0.
Decimal normalised(bool negative, std::string digits, long exponent) {
    std::size_t lead = 0;
    while (lead < digits.size() && digits[lead] == '0') ++lead;
    digits.erase(0, lead);
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    Decimal value;
    // Sign and exponent are dropped for zero, so "-0.00" compares equal to "0".
    if (digits.empty()) return value;
    value.negative = negative;
    value.digits = std::move(digits);
    value.exponent = static_cast<int>(exponent);
    return value;
}

}  // namespace

std::optional<Decimal> parseDecimal(std::string_view text) {
    const cli::WrittenNumber written = cli::scanWrittenNumber(text, 0, "eE");
    if (!written.anyDigit() || (written.exponentLetter && !written.exponentDigits)) return std::nullopt;
    if (written.end != text.size()) return std::nullopt;
    std::string digits = std::string(written.whole) + std::string(written.fraction);
    const long exponent = static_cast<long>(written.exponent) - static_cast<long>(written.fraction.size());
    if (digits.size() > 400 || exponent > 100000 || exponent < -100000) return std::nullopt;
    return normalised(written.negative, std::move(digits), exponent);
}

// A run of separators counts as one, so in "1,,2" index 1 is "2". The result is a view into text,
// which must outlive it; past the last value it is empty.
std::string_view valueAt(std::string_view text, int index) {
    std::size_t at = 0;
    for (int i = 0;; ++i) {
        while (at < text.size() && isSeparator(text[at])) ++at;
        if (at == text.size()) return {};
        const std::size_t start = at;
        while (at < text.size() && !isSeparator(text[at])) ++at;
        if (i == index) return text.substr(start, at - start);
    }
}

std::optional<Decimal> numberAt(std::string_view text, int index) {
    const std::string_view value = valueAt(text, index);
    if (value.empty()) return std::nullopt;
    return parseDecimal(value);
}

Decimal fromInteger(std::int64_t value) {
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also covers the lowest int64, whose magnitude has no signed
    // counterpart.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    return normalised(negative, std::to_string(magnitude), 0);
}

Decimal fromDouble(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    // Infinities and NaN print as words, which parseDecimal() refuses, so they turn into zero.
    if (auto parsed = parseDecimal(text)) return *parsed;
    return Decimal{};
}

double toDouble(const Decimal& value) {
    if (value.isZero()) return 0.0;
    const std::string text = (value.negative ? "-" : "") + value.digits + "e" + std::to_string(value.exponent);
    return std::strtod(text.c_str(), nullptr);
}

Decimal negated(Decimal value) {
    if (!value.isZero()) value.negative = !value.negative;
    return value;
}

Decimal shifted(Decimal value, int powers) {
    if (!value.isZero()) value.exponent += powers;
    return value;
}

// Long multiplication with carries left to the end. For 12 x 34 the sums are 0, 3, 10, 8; carrying
// from the right gives 0408, and normalised() drops the leading zero. The i + j + 1 offset keeps
// cell 0 free for the last carry.
Decimal multiplied(const Decimal& a, const Decimal& b) {
    if (a.isZero() || b.isZero()) return Decimal{};
    std::string product(a.digits.size() + b.digits.size(), '\0');
    std::vector<int> sums(product.size(), 0);
    for (std::size_t i = 0; i < a.digits.size(); ++i)
        for (std::size_t j = 0; j < b.digits.size(); ++j)
            sums[i + j + 1] += (a.digits[i] - '0') * (b.digits[j] - '0');
    for (std::size_t k = sums.size(); k-- > 1;) {
        sums[k - 1] += sums[k] / 10;
        sums[k] %= 10;
    }
    for (std::size_t k = 0; k < sums.size(); ++k) product[k] = static_cast<char>('0' + sums[k]);
    return normalised(a.negative != b.negative, product, static_cast<long>(a.exponent) + b.exponent);
}

Decimal added(const Decimal& a, const Decimal& b) {
    if (a.isZero()) return b;
    if (b.isZero()) return a;
    const long low = std::min(a.exponent, b.exponent);
    // Digits a thousand places apart: the sum is the larger one to any reach.
    if (std::max(a.exponent, b.exponent) - low > 1000) return fromDouble(toDouble(a) + toDouble(b));
    std::string x = a.digits + std::string(static_cast<std::size_t>(a.exponent - low), '0');
    std::string y = b.digits + std::string(static_cast<std::size_t>(b.exponent - low), '0');
    const std::size_t width = std::max(x.size(), y.size()) + 1;
    x.insert(0, width - x.size(), '0');
    y.insert(0, width - y.size(), '0');
    bool negative = a.negative;
    if (a.negative != b.negative && x < y) {
        std::swap(x, y);
        negative = b.negative;
    }
    const int sign = a.negative == b.negative ? 1 : -1;
    std::string sum(width, '0');
    int carry = 0;
    for (std::size_t k = width; k-- > 0;) {
        int digit = (x[k] - '0') + sign * (y[k] - '0') + carry;
        carry = digit < 0 ? -1 : digit / 10;
        digit = digit < 0 ? digit + 10 : digit % 10;
        sum[k] = static_cast<char>('0' + digit);
    }
    return normalised(negative, sum, low);
}

// Works because the last stored digit is never zero: 1.25 is 125 x 10^-2, whole at 2 powers but
// not at 1.
bool wholeAt(const Decimal& value, int powers) { return value.isZero() || value.exponent + powers >= 0; }

std::optional<std::int64_t> roundedAt(const Decimal& value, int powers, std::int64_t limit) {
    if (value.isZero()) return 0;
    const long shift = static_cast<long>(value.exponent) + powers;
    // Counts the digits left of the point after the shift. 1.25 at 1 power has 2, so 12 is read
    // and the cut '5' makes it 13. At 0 only the rounding digit matters (0.5 gives 1); below 0 the
    // result is 0.
    const long integerDigits = static_cast<long>(value.digits.size()) + shift;
    // Eighteen digits always fit in 64 bits, so the loop below cannot overflow; longer numbers are
    // refused whatever the limit.
    if (integerDigits > 18) return std::nullopt;
    std::uint64_t magnitude = 0;
    for (long i = 0; i < integerDigits; ++i) {
        const char digit = i < static_cast<long>(value.digits.size()) ? value.digits[static_cast<std::size_t>(i)] : '0';
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(digit - '0');
    }
    // The first digit cut decides: 5 or more rounds the magnitude up.
    if (integerDigits >= 0 && integerDigits < static_cast<long>(value.digits.size()) &&
        value.digits[static_cast<std::size_t>(integerDigits)] >= '5')
        ++magnitude;
    // Checked after rounding, so 32767.5 against a limit of 32767 is refused.
    if (magnitude > static_cast<std::uint64_t>(limit)) return std::nullopt;
    const auto signedMagnitude = static_cast<std::int64_t>(magnitude);
    return value.negative ? -signedMagnitude : signedMagnitude;
}

Decimal roundedToDigits(const Decimal& value, int significant) {
    if (static_cast<int>(value.digits.size()) <= significant) return value;
    const int cut = static_cast<int>(value.digits.size()) - significant;
    std::string kept = value.digits.substr(0, static_cast<std::size_t>(significant));
    long exponent = static_cast<long>(value.exponent) + cut;
    if (value.digits[static_cast<std::size_t>(significant)] >= '5') {
        // The carry runs left through nines: 9996 cut to 3 digits turns "999" into "000", gains a
        // '1' in front, and normalises to 1 x 10^4.
        int at = significant - 1;
        while (at >= 0 && kept[static_cast<std::size_t>(at)] == '9') kept[static_cast<std::size_t>(at--)] = '0';
        if (at >= 0) ++kept[static_cast<std::size_t>(at)];
        else kept.insert(kept.begin(), '1');
    }
    return normalised(value.negative, kept, exponent);
}

std::string decimalText(const Decimal& value) {
    if (value.isZero()) return "0";
    std::string text = value.negative ? "-" : "";
    if (value.exponent >= 0) return text + value.digits + std::string(static_cast<std::size_t>(value.exponent), '0');
    // Number of digits before the point: 125 x 10^-2 gives 1 and "1.25", while 5 x 10^-4 gives -3,
    // hence three zeros after "0.".
    const long point = static_cast<long>(value.digits.size()) + value.exponent;
    if (point > 0) {
        return text + value.digits.substr(0, static_cast<std::size_t>(point)) + "." +
               value.digits.substr(static_cast<std::size_t>(point));
    }
    return text + "0." + std::string(static_cast<std::size_t>(-point), '0') + value.digits;
}

int compareDecimals(const Decimal& a, const Decimal& b) {
    if (a == b) return 0;
    const auto sign = [](const Decimal& v) { return v.isZero() ? 0 : v.negative ? -1 : 1; };
    if (sign(a) != sign(b)) return sign(a) < sign(b) ? -1 : 1;
    // Same sign, both non-zero: compare magnitudes by their leading digit's place.
    const long placeA = static_cast<long>(a.digits.size()) + a.exponent;
    const long placeB = static_cast<long>(b.digits.size()) + b.exponent;
    int magnitude = 0;
    if (placeA != placeB) {
        magnitude = placeA < placeB ? -1 : 1;
    } else {
        const std::size_t n = std::max(a.digits.size(), b.digits.size());
        for (std::size_t i = 0; i < n && magnitude == 0; ++i) {
            // With leading places equal, a missing digit counts as zero, so 12 against 12.5 is
            // settled by '0' and '5'.
            const char da = i < a.digits.size() ? a.digits[i] : '0';
            const char db = i < b.digits.size() ? b.digits[i] : '0';
            if (da != db) magnitude = da < db ? -1 : 1;
        }
    }
    return sign(a) < 0 ? -magnitude : magnitude;
}

std::vector<ValueRow> valueRows(const std::string& text) {
    std::vector<ValueRow> rows;
    int lineNumber = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        // Blank and comment-only lines are counted too, although they yield no row, so row.line
        // matches the place in the text.
        ++lineNumber;
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        ValueRow row{lineNumber, {}};
        for (int i = 0;; ++i) {
            const std::string_view value = valueAt(line, i);
            if (value.empty()) break;
            row.values.emplace_back(value);
        }
        if (!row.values.empty()) rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace seg2sgy
