#include "seg2sgy/field_rules.h"

#include <cctype>
#include <limits>

#include "cli/letter_case.h"

namespace seg2sgy {

namespace {

char foldWord(char c) {
    if (c == ' ') return '_';
    return cli::upperAscii(c);
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// A run of digits at text[at] as a number (at most 9 digits); -1 when none.
int digitsAt(std::string_view text, std::size_t& at, int maxDigits) {
    int value = 0, count = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && count < maxDigits) {
        value = value * 10 + (text[at++] - '0');
        ++count;
    }
    if (count == 0) return -1;
    // A run longer than maxDigits is refused, not split: "123" with a maximum of 2 gives -1, not
    // 12.
    if (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) return -1;
    return value;
}

bool isDateSeparator(char c) { return c == '/' || c == '-' || c == '.'; }

// Goes by the length written, not the value: "69" becomes 2069 and "70" becomes 1970, but "0070"
// stays year 70.
int fullYear(int year, std::size_t digits) {
    if (digits > 2) return year;
    return year <= 69 ? 2000 + year : 1900 + year;
}

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysIn(int year, int month) {
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : DAYS[month - 1];
}

bool onCalendar(const CalendarDate& date) {
    // The month test must come before daysIn(), which indexes its table with month - 1.
    return date.year >= 1 && date.year <= 9999 && date.month >= 1 && date.month <= 12 && date.day >= 1 &&
           date.day <= daysIn(date.year, date.month);
}

int monthNamed(std::string_view word) {
    static constexpr const char* MONTHS[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                             "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
    if (word.size() < 3) return 0;
    for (int m = 0; m < 12; ++m) {
        const std::string_view name = MONTHS[m];
        // Accepts the three-letter form or the full name, nothing between: "SEP" and "September"
        // match, "Sept" does not. Equal lengths also keep the comparison inside the name.
        if (word.size() != 3 && word.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < word.size() && same; ++i) same = foldWord(word[i]) == name[i];
        if (same) return m + 1;
    }
    return 0;
}

}  // namespace

bool sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldWord(a[i]) != foldWord(b[i])) return false;
    return true;
}

DateOrder DateText::shows() const {
    if (!numeric) return DateOrder::UNKNOWN;
    // 25/12 shows day first and 12/25 month first. With both numbers up to 12, or both above,
    // nothing is decided.
    if (first > 12 && second <= 12) return DateOrder::DMY;
    if (second > 12 && first <= 12) return DateOrder::MDY;
    return DateOrder::UNKNOWN;
}

DateText readDate(std::string_view text) {
    text = trimmed(text);
    DateText date;
    // Three parts between separators.
    std::string_view parts[3];
    std::size_t start = 0;
    int count = 0;
    // Runs one step past the last character so that the end of the text closes the final part.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isDateSeparator(text[i])) {
            // A fourth part means this is no date; it returns with valid still false.
            if (count == 3) return date;
            parts[count++] = text.substr(start, i - start);
            start = i + 1;
        }
    }
    if (count != 3) return date;
    const auto number = [](std::string_view part, int maxDigits) {
        std::size_t at = 0;
        const int value = digitsAt(part, at, maxDigits);
        // The part must be digits to its end, so "5th" fails as -1. An empty part fails the same
        // way.
        return at == part.size() ? value : -1;
    };
    if (const int month = monthNamed(parts[1]); month != 0) {
        const int day = number(parts[0], 2), year = number(parts[2], 4);
        // With a named month the year must have two or four digits.
        if (day < 0 || year < 0 || parts[2].size() == 3 || parts[2].size() == 1) return date;
        date.date = {fullYear(year, parts[2].size()), month, day};
        date.valid = onCalendar(date.date);
        return date;
    }
    // Four characters in front mean year first, so the order is fixed and numeric stays false.
    if (parts[0].size() == 4) {
        const int year = number(parts[0], 4), month = number(parts[1], 2), day = number(parts[2], 2);
        if (year < 0 || month < 0 || day < 0) return date;
        date.date = {year, month, day};
        date.valid = onCalendar(date.date);
        return date;
    }
    const int a = number(parts[0], 2), b = number(parts[1], 2), year = number(parts[2], 4);
    if (a < 0 || b < 0 || year < 0 || (parts[2].size() != 2 && parts[2].size() != 4)) return date;
    // Must be set, with the numbers below, before resolveDate() is called, since that function
    // branches on it. 31/02/2020 fails in both orders and stays invalid, though numeric is true.
    date.numeric = true;
    date.first = a;
    date.second = b;
    date.year = fullYear(year, parts[2].size());
    // At least one reading must be a day of the calendar.
    date.valid = resolveDate(date, DateOrder::DMY) || resolveDate(date, DateOrder::MDY);
    return date;
}

