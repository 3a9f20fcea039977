#include "output/trace_header.h"

#include "common/little_endian.h"
#include "run/conversion_state.h"
#include "run/run_settings.h"

namespace {

// Header arithmetic wraps at 16 bits, on purpose.
std::int16_t wrap16(int value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }

std::int16_t& at(TraceHeader& header, int number) { return header.words[static_cast<std::size_t>(number - 1)]; }

}  // namespace

std::int16_t word(const TraceHeader& header, int number) {
    if (number < 1 || number > HEADER_WORDS) return 0;
    return header.words[static_cast<std::size_t>(number - 1)];
}

void setWord(TraceHeader& header, int number, std::int16_t value) {
    if (number < 1 || number > HEADER_WORDS) return;
    at(header, number) = value;
    if (number == 59) header.intervalFresh = true;
}

void setSampleCount(TraceHeader& header, std::uint32_t sampleCount) {
    at(header, 58) = static_cast<std::int16_t>(static_cast<std::uint16_t>(sampleCount & 0xFFFFu));
}

void markDeadTrace(TraceHeader& header, std::int16_t traceIndex) {
    at(header, 8) = wrap16(traceIndex + 1);
    at(header, 15) = 2;
}

void finishTraceHeader(TraceHeader& header, ConversionState& state, const RunSettings& settings) {
    const int i = state.traceIndex;
    at(header, 2) = state.traceCount;
    at(header, 92) = state.ssn;
    at(header, 6) = state.currentFileNumber;
    if (at(header, 15) == 0) at(header, 15) = 1;
    at(header, 14) = wrap16(i + 1);
    if (settings.firstChannel != 0) at(header, 8) = wrap16(settings.firstChannel + i);
    if (settings.channelCount != 0) at(header, 2) = settings.channelCount;
    if (i == state.traceCount - 1) {
        at(header, LAST_TRACE_FLAG) = 1;
        state.ssn = wrap16(state.ssn + 1);
    }
    at(header, 60) = FLOAT_MARK;
    if (state.deadTrace == 0) {
        const int factor = settings.resampleFactor;
        at(header, 58) = wrap16(at(header, 58) / factor);
        // Multiplied once for each interval a descriptor string gives, so an
        // interval given once per file is not multiplied again on every trace.
        if (header.intervalFresh) {
            at(header, 59) = wrap16(at(header, 59) * factor);
            header.intervalFresh = false;
        }
    }
}

void clearDeadMark(TraceHeader& header) { at(header, 15) = 0; }

void clearLastTraceFlag(TraceHeader& header) { at(header, LAST_TRACE_FLAG) = 0; }

void recordBytes(const TraceHeader& header, unsigned char* bytes) {
    for (std::size_t k = 0; k < header.words.size(); ++k)
        le::put16(bytes + 2 * k, static_cast<std::uint16_t>(header.words[k]));
}
