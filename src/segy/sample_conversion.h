#pragma once
// The sample conversions: little-endian IEEE floats (as a TAV file holds
// them) into big-endian IEEE or IBM floats, and the host's values into the
// big-endian bytes of every sample format an exporter writes.
#include <cstddef>
#include <cstdint>

#include "segy/segy_fields.h"

namespace segy {

// The sample format codes of the binary header (IEEE double from revision 2 on).
enum class SampleFormat : int {
    IBM_FLOAT = 1,
    INT32 = 2,
    INT16 = 3,
    IEEE_FLOAT = 5,
    IEEE_DOUBLE = 6,
    INT8 = 8,
};

// Bytes one sample takes.
std::size_t sampleBytes(SampleFormat format);
// A format code as a reader takes it: the codes it knows, any other read as
// IEEE floats.
SampleFormat readableFormat(int formatCode);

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

// A double as an IBM single float (its bits), rounded once: the nearest IBM
// value, ties to the even fraction, so 32-bit integers and doubles are not
// rounded through a float first. Beyond the largest IBM magnitude it is held
// there; below the smallest it is the nearest unnormalised value at the
// lowest exponent, or zero with its sign. NaN 0.
std::uint32_t doubleToIbm(double value);

// count little-endian IEEE floats as big-endian IBM floats, each as
// floatToIbm converts it, into another buffer. Returns how many were
// infinite or NaN.
std::size_t ibmInto(unsigned char* to, const unsigned char* from, std::size_t count, const SampleKernels& kernels);

// count values of the host as big-endian samples of their format: int8 (8),
// int16 (3), int32 (2), IEEE float (5), IEEE double (6).
void int8sInto(unsigned char* to, const std::int8_t* from, std::size_t count);
void int16sInto(unsigned char* to, const std::int16_t* from, std::size_t count);
void int32sInto(unsigned char* to, const std::int32_t* from, std::size_t count, const SampleKernels& kernels);
void floatsInto(unsigned char* to, const float* from, std::size_t count, const SampleKernels& kernels);
void doublesInto(unsigned char* to, const double* from, std::size_t count);
// count floats of the host as IBM floats (1), each as floatToIbm converts
// it. Returns how many were infinite or NaN.
std::size_t floatsAsIbmInto(unsigned char* to, const float* from, std::size_t count, const SampleKernels& kernels);

// An IBM single float (its bits) as the double it is exactly.
double ibmToDouble(std::uint32_t ibm);

// count floats of the host as little-endian floats (Seismic Unix's samples).
void floatsLittleEndianInto(unsigned char* to, const float* from, std::size_t count);

// count doubles, each times factor, as samples of format in the byte order:
// big-endian int16, int32, IEEE float, IEEE double or IBM float, or
// Seismic Unix's little-endian IEEE floats. The integers are within their
// format's range (the plan sees to it); floats beyond the float range are
// held at its ends. With counting, returns how many (NaN aside) the format
// could not hold exactly; else 0. One loop a format, chosen once.
using DoublesConversion = std::uint64_t (*)(unsigned char* to, const double* from, std::size_t count, double factor,
                                            bool counting);
DoublesConversion doublesConversion(SampleFormat format, ByteOrder order);

// count samples of format in the byte order as floats: IBM (1), int32 (2),
// int16 (3), IEEE float (5), IEEE double (6, held at the float range's
// ends), int8 (8). One loop a format and order, chosen once.
using SampleDecoder = void (*)(const unsigned char* from, std::size_t count, float* to);
SampleDecoder sampleDecoder(SampleFormat format, ByteOrder order);

}  // namespace segy
