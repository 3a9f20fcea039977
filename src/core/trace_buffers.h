#pragma once
#include <cstdint>
#include <vector>

namespace core {

// The raw and float sample buffers, each with room for ns + 10 values. The
// raw buffer holds 8 bytes a value so that one pair serves every format.
struct TraceBuffers {
    std::vector<unsigned char> raw;
    std::vector<float> samples;
    std::uint32_t count = 0;
    bool made = false;
};

}  // namespace core
