#pragma once
#include <array>
#include <cstdint>

#include "tav/tav_layout.h"

namespace core {
struct RunSettings;
struct ConversionState;
}  // namespace core

namespace output {

// The one trace header of the run: 120 signed 16-bit words numbered from 1,
// never cleared, so what a trace or file leaves stays for the next records.
struct TraceHeader {
    std::array<std::int16_t, tav::HEADER_WORDS> words{};
    // Word 59 was written by a descriptor string since it was last multiplied
    // by the decimation factor.
    bool intervalFresh = false;
};

std::int16_t word(const TraceHeader& header, int number);
void setWord(TraceHeader& header, int number, std::int16_t value);
void setSampleCount(TraceHeader& header, std::uint32_t sampleCount);
void markDeadTrace(TraceHeader& header, std::int16_t traceIndex);
// The converter's own words, in their fixed order; advances the SSN on the
// file's last trace.
void finishTraceHeader(TraceHeader& header, core::ConversionState& state, const core::RunSettings& settings);
void clearDeadMark(TraceHeader& header);
void clearLastTraceFlag(TraceHeader& header);
void recordBytes(const TraceHeader& header, unsigned char* bytes);  // HEADER_BYTES bytes

}  // namespace output
