#pragma once
// The sample conversions: little-endian IEEE floats as read from a TAV file
// into big-endian IEEE or IBM floats.
#include <cstddef>
#include <cstdint>

namespace tav2segy {

// What the processor offers the conversions, found once.
struct SampleKernels {
    bool shuffle = false;  // SSSE3 byte shuffle
    bool wide = false;     // AVX2: eight lanes
};
SampleKernels detectSampleKernels();

// count little-endian 4-byte values as big-endian.
void swapInto(unsigned char* to, const unsigned char* from, std::size_t count, const SampleKernels& kernels);

// An IEEE single float (its bits) as an IBM single float (its bits): the
// nearest IBM value, ties to the even fraction; -0 keeps its sign,
// infinities become the largest IBM magnitude with their sign, NaN 0.
std::uint32_t floatToIbm(std::uint32_t floatBits);

// count little-endian IEEE floats as big-endian IBM floats, each as
// floatToIbm converts it, into another buffer. Returns how many were
// infinite or NaN.
std::size_t ibmInto(unsigned char* to, const unsigned char* from, std::size_t count, const SampleKernels& kernels);

}  // namespace tav2segy
