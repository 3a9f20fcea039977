#pragma once
// The fields of the SEG-Y revision 1 trace and binary headers, and the one
// way their values are stored: big-endian at the field's bytes.
#include <cstdint>
#include <optional>

namespace tav2segy {

struct SegyField {
    int start = 0;        // first byte, from 1 (binary header: from 3201)
    int width = 0;        // 2 or 4 bytes
    bool isSigned = true; // two's complement; else an unsigned value
    const char* name = "";

    int last() const { return start + width - 1; }
    std::int64_t lowest() const;
    std::int64_t highest() const;
};

// The trace header field that starts at byte start, if any.
std::optional<SegyField> segyFieldAt(int start);

// Every trace header field, in byte order.
struct SegyFieldTable {
    const SegyField* fields;
    int count;
};
SegyFieldTable segyFields();

// The fields tav2segy fills itself: sequence numbers, sample count and interval.
bool isOwnField(int start);

// Bytes 181-240: Seismic Unix keeps its own fields there.
constexpr int SU_OWN_FIRST_BYTE = 181;

// Trace header fields tav2segy names in code.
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
}  // namespace trace_field

// The binary header fields tav2segy writes, by their byte in the file.
namespace binary_field {
inline constexpr SegyField TRACES_PER_ENSEMBLE{3213, 2, true, "data traces per ensemble"};
inline constexpr SegyField SAMPLE_INTERVAL{3217, 2, true, "sample interval"};
inline constexpr SegyField SAMPLE_COUNT{3221, 2, true, "samples per data trace"};
inline constexpr SegyField FORMAT_CODE{3225, 2, true, "data sample format code"};
inline constexpr SegyField ENSEMBLE_FOLD{3227, 2, true, "ensemble fold"};
inline constexpr SegyField SORTING_CODE{3229, 2, true, "trace sorting code"};
inline constexpr SegyField MEASUREMENT_SYSTEM{3255, 2, true, "measurement system"};
inline constexpr SegyField REVISION{3501, 2, false, "SEG Y format revision number"};
inline constexpr SegyField FIXED_LENGTH{3503, 2, true, "fixed length trace flag"};
inline constexpr SegyField EXTENDED_HEADERS{3505, 2, true, "number of extended textual file headers"};
}  // namespace binary_field

// Stores value big-endian into the field's bytes of a header whose first
// byte is byte first (1 for a trace header, 3201 for the binary header).
// The value fits the field (the map reader and the callers see to it).
inline void storeBigEndian(unsigned char* header, int first, const SegyField& field, std::int64_t value) {
    const auto bits = static_cast<std::uint64_t>(value);
    unsigned char* at = header + (field.start - first);
    for (int i = 0; i < field.width; ++i) at[i] = static_cast<unsigned char>(bits >> (8 * (field.width - 1 - i)));
}

}  // namespace tav2segy
