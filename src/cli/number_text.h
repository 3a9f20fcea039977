#pragma once
// Every number the programs read from text, one reader per rule. All are
// decimal and independent of the locale; each rule is a user's promise (the
// keyword file's and the dialogue's are the converter's own, as they always
// were) and so none changes for the sake of another.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace cli {

// The written form of a number: an optional sign, digits with an optional
// decimal point, an optional exponent after one of exponentLetters. The
// exponent stops growing once past EXPONENT_LIMIT, far beyond any double.
struct WrittenNumber {
    bool negative = false;
    std::string_view whole;     // the digits before the point
    std::string_view fraction;  // the digits after it
    bool exponentLetter = false;
    bool exponentDigits = false;
    long long exponent = 0;
    std::size_t end = 0;  // just past what was read

    bool anyDigit() const { return !whole.empty() || !fraction.empty(); }
};
constexpr long long EXPONENT_LIMIT = 100000;

// Reads from at; with no digit the exponent is not looked for.
WrittenNumber scanWrittenNumber(std::string_view text, std::size_t at, std::string_view exponentLetters);

// The operator's and the keyword file's integers: blanks and tabs skipped,
// one optional sign, digits up to the first other character, accumulated in
// 32 bits; the low 16 bits, signed, are the value.
std::int16_t readInteger16(std::string_view text);

// The keyword file's reals: white space skipped, optional sign, digits with
// an optional decimal point, optional exponent after E, e, D or d. No number
// gives 0.0. Hexadecimal, "inf" and "nan" are not numbers.
double readReal(std::string_view text);

// An option's or a map line's whole number: the whole text is digits after
// one optional sign (no blanks, no other base), from low to high.
enum class WholeNumberFault { NONE, NOT_A_NUMBER, OUT_OF_RANGE };
WholeNumberFault readWholeNumber(std::string_view text, std::int64_t low, std::int64_t high, std::int64_t& value);

// A count or a number from 1 as lists and ranges write it ("2,6,58-60",
// "5-"): the whole text is digits, no sign, at most limit (below 10^17).
// nullopt otherwise.
std::optional<std::int64_t> readDigits(std::string_view text, std::int64_t limit);

// An option's real: the whole text is digits with an optional fraction after
// an optional sign; no exponent. nullopt otherwise.
std::optional<double> readPlainReal(std::string_view text);

// A number leading a text from at, as a string of a recording writes it:
// blanks skipped, one '+' allowed, then what std::from_chars reads (an
// exponent, "inf" and "nan" included). at moves past it; false when none.
bool readLeadingReal(std::string_view text, std::size_t& at, double& value);

}  // namespace cli
