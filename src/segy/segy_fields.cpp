/*
 * Keeps the byte layouts of the trace header, the binary header and the first trace header
 * extension as constant tables, and derives lookups, integer ranges and text storage from their
 * rows. A row's start and width drive it all: the width gives the limits in lowest and highest,
 * and both together give the bytes storeText fills. Starts count from 1 in the trace header and
 * the extension but from 3201 in the binary header, so code that stores a value must pass the
 * first byte that matches the row's table. Nothing here changes at run time, so calls need no
 * order.
 */
#include "segy/segy_fields.h"

#include <cstring>
#include <iterator>
#include <limits>

namespace segy {

namespace {

// Every rev 1 trace header field is a two's complement integer. Bytes
// 219-224 and 225-230 are split as readers commonly split them: a 4-byte
// mantissa (or first part) and a 2-byte exponent (or last part).
constexpr SegyField FIELDS[] = {
    {1, 4, true, "trace sequence number within line"},
    {5, 4, true, "trace sequence number within file"},
    {9, 4, true, "field record number"},
    {13, 4, true, "trace number within field record"},
    {17, 4, true, "energy source point number"},
    {21, 4, true, "ensemble number"},
    {25, 4, true, "trace number within ensemble"},
    {29, 2, true, "trace identification code"},
    {31, 2, true, "vertically summed traces"},
    {33, 2, true, "horizontally stacked traces"},
    {35, 2, true, "data use"},
    {37, 4, true, "source to receiver distance"},
    {41, 4, true, "receiver group elevation"},
    {45, 4, true, "surface elevation at source"},
    {49, 4, true, "source depth below surface"},
    {53, 4, true, "datum elevation at receiver group"},
    {57, 4, true, "datum elevation at source"},
    {61, 4, true, "water depth at source"},
    {65, 4, true, "water depth at group"},
    {69, 2, true, "elevation and depth scalar"},
    {71, 2, true, "coordinate scalar"},
    {73, 4, true, "source X"},
    {77, 4, true, "source Y"},
    {81, 4, true, "group X"},
    {85, 4, true, "group Y"},
    {89, 2, true, "coordinate units"},
    {91, 2, true, "weathering velocity"},
    {93, 2, true, "subweathering velocity"},
    {95, 2, true, "uphole time at source"},
    {97, 2, true, "uphole time at group"},
    {99, 2, true, "source static correction"},
    {101, 2, true, "group static correction"},
    {103, 2, true, "total static applied"},
    {105, 2, true, "lag time A"},
    {107, 2, true, "lag time B"},
    {109, 2, true, "delay recording time"},
    {111, 2, true, "mute time start"},
    {113, 2, true, "mute time end"},
    {115, 2, true, "number of samples"},
    {117, 2, true, "sample interval"},
    {119, 2, true, "gain type"},
    {121, 2, true, "instrument gain constant"},
    {123, 2, true, "instrument early or initial gain"},
    {125, 2, true, "correlated"},
    {127, 2, true, "sweep frequency at start"},
    {129, 2, true, "sweep frequency at end"},
    {131, 2, true, "sweep length"},
    {133, 2, true, "sweep type"},
    {135, 2, true, "sweep taper length at start"},
    {137, 2, true, "sweep taper length at end"},
    {139, 2, true, "taper type"},
    {141, 2, true, "alias filter frequency"},
    {143, 2, true, "alias filter slope"},
    {145, 2, true, "notch filter frequency"},
    {147, 2, true, "notch filter slope"},
    {149, 2, true, "low-cut frequency"},
    {151, 2, true, "high-cut frequency"},
    {153, 2, true, "low-cut slope"},
    {155, 2, true, "high-cut slope"},
    {157, 2, true, "year data recorded"},
    {159, 2, true, "day of year"},
    {161, 2, true, "hour of day"},
    {163, 2, true, "minute of hour"},
    {165, 2, true, "second of minute"},
    {167, 2, true, "time basis code"},
    {169, 2, true, "trace weighting factor"},
    {171, 2, true, "geophone group number of roll switch position one"},
    {173, 2, true, "geophone group number of first trace"},
    {175, 2, true, "geophone group number of last trace"},
    {177, 2, true, "gap size"},
    {179, 2, true, "over travel"},
    {181, 4, true, "ensemble X"},
    {185, 4, true, "ensemble Y"},
    {189, 4, true, "inline number"},
    {193, 4, true, "crossline number"},
    {197, 4, true, "shotpoint number"},
    {201, 2, true, "shotpoint scalar"},
    {203, 2, true, "trace value measurement unit"},
    {205, 4, true, "transduction constant mantissa"},
    {209, 2, true, "transduction constant exponent"},
    {211, 2, true, "transduction units"},
    {213, 2, true, "device/trace identifier"},
    {215, 2, true, "time scalar"},
    {217, 2, true, "source type/orientation"},
    {219, 4, true, "source energy direction, first bytes"},
    {223, 2, true, "source energy direction, last bytes"},
    {225, 4, true, "source measurement mantissa"},
    {229, 2, true, "source measurement exponent"},
    {231, 2, true, "source measurement unit"},
    {233, 4, true, "unassigned"},
    {237, 4, true, "unassigned"},
};

// Shortens the extension rows written out in this file; rows taken from binary_field and
// extension_field already carry their kind.
constexpr FieldKind REAL = FieldKind::DOUBLE;

// Revision 2 reads the sample counts as unsigned; the byte order constant
// tells a reader which byte order the file holds.
constexpr SegyField BINARY_FIELDS[] = {
    binary_field::JOB_ID,
    binary_field::LINE_NUMBER,
    {3209, 4, true, "reel number"},
    binary_field::TRACES_PER_ENSEMBLE,
    {3215, 2, true, "auxiliary traces per ensemble"},
    binary_field::SAMPLE_INTERVAL,
    binary_field::ORIGINAL_SAMPLE_INTERVAL,
    {3221, 2, false, "samples per data trace"},
    {3223, 2, false, "original samples per data trace"},
    binary_field::FORMAT_CODE,
    binary_field::ENSEMBLE_FOLD,
    binary_field::SORTING_CODE,
    binary_field::VERTICAL_SUM,
    {3233, 2, true, "sweep frequency at start"},
    {3235, 2, true, "sweep frequency at end"},
    {3237, 2, true, "sweep length"},
    {3239, 2, true, "sweep type code"},
    {3241, 2, true, "trace number of sweep channel"},
    {3243, 2, true, "sweep taper length at start"},
    {3245, 2, true, "sweep taper length at end"},
    {3247, 2, true, "taper type"},
    {3249, 2, true, "correlated data traces"},
    {3251, 2, true, "binary gain recovered"},
    {3253, 2, true, "amplitude recovery method"},
    binary_field::MEASUREMENT_SYSTEM,
    {3257, 2, true, "impulse signal polarity"},
    {3259, 2, true, "vibratory polarity code"},
    {3261, 4, true, "extended data traces per ensemble"},
    {3265, 4, true, "extended auxiliary traces per ensemble"},
    binary_field::EXTENDED_SAMPLE_COUNT,
    binary_field::EXTENDED_SAMPLE_INTERVAL,
    binary_field::EXTENDED_ORIGINAL_SAMPLE_INTERVAL,
    binary_field::EXTENDED_ORIGINAL_SAMPLE_COUNT,
    {3293, 4, true, "extended ensemble fold"},
    binary_field::BYTE_ORDER_CONSTANT,
    binary_field::MAJOR_REVISION,
    binary_field::MINOR_REVISION,
    binary_field::FIXED_LENGTH,
    binary_field::EXTENDED_HEADERS,
    binary_field::TRACE_EXTENSIONS,
    binary_field::TIME_BASIS,
    binary_field::TRACE_COUNT,
    binary_field::FIRST_TRACE_OFFSET,
    {3529, 4, true, "number of data trailer records"},
};

// The extension's doubles hold values in the survey's units: no scalar applies.
constexpr SegyField EXTENSION_FIELDS[] = {
    extension_field::SEQUENCE_IN_LINE,
    extension_field::SEQUENCE_IN_FILE,
    extension_field::FIELD_RECORD,
    extension_field::ENSEMBLE,
    extension_field::GROUP_ELEVATION,
    {41, 8, true, "receiver group depth below surface", REAL},
    extension_field::SOURCE_ELEVATION,
    extension_field::SOURCE_DEPTH,
    extension_field::GROUP_DATUM,
    extension_field::SOURCE_DATUM,
    {81, 8, true, "water column height at source", REAL},
    {89, 8, true, "water column height at receiver group", REAL},
    extension_field::SOURCE_X,
    extension_field::SOURCE_Y,
    extension_field::GROUP_X,
    extension_field::GROUP_Y,
    extension_field::OFFSET,
    extension_field::SAMPLE_COUNT,
    extension_field::NANOSECONDS,
    extension_field::SAMPLE_INTERVAL,
    extension_field::DEVICE,
    extension_field::EXTENSION_COUNT,
    extension_field::LAST_TRACE,
    {161, 8, true, "ensemble X", REAL},
    {169, 8, true, "ensemble Y", REAL},
    extension_field::HEADER_NAME,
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

// Writes exactly field.width bytes and no terminating null, so a neighbouring field is never
// touched. The text must be null-terminated for strlen. With first = 1, the header name at byte
// 233 fills offsets 232 to 239; "SEG00000" fits it without padding, and an empty text leaves eight
// blanks.
void storeText(unsigned char* header, int first, const SegyField& field, const char* text) {
    unsigned char* at = header + (field.start - first);
    const std::size_t length = std::strlen(text);
    for (std::size_t i = 0; i < static_cast<std::size_t>(field.width); ++i) {
        at[i] = i < length ? static_cast<unsigned char>(text[i]) : ' ';
    }
}

// These are the start bytes of SEQUENCE_IN_LINE, SEQUENCE_IN_FILE, SAMPLE_COUNT and
// SAMPLE_INTERVAL in trace_field and have to agree with them. Trace header numbering applies, so
// the binary header's own count and interval give false.
bool isOwnField(int start) { return start == 1 || start == 5 || start == 115 || start == 117; }

}  // namespace segy
