#include "tav2segy/trace_headers.h"

#include <cstring>

#include "segy/trace_header.h"

namespace tav2segy {

namespace {

// Compares the start byte alone and returns the first match. Callers test the sign, as -1 means
// that the map does not write the field.
int entryAt(const FieldMap& map, const SegyField& field) {
    for (std::size_t i = 0; i < map.entries.size(); ++i) {
        if (map.entries[i].field.start == field.start) return static_cast<int>(i);
    }
    return -1;
}


}  // namespace

TraceHeaderLayout traceHeaderLayout(const FieldMap& map, std::int16_t samples, std::int16_t interval,
                                    OutputFormat format) {
    TraceHeaderLayout layout;
    layout.map = &map;
    layout.order = format == OutputFormat::SU ? segy::ByteOrder::LITTLE : segy::ByteOrder::BIG;
    layout.sourceX = entryAt(map, trace_field::SOURCE_X);
    layout.groupX = entryAt(map, trace_field::GROUP_X);
    layout.sourceY = entryAt(map, trace_field::SOURCE_Y);
    layout.groupY = entryAt(map, trace_field::GROUP_Y);
    layout.coordinateScalar = entryAt(map, trace_field::COORDINATE_SCALAR);
    layout.computesOffset = layout.sourceX >= 0 && layout.groupX >= 0 && entryAt(map, trace_field::OFFSET) < 0;

    // Every other field starts as zero, the same in either byte order.
    segy::store(layout.start.data(), trace_field::SAMPLE_COUNT, samples, layout.order);
    segy::store(layout.start.data(), trace_field::SAMPLE_INTERVAL, interval, layout.order);
    segy::store(layout.start.data(), trace_field::VERTICALLY_SUMMED, 1, layout.order);
    return layout;
}

void writeTraceHeader(const TraceHeaderLayout& layout, unsigned char* header, std::int64_t sequence,
                      const std::array<std::int16_t, tav::HEADER_WORDS>& words) {
    std::memcpy(header, layout.start.data(), segy::TRACE_HEADER_BYTES);
    const segy::ByteOrder order = layout.order;
    segy::store(header, trace_field::SEQUENCE_IN_LINE, sequence, order);
    segy::store(header, trace_field::SEQUENCE_IN_FILE, sequence, order);
    for (const FieldEntry& entry : layout.map->entries) {
        std::int32_t value = entry.value(words);
        // Rev 1 counts the summed traces from 1: one trace, not summed.
        if (entry.field.start == trace_field::VERTICALLY_SUMMED.start && value < 1) value = 1;
        segy::store(header, entry.field, value, order);
    }
    if (layout.computesOffset) {
        const auto valueOf = [&](int index) -> std::int64_t {
            return index < 0 ? 0 : layout.map->entries[static_cast<std::size_t>(index)].value(words);
        };
        segy::store(header, trace_field::OFFSET,
                    segy::sourceToReceiverOffset(valueOf(layout.sourceX), valueOf(layout.sourceY),
                                                 valueOf(layout.groupX), valueOf(layout.groupY),
                                                 valueOf(layout.coordinateScalar)),
                    order);
    }
}

}  // namespace tav2segy
