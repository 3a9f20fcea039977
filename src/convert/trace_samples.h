#pragma once
// The converter's samples of a trace: decoded through the SEG-2 format
// layer into the run's buffers, or zeros for a dead trace.
#include <cstdint>

#include "seg2/sample_decoding.h"

namespace core {
struct Console;
struct TraceBuffers;
}  // namespace core

namespace seg2 {
struct InputFile;
}  // namespace seg2

namespace convert {

// Reads the data block at the file's position and decodes it into the float
// buffer, or into `destination` when given (room for ns rounded up to a
// multiple of 4); the raw buffer takes a block not in the input's window.
seg2::DecodeResult decodeSamples(seg2::InputFile& input, std::uint8_t formatCode, std::uint32_t sampleCount,
                                 core::TraceBuffers& buffers, float* destination = nullptr);

void zeroDeadTrace(std::uint32_t sampleCount, core::TraceBuffers& buffers, core::Console& console);

}  // namespace convert
