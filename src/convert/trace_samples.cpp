#include "convert/trace_samples.h"

#include <algorithm>

#include "core/console.h"
#include "core/trace_buffers.h"

namespace convert {

seg2::DecodeResult decodeSamples(seg2::InputFile& input, std::uint8_t formatCode, std::uint32_t sampleCount,
                                 core::TraceBuffers& buffers, float* destination) {
    float* samples = destination != nullptr ? destination : buffers.samples.data();
    return seg2::decodeDataBlock(input, formatCode, sampleCount, buffers.raw.data(), samples);
}

void zeroDeadTrace(std::uint32_t sampleCount, core::TraceBuffers& buffers, core::Console& console) {
    console.print("\nZeroing %d numsamples ", static_cast<int>(sampleCount));
    std::fill_n(buffers.samples.data(), sampleCount, 0.0f);
}

}  // namespace convert
