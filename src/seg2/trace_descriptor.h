#pragma once
#include <cstdint>
#include <vector>

// The current trace's values from its descriptor block; a dead trace leaves
// those of the last good trace.
struct TraceValues {
    std::uint32_t sampleCount = 0;  // ns
    std::uint8_t formatCode = 0;
    std::uint16_t blockSize = 0;    // X
};

// The raw and float sample buffers, each with room for ns + 10 values. The
// raw buffer holds 8 bytes a value so that one pair serves every format.
struct TraceBuffers {
    std::vector<unsigned char> raw;
    std::vector<float> samples;
    std::uint32_t count = 0;
    bool made = false;
};

enum TraceOutcome { GOOD_TRACE, DEAD_TRACE, ABANDON_FILE };

constexpr std::uint32_t MAX_SAMPLES = 30000;
constexpr std::uint16_t TRACE_BLOCK_ID = 0x4422;
constexpr std::uint16_t TRACE_BLOCK_ID_REVERSED = 0x2244;

struct Console;
struct ConversionState;
struct DescriptorString;
struct KeywordTable;
struct TraceHeader;
struct TracePointerTable;

// Ensures the buffers fit ns; false when memory is short (nothing printed).
enum class BufferResult { READY, NO_RAW_BUFFER, NO_FLOAT_BUFFER };
BufferResult sizeTraceBuffers(TraceBuffers& buffers, std::uint32_t sampleCount);

TraceOutcome readTraceDescriptor(ConversionState& state, const TracePointerTable& pointers,
                                 TraceBuffers& buffers, DescriptorString& descriptor,
                                 const KeywordTable& keywords, TraceHeader& header, Console& console);
