#include "output/trace_writer.h"

#include <bit>
#include <cstring>

#include "common/little_endian.h"
#include "core/conversion_state.h"
#include "core/program_stop.h"
#include "core/trace_buffers.h"
#include "output/output_file.h"
#include "output/trace_header.h"

void decimateSamples(float* samples, std::int32_t positions, int factor) {
    for (std::int32_t i = 0; i < positions; ++i) samples[i] = samples[static_cast<std::size_t>(i) * factor];
}

void writeFailureStop(OutputFile& output, Console& console) {
    const bool cut = cutToWholeRecords(output);
    console.print("Error during write. Possible disk full condition.\n");
    if (!cut) console.message("The output could not be cut back to its last whole record; it may end in an incomplete record.\n");
    endProgram(console, 1);
}

void writePendingRecords(OutputFile& output, Console& console) {
    if (!flushOutput(output)) writeFailureStop(output, console);
}

namespace {

void serialiseSamples(unsigned char* bytes, const float* samples, std::uint32_t count) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bytes, samples, 4 * static_cast<std::size_t>(count));
    } else {
        for (std::uint32_t i = 0; i < count; ++i) le::putFloat(bytes + 4 * static_cast<std::size_t>(i), samples[i]);
    }
}

}  // namespace

float* samplePlace(OutputFile& output, std::uint32_t sampleCount, Console& console) {
    if constexpr (std::endian::native != std::endian::little) return nullptr;
    const std::size_t size = HEADER_BYTES + 4 * static_cast<std::size_t>(sampleCount);
    unsigned char* bytes = reserveRecord(output, size);
    if (bytes == nullptr) writeFailureStop(output, console);
    output.placedRecord = size;
    // The room is 4-byte aligned: floats may be stored there directly.
    return reinterpret_cast<float*>(bytes + HEADER_BYTES);
}

void writeTrace(TraceHeader& header, TraceBuffers& buffers, std::uint32_t sampleCount, int factor,
                ConversionState& state, OutputFile& output, Console& console) {
    const std::uint32_t kept = sampleCount / static_cast<std::uint32_t>(factor);
    if (factor != 1) {
        // A sample count written by a keyword never takes decimation past the trace.
        const std::int32_t counted = word(header, 58);
        decimateSamples(buffers.samples.data(), counted < static_cast<std::int32_t>(kept) ? counted : static_cast<std::int32_t>(kept),
                        factor);
    }

    const std::size_t size = HEADER_BYTES + 4 * static_cast<std::size_t>(kept);
    const bool placed = factor == 1 && output.placedRecord == size;
    output.placedRecord = 0;
    unsigned char* bytes = reserveRecord(output, size);
    if (bytes != nullptr) {
        recordBytes(header, bytes);
        if (!placed) serialiseSamples(bytes + HEADER_BYTES, buffers.samples.data(), kept);
        commitRecord(output, size);
    }
    if (state.deadTrace != 0) {
        state.deadTrace = 0;
        clearDeadMark(header);
    }
    if (bytes == nullptr) writeFailureStop(output, console);
}
