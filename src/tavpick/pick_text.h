#pragma once
// The text every pick file shares: numbers written so that they read back
// exactly, lines with their numbers (CRLF and a byte order mark taken off),
// and the numbers and words read from them.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavpick {

// The shortest fixed-point text that reads back as the same double ("20",
// "0.054426", "-4.5"); -0 is written 0, the values that are not finite nan,
// inf and -inf. Never an exponent, never the locale's decimal point.
std::string numberText(double value);

// What the pick files write: a length to the micrometre and a time to the
// nanosecond, each then in numberText's shortest form ("0.00341941",
// "4.999999999999999" written "5"). No input holds a position or a time
// closer than that; a pick's interpolation holds noise there.
std::string lengthText(double metresOrFeet);
std::string timeText(double seconds);

// value with a fixed number of decimals, the locale's point never used.
std::string decimalText(double value, int decimals);

// Seconds as milliseconds with three decimals ("54.426"), for the console.
std::string millisecondsText(double seconds);

struct TextLine {
    std::string_view text;  // without its line end
    std::size_t number = 0; // from 1
};
// The lines of a file: a UTF-8 byte order mark at its start and a CR before
// each LF are taken off; a last line without LF counts.
std::vector<TextLine> splitLines(std::string_view text);

// The text before a '#', blanks at both ends taken off.
std::string_view withoutComment(std::string_view line);
std::string_view trimmed(std::string_view text);
bool isBlank(std::string_view line);

// Words separated by blanks or tabs.
std::vector<std::string_view> wordsOf(std::string_view text);

// A finite decimal number, the whole word (one '+' allowed): nullopt for
// anything else, "nan", "inf" and numbers past a double's range among them.
std::optional<double> readFinite(std::string_view word);

// The station text a join compares: a number as numberText writes it, so
// that "101" and "101.0" are one station; other text as it is.
std::string stationKey(std::string_view station);

// "1 line", "2 lines": count and the word, plural with an s.
std::string counted(std::size_t count, const std::string& word);

// "FILE: line N: what"
std::string lineError(const std::string& path, std::size_t line, const std::string& what);

}  // namespace tavpick
