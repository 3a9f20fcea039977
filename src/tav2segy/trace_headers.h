#pragma once
// The 240-byte trace headers, from the field table and the map.
#include <array>
#include <cstdint>

#include "tav/tav_layout.h"
#include "tav2segy/field_map.h"
#include "tav2segy/segy_export.h"

namespace tav2segy {

using segy::TRACE_HEADER_BYTES;

// How every trace header of one export is made.
struct TraceHeaderLayout {
    std::array<unsigned char, TRACE_HEADER_BYTES> start{};  // what every header starts from
    const FieldMap* map = nullptr;
    // Map entries (indexes) of the coordinates when tav2segy computes the
    // offset, -1 when the map does not write that field.
    bool computesOffset = false;
    int coordinateScalar = -1, sourceX = -1, sourceY = -1, groupX = -1, groupY = -1;
    segy::ByteOrder order = segy::ByteOrder::BIG;  // little-endian for Seismic Unix
};

TraceHeaderLayout traceHeaderLayout(const FieldMap& map, std::int16_t samples, std::int16_t interval,
                                    OutputFormat format);

// The header of the exported trace number sequence (from 1).
void writeTraceHeader(const TraceHeaderLayout& layout, unsigned char* header, std::int64_t sequence,
                      const std::array<std::int16_t, tav::HEADER_WORDS>& words);

}  // namespace tav2segy
