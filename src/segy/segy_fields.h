#pragma once
// The fields of the SEG-Y trace and binary headers (revision 1 and the
// fields revision 2 adds), of the first trace header extension, and the one
// way their values are stored: big-endian at the field's bytes.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace segy {

constexpr std::size_t TEXT_HEADER_BYTES = 3200;
constexpr std::size_t BINARY_HEADER_BYTES = 400;
constexpr int BINARY_HEADER_FIRST_BYTE = 3201;
constexpr std::size_t FILE_HEADER_BYTES = TEXT_HEADER_BYTES + BINARY_HEADER_BYTES;
constexpr std::size_t TRACE_HEADER_BYTES = 240;

enum class FieldKind {
    INTEGER,  // two's complement, or unsigned
    DOUBLE,   // IEEE double
    TEXT,     // characters, as given
};

struct SegyField {
    int start = 0;        // first byte, from 1 (binary header: from 3201)
    int width = 0;        // 1, 2, 4 or 8 bytes
    bool isSigned = true; // two's complement; else an unsigned value
    const char* name = "";
    FieldKind kind = FieldKind::INTEGER;

    int last() const { return start + width - 1; }
    // The range of an integer field; an unsigned 8-byte field reaches only
    // the largest signed 64-bit value here.
    std::int64_t lowest() const;
    std::int64_t highest() const;
};

// A table of fields, in byte order.
struct SegyFieldTable {
    const SegyField* fields;
    int count;
};

// Every revision 1 trace header field; a field map writes only these.
SegyFieldTable segyFields();
// The trace header field that starts at byte start, if any.
std::optional<SegyField> segyFieldAt(int start);
// Every binary header field of revision 2 (revision 1's among them).
SegyFieldTable binaryHeaderFields();
// Every field of trace header extension 1 (bytes from 1, as a trace header).
SegyFieldTable traceExtensionFields();

// The fields an exporter fills itself: sequence numbers, sample count and interval.
bool isOwnField(int start);

// Bytes 181-240: Seismic Unix keeps its own fields there.
constexpr int SU_OWN_FIRST_BYTE = 181;

// Trace header fields named in code.
namespace trace_field {
inline constexpr SegyField SEQUENCE_IN_LINE{1, 4, true, "trace sequence number within line"};
inline constexpr SegyField SEQUENCE_IN_FILE{5, 4, true, "trace sequence number within file"};
inline constexpr SegyField IDENTIFICATION{29, 2, true, "trace identification code"};
inline constexpr SegyField VERTICALLY_SUMMED{31, 2, true, "vertically summed traces"};
inline constexpr SegyField OFFSET{37, 4, true, "source to receiver distance"};
inline constexpr SegyField COORDINATE_SCALAR{71, 2, true, "coordinate scalar"};
inline constexpr SegyField SOURCE_X{73, 4, true, "source X"};
inline constexpr SegyField SOURCE_Y{77, 4, true, "source Y"};
inline constexpr SegyField GROUP_X{81, 4, true, "group X"};
inline constexpr SegyField GROUP_Y{85, 4, true, "group Y"};
inline constexpr SegyField SAMPLE_COUNT{115, 2, true, "number of samples"};
inline constexpr SegyField SAMPLE_INTERVAL{117, 2, true, "sample interval"};
// Revision 2 reads the count as unsigned, and names the header in its last bytes.
inline constexpr SegyField SAMPLE_COUNT_REV2{115, 2, false, "number of samples"};
inline constexpr SegyField HEADER_NAME{233, 8, false, "header name", FieldKind::TEXT};
}  // namespace trace_field

// Binary header fields named in code, by their byte in the file.
namespace binary_field {
inline constexpr SegyField JOB_ID{3201, 4, true, "job identification number"};
inline constexpr SegyField LINE_NUMBER{3205, 4, true, "line number"};
inline constexpr SegyField TRACES_PER_ENSEMBLE{3213, 2, true, "data traces per ensemble"};
inline constexpr SegyField SAMPLE_INTERVAL{3217, 2, true, "sample interval"};
inline constexpr SegyField ORIGINAL_SAMPLE_INTERVAL{3219, 2, true, "original sample interval"};
inline constexpr SegyField SAMPLE_COUNT{3221, 2, true, "samples per data trace"};
inline constexpr SegyField ORIGINAL_SAMPLE_COUNT{3223, 2, true, "original samples per data trace"};
inline constexpr SegyField FORMAT_CODE{3225, 2, true, "data sample format code"};
inline constexpr SegyField ENSEMBLE_FOLD{3227, 2, true, "ensemble fold"};
inline constexpr SegyField SORTING_CODE{3229, 2, true, "trace sorting code"};
inline constexpr SegyField VERTICAL_SUM{3231, 2, true, "vertical sum code"};
inline constexpr SegyField MEASUREMENT_SYSTEM{3255, 2, true, "measurement system"};
inline constexpr SegyField EXTENDED_SAMPLE_COUNT{3269, 4, true, "extended samples per data trace"};
inline constexpr SegyField EXTENDED_SAMPLE_INTERVAL{3273, 8, true, "extended sample interval", FieldKind::DOUBLE};
inline constexpr SegyField EXTENDED_ORIGINAL_SAMPLE_INTERVAL{3281, 8, true, "extended original sample interval",
                                                             FieldKind::DOUBLE};
inline constexpr SegyField EXTENDED_ORIGINAL_SAMPLE_COUNT{3289, 4, true, "extended original samples per data trace"};
inline constexpr SegyField BYTE_ORDER_CONSTANT{3297, 4, true, "byte order constant"};
// Revision 1 reads the revision as one 16-bit word: 0x0100.
inline constexpr SegyField REVISION{3501, 2, false, "SEG Y format revision number"};
inline constexpr SegyField MAJOR_REVISION{3501, 1, false, "major revision number"};
inline constexpr SegyField MINOR_REVISION{3502, 1, false, "minor revision number"};
inline constexpr SegyField FIXED_LENGTH{3503, 2, true, "fixed length trace flag"};
inline constexpr SegyField EXTENDED_HEADERS{3505, 2, true, "number of extended textual file headers"};
inline constexpr SegyField TRACE_EXTENSIONS{3507, 4, true, "maximum additional trace headers"};
inline constexpr SegyField TIME_BASIS{3511, 2, true, "time basis code"};
inline constexpr SegyField TRACE_COUNT{3513, 8, false, "number of traces in the file"};
inline constexpr SegyField FIRST_TRACE_OFFSET{3521, 8, false, "byte offset of the first trace"};
}  // namespace binary_field

