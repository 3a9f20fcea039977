#pragma once
// How the strings' texts become SEG-Y field values: dates and times, units,
// trace types, sorting codes, scalars and the transduction constant.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "seg2sgy/decimal.h"

namespace seg2sgy {

// Keywords and word values compare ignoring case, a blank standing for '_'.
bool sameWord(std::string_view a, std::string_view b);

enum class DateOrder { UNKNOWN, DMY, MDY };

struct CalendarDate {
    int year = 0, month = 0, day = 0;
};

// A date as written: either fixed (month names, year first) or numeric with
// two numbers whose order the run decides.
struct DateText {
    bool valid = false;
    bool numeric = false;     // d/m/yyyy or m/d/yyyy
    CalendarDate date;        // when not numeric
    int first = 0, second = 0, year = 0;  // when numeric
    // What the numbers alone show: a first number above 12 is a day.
    DateOrder shows() const;
};

DateText readDate(std::string_view text);
// The date in that order (UNKNOWN: only when both readings agree); nullopt
// when it is no day of the calendar.
std::optional<CalendarDate> resolveDate(const DateText& text, DateOrder order);
int dayOfYear(const CalendarDate& date);

struct TimeOfDay {
    int hour = 0, minute = 0, second = 0;
    std::int32_t nanoseconds = 0;  // the fraction, cut to nanoseconds
};
// "h:mm:ss" with an optional fraction, blanks around it allowed.
std::optional<TimeOfDay> readTime(std::string_view text);

// UNITS: the measurement system (1 metres, 2 feet) and the factor that
// brings the values into it.
struct UnitReading {
    enum Kind { METRES, FEET, CENTIMETRES, INCHES, NONE, UNKNOWN } kind = UNKNOWN;
    int system() const { return kind == FEET || kind == INCHES ? 2 : 1; }
};
UnitReading readUnits(std::string_view text);

// TRACE_TYPE: trace identification code and data use; nullopt for a word
// that is none of the known ones.
struct TraceKind {
    int identification = 1;
    int dataUse = 1;
};
std::optional<TraceKind> readTraceType(std::string_view text);

// TRACE_SORT as the binary header's sorting code; nullopt when unknown.
std::optional<int> readTraceSort(std::string_view text);

// The file's number: the last run of digits in its name before the
// extension ("Rec_00011.seg2" gives 11); nullopt when there is none (or it
// exceeds 32 bits).
std::optional<std::int64_t> numberInFileName(std::string_view path);

// A scalar as SEG-Y writes it: negative divides, positive multiplies.
struct ScalarChoice {
    int scalar = 1;
    int powers = 0;      // a stored value is value x 10^powers
    bool exact = true;   // every value held without rounding
};
// The first of 1, -10, -100, -1000, -10000 that holds every value exactly
// within +-limit; else -10000 rounded if every value fits there, else the
// largest factor that fits (10 to 10000 multiplying when even 1 does not).
ScalarChoice chooseScalar(std::span<const Decimal> values, std::int64_t limit);

// What every value of a run allows of each scalar, gathered trace by trace
// in constant memory, so that the run has one scalar of a kind: bit
// powers + 4 stays set while every value fits (or is held exactly) at
// 10^powers, powers from -4 to 4.
struct ScalarTally {
    std::uint16_t fits = 0x1FF, exact = 0x1FF;
    std::array<std::uint64_t, 9> inexact{};   // values not held exactly at 10^powers
    std::array<std::string, 9> firstInexact;  // the trace of the first of them
    bool seen = false;                        // any value at all
};
// Adds one trace's values; where() names the trace, asked only for a first
// inexact value.
void addScalarValues(ScalarTally& tally, std::span<const Decimal> values, std::int64_t limit,
                     const std::function<std::string()>& where);
// A later file's tally after the run's.
void joinScalarTallies(ScalarTally& run, const ScalarTally& later);
// The run's scalar by chooseScalar's order over all its values; 1 when it
// has none.
ScalarChoice runScalar(const ScalarTally& tally);
// The scalar of 10^powers.
ScalarChoice scalarAt(int powers, bool exact);

// The transduction constant of a descaling factor: mantissa x 10^exponent,
// exact to the digits written, rounded past 9 significant digits.
struct TransductionConstant {
    std::int32_t mantissa = 0;
    std::int16_t exponent = 0;
};
std::optional<TransductionConstant> transductionConstant(const Decimal& factor);

}  // namespace seg2sgy
