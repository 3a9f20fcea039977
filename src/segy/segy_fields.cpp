#include "segy/segy_fields.h"

#include <cstring>
#include <iterator>
#include <limits>

namespace segy {

namespace {

namespace t = trace_field;
namespace b = binary_field;
namespace e = extension_field;

// Every rev 1 trace header field is a two's complement integer. Bytes
// 219-224 and 225-230 are split as readers commonly split them: a 4-byte
// mantissa (or first part) and a 2-byte exponent (or last part).
constexpr SegyField FIELDS[] = {
    t::SEQUENCE_IN_LINE,
    t::SEQUENCE_IN_FILE,
    t::FIELD_RECORD,
    t::TRACE_NUMBER,
    t::ENERGY_SOURCE_POINT,
    t::ENSEMBLE,
    t::TRACE_IN_ENSEMBLE,
    t::IDENTIFICATION,
    t::VERTICALLY_SUMMED,
    t::HORIZONTALLY_STACKED,
    t::DATA_USE,
    t::OFFSET,
    t::GROUP_ELEVATION,
    t::SOURCE_ELEVATION,
    t::SOURCE_DEPTH,
    t::GROUP_DATUM,
    t::SOURCE_DATUM,
    t::SOURCE_WATER_DEPTH,
    t::GROUP_WATER_DEPTH,
    t::ELEVATION_SCALAR,
    t::COORDINATE_SCALAR,
    t::SOURCE_X,
    t::SOURCE_Y,
    t::GROUP_X,
    t::GROUP_Y,
    t::COORDINATE_UNITS,
    t::WEATHERING_VELOCITY,
    t::SUBWEATHERING_VELOCITY,
    t::SOURCE_UPHOLE_TIME,
    t::GROUP_UPHOLE_TIME,
    t::SOURCE_STATIC,
    t::GROUP_STATIC,
    t::TOTAL_STATIC,
    t::LAG_TIME_A,
    t::LAG_TIME_B,
    t::DELAY,
    t::MUTE_START,
    t::MUTE_END,
    t::SAMPLE_COUNT,
    t::SAMPLE_INTERVAL,
    t::GAIN_TYPE,
    t::GAIN_CONSTANT,
    t::INITIAL_GAIN,
    t::CORRELATED,
    t::SWEEP_START_FREQUENCY,
    t::SWEEP_END_FREQUENCY,
    t::SWEEP_LENGTH,
    t::SWEEP_TYPE,
    t::SWEEP_TAPER_START,
    t::SWEEP_TAPER_END,
    t::TAPER_TYPE,
    t::ALIAS_FREQUENCY,
    t::ALIAS_SLOPE,
    t::NOTCH_FREQUENCY,
    t::NOTCH_SLOPE,
    t::LOW_CUT_FREQUENCY,
    t::HIGH_CUT_FREQUENCY,
    t::LOW_CUT_SLOPE,
    t::HIGH_CUT_SLOPE,
    t::YEAR,
    t::DAY_OF_YEAR,
    t::HOUR,
    t::MINUTE,
    t::SECOND,
    t::TIME_BASIS,
    t::WEIGHTING_FACTOR,
    t::ROLL_SWITCH_GROUP,
    t::FIRST_TRACE_GROUP,
    t::LAST_TRACE_GROUP,
    t::GAP_SIZE,
    t::OVER_TRAVEL,
    t::ENSEMBLE_X,
    t::ENSEMBLE_Y,
    t::INLINE,
    t::CROSSLINE,
    t::SHOTPOINT,
    t::SHOTPOINT_SCALAR,
    t::MEASUREMENT_UNIT,
    t::TRANSDUCTION_MANTISSA,
    t::TRANSDUCTION_EXPONENT,
    t::TRANSDUCTION_UNITS,
    t::DEVICE,
    t::TIME_SCALAR,
    t::SOURCE_TYPE,
    t::ENERGY_DIRECTION_FIRST,
    t::ENERGY_DIRECTION_LAST,
    t::SOURCE_MEASUREMENT_MANTISSA,
    t::SOURCE_MEASUREMENT_EXPONENT,
    t::SOURCE_MEASUREMENT_UNIT,
    t::UNASSIGNED_1,
    t::UNASSIGNED_2,
};

constexpr SegyField BINARY_FIELDS[] = {
    b::JOB_ID,
    b::LINE_NUMBER,
    b::REEL_NUMBER,
    b::TRACES_PER_ENSEMBLE,
    b::AUXILIARY_PER_ENSEMBLE,
    b::SAMPLE_INTERVAL,
    b::ORIGINAL_SAMPLE_INTERVAL,
    b::SAMPLE_COUNT,
    b::ORIGINAL_SAMPLE_COUNT,
    b::FORMAT_CODE,
    b::ENSEMBLE_FOLD,
    b::SORTING_CODE,
    b::VERTICAL_SUM,
    b::SWEEP_START_FREQUENCY,
    b::SWEEP_END_FREQUENCY,
    b::SWEEP_LENGTH,
    b::SWEEP_TYPE,
    b::SWEEP_CHANNEL,
    b::SWEEP_TAPER_START,
    b::SWEEP_TAPER_END,
    b::TAPER_TYPE,
    b::CORRELATED,
    b::GAIN_RECOVERED,
    b::AMPLITUDE_RECOVERY,
    b::MEASUREMENT_SYSTEM,
    b::IMPULSE_POLARITY,
    b::VIBRATORY_POLARITY,
    b::EXTENDED_TRACES_PER_ENSEMBLE,
    b::EXTENDED_AUXILIARY_PER_ENSEMBLE,
    b::EXTENDED_SAMPLE_COUNT,
    b::EXTENDED_SAMPLE_INTERVAL,
    b::EXTENDED_ORIGINAL_SAMPLE_INTERVAL,
    b::EXTENDED_ORIGINAL_SAMPLE_COUNT,
    b::EXTENDED_ENSEMBLE_FOLD,
    b::BYTE_ORDER_CONSTANT,
    b::MAJOR_REVISION,
    b::MINOR_REVISION,
    b::FIXED_LENGTH,
    b::EXTENDED_HEADERS,
    b::TRACE_EXTENSIONS,
    b::TIME_BASIS,
    b::TRACE_COUNT,
    b::FIRST_TRACE_OFFSET,
    b::TRAILER_RECORDS,
};

constexpr SegyField EXTENSION_FIELDS[] = {
    e::SEQUENCE_IN_LINE,
    e::SEQUENCE_IN_FILE,
    e::FIELD_RECORD,
    e::ENSEMBLE,
    e::GROUP_ELEVATION,
    e::GROUP_DEPTH,
    e::SOURCE_ELEVATION,
    e::SOURCE_DEPTH,
    e::GROUP_DATUM,
    e::SOURCE_DATUM,
    e::SOURCE_WATER_COLUMN,
    e::GROUP_WATER_COLUMN,
    e::SOURCE_X,
    e::SOURCE_Y,
    e::GROUP_X,
    e::GROUP_Y,
    e::OFFSET,
    e::SAMPLE_COUNT,
    e::NANOSECONDS,
    e::SAMPLE_INTERVAL,
    e::DEVICE,
    e::EXTENSION_COUNT,
    e::LAST_TRACE,
    e::ENSEMBLE_X,
    e::ENSEMBLE_Y,
    e::HEADER_NAME,
};

}  // namespace

// Compares start bytes only, by a linear search: 73 finds source X, while 74, inside the same
// field, gives nullopt, as do 0 and anything past 237. The result is a copy, so changing it leaves
// the table as it is.
std::optional<SegyField> segyFieldAt(int start) {
    for (const SegyField& field : FIELDS) {
        if (field.start == start) return field;
    }
    return std::nullopt;
}

// The returned pointer refers to a constant array that lives as long as the program, so the caller
// neither frees nor copies it. The count comes from the array itself and follows when a row is
// added. These rows cover bytes 1 to 240 without gap or overlap.
SegyFieldTable segyFields() { return {FIELDS, static_cast<int>(std::size(FIELDS))}; }

// The rows leave bytes 3301 to 3500 uncovered and end at byte 3532. The revision appears as two
// one-byte rows, major and minor; binary_field::REVISION spans the same two bytes and is therefore
// left out, since listing it too would make rows overlap.
SegyFieldTable binaryHeaderFields() { return {BINARY_FIELDS, static_cast<int>(std::size(BINARY_FIELDS))}; }

// Bytes 177 to 232 have no row, so code that walks the table must use each row's start rather than
// add up widths. The rows mix integers, doubles and one text field: look at kind before choosing
// how to store a value.
SegyFieldTable traceExtensionFields() { return {EXTENSION_FIELDS, static_cast<int>(std::size(EXTENSION_FIELDS))}; }

// Looks at width and sign but not at kind, so the result means something for INTEGER fields only.
// A signed 2-byte field gives -(1 << 15) = -32768. The width must be at least 1, or the shift
// count would be negative.
std::int64_t SegyField::lowest() const {
    if (!isSigned) return 0;
    // Eight bytes need their own case: 2^63 does not fit a signed 64-bit value, so it cannot be
    // formed first and then negated.
    return width >= 8 ? std::numeric_limits<std::int64_t>::min() : -(std::int64_t{1} << (8 * width - 1));
}

// For 2 bytes this gives 32767 signed and 65535 unsigned, which is why the sign flag of a sample
// count decides whether a trace of 40000 samples fits the field.
std::int64_t SegyField::highest() const {
    // Taken before the shifts below, since an unsigned 8-byte field would shift by 64 bits, which
    // is undefined. Signed and unsigned fields share this limit because the return type holds no
    // more.
    if (width >= 8) return std::numeric_limits<std::int64_t>::max();
    return isSigned ? (std::int64_t{1} << (8 * width - 1)) - 1 : (std::int64_t{1} << (8 * width)) - 1;
}

void storeText(unsigned char* header, const SegyField& field, const char* text) {
    unsigned char* at = header + field.offset();
    const std::size_t length = std::strlen(text);
    for (std::size_t i = 0; i < static_cast<std::size_t>(field.width); ++i) {
        at[i] = i < length ? static_cast<unsigned char>(text[i]) : ' ';
    }
}

bool isOwnField(const SegyField& field) {
    for (const SegyField& own : OWN_FIELDS)
        if (own.start == field.start) return true;
    return false;
}

bool isMidpointField(const SegyField& field) {
    for (const SegyField& own : MIDPOINT_FIELDS)
        if (field.start <= own.last() && own.start <= field.last()) return true;
    return false;
}

bool isRev2OwnField(const SegyField& field) {
    for (const SegyField& own : REV2_OWN_FIELDS)
        if (field.start <= own.last() && own.start <= field.last()) return true;
    return false;
}

}  // namespace segy
