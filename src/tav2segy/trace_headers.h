#pragma once
// The 240-byte trace headers, from the field table and the map.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/tav_layout.h"
#include "tav2segy/field_map.h"
#include "tav2segy/segy_export.h"

namespace tav2segy {

constexpr std::size_t TRACE_HEADER_BYTES = 240;

// How every trace header of one export is made.
struct TraceHeaderLayout {
    std::array<unsigned char, TRACE_HEADER_BYTES> start{};  // what every header starts from
    const FieldMap* map = nullptr;
    // Map entries (indexes) of the coordinates when tav2segy computes the
    // offset, -1 when the map does not write that field.
    bool computesOffset = false;
    int coordinateScalar = -1, sourceX = -1, sourceY = -1, groupX = -1, groupY = -1;
    std::vector<SegyField> writtenFields;  // every field a header may fill
    bool littleEndian = false;             // Seismic Unix
};

TraceHeaderLayout traceHeaderLayout(const FieldMap& map, std::int16_t samples, std::int16_t interval,
                                    OutputFormat format);

// The header of the exported trace number sequence (from 1).
void writeTraceHeader(const TraceHeaderLayout& layout, unsigned char* header, std::int64_t sequence,
                      const std::array<std::int16_t, HEADER_WORDS>& words);

// The signed source-to-receiver distance in whole units of the coordinates
// after the coordinate scalar (0 taken as 1), rounded half away from zero:
// negative where the receiver's x is smaller than the source's (with equal
// x, its y). Beyond the 4-byte field it stays at the field's end.
std::int32_t sourceToReceiverOffset(std::int64_t sourceX, std::int64_t sourceY, std::int64_t groupX,
                                    std::int64_t groupY, std::int64_t scalar);

}  // namespace tav2segy
