#pragma once
// The converter's reading of a trace descriptor block, through the SEG-2
// format layer: the dialogue's messages and stops, each string handed to
// the keyword interpreter and the sample count to the TAV header.
#include <cstdint>
#include <vector>

#include "core/trace_buffers.h"

namespace core {
struct Console;
struct ConversionState;
struct DescriptorString;
}  // namespace core

namespace keywords {
struct KeywordTable;
struct KeywordTally;
}  // namespace keywords

namespace output {
struct TraceHeader;
}  // namespace output

namespace seg2 {
struct InputFile;
}  // namespace seg2

namespace convert {

// The current trace's values from its descriptor block; a dead trace leaves
// those of the last good trace.
struct TraceValues {
    std::uint32_t sampleCount = 0;  // ns
    std::uint8_t formatCode = 0;
    std::uint16_t blockSize = 0;    // X
};

enum TraceOutcome { GOOD_TRACE, DEAD_TRACE, ABANDON_FILE };

// The most samples a trace may have; a larger count stops the run.
constexpr std::uint32_t MAX_SAMPLES = 30000;

struct TracePointerTable;

// Ensures the buffers fit ns; which buffer could not be had when memory is
// short (nothing printed).
enum class BufferResult { READY, NO_RAW_BUFFER, NO_FLOAT_BUFFER };
BufferResult sizeTraceBuffers(core::TraceBuffers& buffers, std::uint32_t sampleCount);

// Reads trace state.traceIndex's block and leaves the input at its data:
// GOOD_TRACE, DEAD_TRACE (no trace block id there, or a block size below
// the block's 32-byte head: the trace is marked dead) or ABANDON_FILE (a
// format code the converter cannot read).
TraceOutcome readTraceDescriptor(core::ConversionState& state, seg2::InputFile& input, TraceValues& trace,
                                 const TracePointerTable& pointers, core::TraceBuffers& buffers,
                                 core::DescriptorString& descriptor, const keywords::KeywordTable& keywords,
                                 output::TraceHeader& header, core::Console& console,
                                 keywords::KeywordTally* tally = nullptr);

}  // namespace convert
