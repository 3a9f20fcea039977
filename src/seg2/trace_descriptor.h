#pragma once
#include <cstdint>
#include <vector>

#include "core/trace_buffers.h"

// The current trace's values from its descriptor block; a dead trace leaves
// those of the last good trace.
struct TraceValues {
    std::uint32_t sampleCount = 0;  // ns
    std::uint8_t formatCode = 0;
    std::uint16_t blockSize = 0;    // X
};


enum TraceOutcome { GOOD_TRACE, DEAD_TRACE, ABANDON_FILE };

constexpr std::uint32_t MAX_SAMPLES = 30000;
constexpr std::uint16_t TRACE_BLOCK_ID = 0x4422;
constexpr std::uint16_t TRACE_BLOCK_ID_REVERSED = 0x2244;

struct Console;
struct ConversionState;
struct DescriptorString;
struct InputFile;
struct KeywordTable;
struct KeywordTally;
struct TraceHeader;
struct TracePointerTable;

// Ensures the buffers fit ns; false when memory is short (nothing printed).
enum class BufferResult { READY, NO_RAW_BUFFER, NO_FLOAT_BUFFER };
BufferResult sizeTraceBuffers(TraceBuffers& buffers, std::uint32_t sampleCount);

TraceOutcome readTraceDescriptor(ConversionState& state, InputFile& input, TraceValues& trace,
                                 const TracePointerTable& pointers, TraceBuffers& buffers, DescriptorString& descriptor,
                                 const KeywordTable& keywords, TraceHeader& header, Console& console,
                                 KeywordTally* tally = nullptr);