std::optional<CalendarDate> resolveDate(const DateText& text, DateOrder order) {
    if (!text.numeric) {
        if (text.valid) return text.date;
        return std::nullopt;
    }
    const CalendarDate dmy{text.year, text.second, text.first}, mdy{text.year, text.first, text.second};
    if (order == DateOrder::DMY) return onCalendar(dmy) ? std::optional(dmy) : std::nullopt;
    if (order == DateOrder::MDY) return onCalendar(mdy) ? std::optional(mdy) : std::nullopt;
    // With equal numbers, as in 05/05/2020, both orders name the same day, so no order is needed.
    if (text.first == text.second && onCalendar(dmy)) return dmy;
    return std::nullopt;
}

int dayOfYear(const CalendarDate& date) {
    int day = date.day;
    // Adds the full months before: 1 March 2020 is 1 + 31 + 29 = day 61.
    for (int m = 1; m < date.month; ++m) day += daysIn(date.year, m);
    return day;
}

std::optional<TimeOfDay> readTime(std::string_view text) {
    text = trimmed(text);
    std::size_t at = 0;
    TimeOfDay time;
    time.hour = digitsAt(text, at, 2);
    if (time.hour < 0 || at >= text.size() || text[at++] != ':') return std::nullopt;
    const std::size_t minuteStart = at;
    time.minute = digitsAt(text, at, 2);
    // Minutes and seconds need exactly two digits, whereas the hour may have one: "7:05:09"
    // passes, "7:5:09" does not.
    if (time.minute < 0 || at - minuteStart != 2 || at >= text.size() || text[at++] != ':') return std::nullopt;
    const std::size_t secondStart = at;
    time.second = digitsAt(text, at, 2);
    if (time.second < 0 || at - secondStart != 2) return std::nullopt;
    if (at < text.size() && text[at] == '.') {
        ++at;
        std::int32_t scale = 100000000;
        const std::size_t fractionStart = at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            // The first fraction digit is worth 100000000 ns, so ".25" adds 200000000 and
            // 50000000. After nine digits scale is 0, and further digits are read but add nothing.
            time.nanoseconds += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == fractionStart) return std::nullopt;
    }
    // Second 60 is let through, as a leap second needs; hour 24 is not.
    if (at != text.size() || time.hour > 23 || time.minute > 59 || time.second > 60) return std::nullopt;
    return time;
}

UnitReading readUnits(std::string_view text) {
    text = trimmed(text);
    UnitReading reading;
    for (const char* word : {"METERS", "METER", "METRES", "METRE", "M"})
        if (sameWord(text, word)) reading.kind = UnitReading::METRES;
    for (const char* word : {"FEET", "FOOT", "FT"})
        if (sameWord(text, word)) reading.kind = UnitReading::FEET;
    for (const char* word : {"CENTIMETERS", "CENTIMETER", "CENTIMETRES", "CENTIMETRE", "CM"})
        if (sameWord(text, word)) reading.kind = UnitReading::CENTIMETRES;
    for (const char* word : {"INCHES", "INCH", "IN"})
        if (sameWord(text, word)) reading.kind = UnitReading::INCHES;
    // Empty text counts as NONE, while an unmatched word leaves the kind UNKNOWN; system() returns
    // 1 for both.
    if (sameWord(text, "NONE") || text.empty()) reading.kind = UnitReading::NONE;
    return reading;
}

std::optional<TraceKind> readTraceType(std::string_view text) {
    text = trimmed(text);
    if (sameWord(text, "SEISMIC_DATA") || sameWord(text, "RADAR_DATA")) return TraceKind{1, 1};
    if (sameWord(text, "DEAD")) return TraceKind{2, 1};
    if (sameWord(text, "TEST_DATA")) return TraceKind{1, 2};
    if (sameWord(text, "UPHOLE")) return TraceKind{5, 1};
    return std::nullopt;
}

std::optional<int> readTraceSort(std::string_view text) {
    text = trimmed(text);
    static constexpr struct {
        const char* word;
        int code;
    } SORTS[] = {{"AS_ACQUIRED", 1},    {"CDP_GATHER", 2},      {"CDP_STACK", 4},
                 {"COMMON_SOURCE", 5},  {"COMMON_RECEIVER", 6}, {"COMMON_OFFSET", 7}};
    for (const auto& sort : SORTS)
        if (sameWord(text, sort.word)) return sort.code;
    return std::nullopt;
}

std::optional<std::int64_t> numberInFileName(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Only the last extension goes, and a dot in first place does not start one, so ".12" still
    // gives 12.
    if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    std::size_t end = name.size();
    while (end > 0 && !std::isdigit(static_cast<unsigned char>(name[end - 1]))) --end;
    if (end == 0) return std::nullopt;
    std::size_t start = end;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(name[start - 1]))) --start;
    std::int64_t value = 0;
    for (std::size_t i = start; i < end; ++i) {
        value = value * 10 + (name[i] - '0');
        // Tested after each digit, so value cannot overflow however long the run is; leading zeros
        // do no harm.
        if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    }
    return value;
}

