#pragma once
// The TAV SEG-Y record: a header of 120 little-endian 16-bit words, numbered
// from 1, then as many 32-bit floats as word 58 says. The converter writes
// it; tavinfo and tav2segy read it.
#include <cstddef>
#include <cstdint>

namespace tav {

constexpr int HEADER_WORDS = 120;
constexpr std::size_t HEADER_BYTES = 240;
constexpr std::int16_t FLOAT_MARK = 0x55AA;

// The words the converter itself sets.
constexpr int WORD_CHANNEL_COUNT = 2;
constexpr int WORD_FILE_NUMBER = 6;
constexpr int WORD_CHANNEL = 8;
constexpr int WORD_TRACE_POSITION = 14;
constexpr int WORD_TRACE_KIND = 15;
constexpr int WORD_SAMPLE_COUNT = 58;
constexpr int WORD_SAMPLE_INTERVAL = 59;
constexpr int WORD_FLOAT_MARK = 60;
constexpr int WORD_LAST_TRACE = 88;
constexpr int WORD_SSN = 92;

// Values of the trace kind word.
constexpr std::int16_t TRACE_KIND_LIVE = 1;
constexpr std::int16_t TRACE_KIND_DEAD = 2;

}  // namespace tav
