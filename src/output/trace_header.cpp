#include "output/trace_header.h"

#include "common/little_endian.h"
#include "core/conversion_state.h"
#include "core/run_settings.h"

namespace output {

namespace {

// Header arithmetic wraps at 16 bits, on purpose.
std::int16_t wrap16(int value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }

// No range check here: number must lie in 1 to HEADER_WORDS.
std::int16_t& at(TraceHeader& header, int number) { return header.words[static_cast<std::size_t>(number - 1)]; }

}  // namespace

std::int16_t word(const TraceHeader& header, int number) {
    if (number < 1 || number > tav::HEADER_WORDS) return 0;
    return header.words[static_cast<std::size_t>(number - 1)];
}

void setWord(TraceHeader& header, int number, std::int16_t value) {
    if (number < 1 || number > tav::HEADER_WORDS) return;
    at(header, number) = value;
    if (number == tav::WORD_SAMPLE_INTERVAL) header.intervalFresh = true;
}

void setSampleCount(TraceHeader& header, std::uint32_t sampleCount) {
    at(header, tav::WORD_SAMPLE_COUNT) = static_cast<std::int16_t>(static_cast<std::uint16_t>(sampleCount & 0xFFFFu));
}

void markDeadTrace(TraceHeader& header, std::int16_t traceIndex) {
    at(header, tav::WORD_CHANNEL) = wrap16(traceIndex + 1);
    at(header, tav::WORD_TRACE_KIND) = tav::TRACE_KIND_DEAD;
}

void finishTraceHeader(TraceHeader& header, core::ConversionState& state, const core::RunSettings& settings) {
    const int i = state.traceIndex;
    at(header, tav::WORD_CHANNEL_COUNT) = state.traceCount;
    at(header, tav::WORD_SSN) = state.ssn;
    at(header, tav::WORD_FILE_NUMBER) = state.currentFileNumber;
    if (at(header, tav::WORD_TRACE_KIND) == 0) at(header, tav::WORD_TRACE_KIND) = tav::TRACE_KIND_LIVE;
    at(header, tav::WORD_TRACE_POSITION) = wrap16(i + 1);
    if (settings.firstChannel != 0) at(header, tav::WORD_CHANNEL) = wrap16(settings.firstChannel + i);
    if (settings.channelCount != 0) at(header, tav::WORD_CHANNEL_COUNT) = settings.channelCount;
    if (i == state.traceCount - 1) {
        at(header, tav::WORD_LAST_TRACE) = 1;
        state.ssn = wrap16(state.ssn + 1);
    }
    at(header, tav::WORD_FLOAT_MARK) = tav::FLOAT_MARK;
    if (state.deadTrace == 0) {
        const int factor = settings.resampleFactor;
        at(header, tav::WORD_SAMPLE_COUNT) = wrap16(at(header, tav::WORD_SAMPLE_COUNT) / factor);
        // Multiplied once for each interval a descriptor string gives, so an
        // interval given once per file is not multiplied again on every trace.
        if (header.intervalFresh) {
            at(header, tav::WORD_SAMPLE_INTERVAL) = wrap16(at(header, tav::WORD_SAMPLE_INTERVAL) * factor);
            header.intervalFresh = false;
        }
    }
}

void clearDeadMark(TraceHeader& header) { at(header, tav::WORD_TRACE_KIND) = 0; }

void clearLastTraceFlag(TraceHeader& header) { at(header, tav::WORD_LAST_TRACE) = 0; }

void recordBytes(const TraceHeader& header, unsigned char* bytes) {
    for (std::size_t k = 0; k < header.words.size(); ++k)
        le::put16(bytes + 2 * k, static_cast<std::uint16_t>(header.words[k]));
}

}  // namespace output