constexpr std::int64_t BYTE_ORDER_VALUE = 0x01020304;

// Fields of trace header extension 1 named in code.
namespace extension_field {
inline constexpr SegyField SEQUENCE_IN_LINE{1, 8, false, "trace sequence number within line"};
inline constexpr SegyField SEQUENCE_IN_FILE{9, 8, false, "trace sequence number within file"};
inline constexpr SegyField FIELD_RECORD{17, 8, true, "original field record number"};
inline constexpr SegyField ENSEMBLE{25, 8, true, "ensemble number"};
inline constexpr SegyField GROUP_ELEVATION{33, 8, true, "receiver group elevation", FieldKind::DOUBLE};
inline constexpr SegyField SOURCE_ELEVATION{49, 8, true, "surface elevation at source", FieldKind::DOUBLE};
inline constexpr SegyField SOURCE_DEPTH{57, 8, true, "source depth below surface", FieldKind::DOUBLE};
inline constexpr SegyField GROUP_DATUM{65, 8, true, "datum elevation at receiver group", FieldKind::DOUBLE};
inline constexpr SegyField SOURCE_DATUM{73, 8, true, "datum elevation at source", FieldKind::DOUBLE};
inline constexpr SegyField SOURCE_X{97, 8, true, "source X", FieldKind::DOUBLE};
inline constexpr SegyField SOURCE_Y{105, 8, true, "source Y", FieldKind::DOUBLE};
inline constexpr SegyField GROUP_X{113, 8, true, "group X", FieldKind::DOUBLE};
inline constexpr SegyField GROUP_Y{121, 8, true, "group Y", FieldKind::DOUBLE};
inline constexpr SegyField OFFSET{129, 8, true, "source to receiver distance", FieldKind::DOUBLE};
inline constexpr SegyField SAMPLE_COUNT{137, 4, false, "number of samples"};
inline constexpr SegyField NANOSECONDS{141, 4, true, "nanoseconds of the second"};
inline constexpr SegyField SAMPLE_INTERVAL{145, 8, true, "sample interval in microseconds", FieldKind::DOUBLE};
inline constexpr SegyField DEVICE{153, 4, true, "cable number or recording device"};
inline constexpr SegyField EXTENSION_COUNT{157, 2, false, "trace header extensions"};
inline constexpr SegyField LAST_TRACE{159, 2, true, "last trace flag"};
inline constexpr SegyField HEADER_NAME{233, 8, false, "header name", FieldKind::TEXT};
}  // namespace extension_field

// Stores value big-endian into the field's bytes of a header whose first
// byte is byte first (1 for a trace header, 3201 for the binary header).
// The value fits the field (the map reader and the callers see to it).
inline void storeBigEndian(unsigned char* header, int first, const SegyField& field, std::int64_t value) {
    const auto bits = static_cast<std::uint64_t>(value);
    unsigned char* at = header + (field.start - first);
    for (int i = 0; i < field.width; ++i) at[i] = static_cast<unsigned char>(bits >> (8 * (field.width - 1 - i)));
}

// An 8-byte field that holds an IEEE double.
inline void storeBigEndianDouble(unsigned char* header, int first, const SegyField& field, double value) {
    storeBigEndian(header, first, field, static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(value)));
}

// A text field: the characters as given, cut or padded with blanks to its width.
void storeText(unsigned char* header, int first, const SegyField& field, const char* text);

// The names of revision 2's headers, in ASCII.
inline constexpr char STANDARD_HEADER_NAME[] = "SEG00000";
inline constexpr char EXTENSION_1_NAME[] = "SEG00001";

}  // namespace segy
