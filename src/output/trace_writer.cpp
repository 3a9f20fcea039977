#include "output/trace_writer.h"

#include "common/little_endian.h"
#include "core/conversion_state.h"
#include "core/program_stop.h"
#include "core/trace_buffers.h"
#include "output/output_file.h"
#include "output/trace_header.h"

void decimateSamples(float* samples, std::int32_t positions, int factor) {
    for (std::int32_t i = 0; i < positions; ++i) samples[i] = samples[static_cast<std::size_t>(i) * factor];
}

void writeFailureStop(Console& console) {
    console.print("Error during write. Possible disk full condition.\n");
    endProgram(console, 1);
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

    output.record.resize(HEADER_BYTES + 4 * static_cast<std::size_t>(kept));
    unsigned char* bytes = output.record.data();
    recordBytes(header, bytes);
    const float* samples = buffers.samples.data();
    for (std::uint32_t i = 0; i < kept; ++i) le::putFloat(bytes + HEADER_BYTES + 4 * static_cast<std::size_t>(i), samples[i]);
    const bool written = writeOutput(output, bytes, output.record.size());

    if (state.deadTrace != 0) {
        state.deadTrace = 0;
        clearDeadMark(header);
    }
    if (!written) writeFailureStop(console);
    ++output.recordsWritten;
}