// An empty span passes every test and gets scalar 1, exact.
ScalarChoice chooseScalar(std::span<const Decimal> values, std::int64_t limit) {
    const auto fitsAt = [&](int powers, bool exactly) {
        for (const Decimal& value : values) {
            if (exactly && !wholeAt(value, powers)) return false;
            if (!roundedAt(value, powers, limit)) return false;
        }
        return true;
    };
    const auto choice = [](int powers, bool exact) {
        int factor = 1;
        for (int i = 0; i < (powers < 0 ? -powers : powers); ++i) factor *= 10;
        // The sign is opposite to the power: 2 powers store value x 100 and give -100, the divisor
        // that restores it; -1 power gives 10.
        return ScalarChoice{powers > 0 ? -factor : factor, powers, exact};
    };
    // The smallest sufficient power wins: 1.5 and 2.25 within 32767 fail at 0 and 1, then become
    // 150 and 225 at 2.
    for (int powers = 0; powers <= 4; ++powers)
        if (fitsAt(powers, true)) return choice(powers, true);
    // Starting from 4 keeps the most digits. 1234567 within 32767 first fits at -2, as 12346 with
    // scalar 100. A negative power can still be exact, as for 1200000, stored as 12000.
    for (int powers = 4; powers >= -4; --powers)
        if (fitsAt(powers, false)) return choice(powers, fitsAt(powers, true));
    // Reached when some value exceeds the limit even after division by 10000, so roundedAt() with
    // these powers still gives nullopt for it.
    return choice(-4, false);
}

ScalarChoice scalarAt(int powers, bool exact) {
    int factor = 1;
    for (int i = 0; i < (powers < 0 ? -powers : powers); ++i) factor *= 10;
    return ScalarChoice{powers > 0 ? -factor : factor, powers, exact};
}

void addScalarValues(ScalarTally& tally, std::span<const Decimal> values, std::int64_t limit,
                     const std::function<std::string()>& where) {
    if (values.empty()) return;
    tally.seen = true;
    for (int powers = -4; powers <= 4; ++powers) {
        const auto bit = static_cast<std::uint16_t>(1u << (powers + 4));
        std::uint64_t inexact = 0;
        for (const Decimal& value : values) {
            const bool fits = roundedAt(value, powers, limit).has_value();
            if (!fits) tally.fits &= static_cast<std::uint16_t>(~bit);
            if (!fits || !wholeAt(value, powers)) ++inexact;
        }
        if (inexact == 0) continue;
        tally.exact &= static_cast<std::uint16_t>(~bit);
        auto& count = tally.inexact[static_cast<std::size_t>(powers + 4)];
        if (count == 0) tally.firstInexact[static_cast<std::size_t>(powers + 4)] = where();
        count += inexact;
    }
}

void joinScalarTallies(ScalarTally& run, const ScalarTally& later) {
    if (!later.seen) return;
    run.seen = true;
    run.fits &= later.fits;
    run.exact &= later.exact;
    for (std::size_t i = 0; i < run.inexact.size(); ++i) {
        if (run.inexact[i] == 0) run.firstInexact[i] = later.firstInexact[i];
        run.inexact[i] += later.inexact[i];
    }
}

ScalarChoice runScalar(const ScalarTally& tally) {
    if (!tally.seen) return ScalarChoice{};
    const auto has = [](std::uint16_t mask, int powers) { return (mask >> (powers + 4)) & 1u; };
    for (int powers = 0; powers <= 4; ++powers)
        if (has(tally.exact, powers)) return scalarAt(powers, true);
    for (int powers = 4; powers >= -4; --powers)
        if (has(tally.fits, powers)) return scalarAt(powers, has(tally.exact, powers) != 0);
    return scalarAt(-4, false);
}

std::optional<TransductionConstant> transductionConstant(const Decimal& factor) {
    const Decimal kept = roundedToDigits(factor, 9);
    if (kept.isZero()) return TransductionConstant{};
    if (kept.exponent < -32768 || kept.exponent > 32767) return std::nullopt;
    // Cancelling the exponent leaves the bare digits as a whole number: 0.00125 gives mantissa 125
    // and exponent -5. At most nine digits remain, which fit in 32 bits.
    const Decimal mantissa = shifted(kept, -kept.exponent);
    const auto value = rounded(mantissa, 999999999);
    if (!value) return std::nullopt;
    return TransductionConstant{static_cast<std::int32_t>(*value), static_cast<std::int16_t>(kept.exponent)};
}

}  // namespace seg2sgy
