#include "segy/sample_conversion.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "common/little_endian.h"

namespace segy {

namespace {

constexpr std::uint32_t IBM_SIGN = 0x80000000;
constexpr std::uint32_t IBM_LARGEST = 0x7FFFFFFF;
constexpr std::uint32_t IBM_SMALLEST_NORMAL_FRACTION = 0x100000;

// The samples' one big-endian store, of 2, 4 or 8 bytes.
template <typename Bits>
void putBig(unsigned char* to, Bits bits) {
    for (std::size_t i = 0; i < sizeof bits; ++i) to[i] = static_cast<unsigned char>(bits >> (8 * (sizeof bits - 1 - i)));
}


// A plain swap loop compiles to one bswap per value at -O2, and a vector
// byte shuffle needs SSSE3 (pshufb); without it the swap is written as
// shifts and masks on 16-byte vectors, which SSE2 has. Returns how many
// values it swapped, a multiple of four.
[[gnu::always_inline]] inline std::size_t swapByShifts(unsigned char* to, const unsigned char* from,
                                                       std::size_t count) {
    using Lanes = std::uint32_t __attribute__((vector_size(16)));
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        Lanes value;
        std::memcpy(&value, from + 4 * i, sizeof value);
        value = ((value & 0x00FF00FFu) << 8) | ((value >> 8) & 0x00FF00FFu);
        value = (value << 16) | (value >> 16);
        std::memcpy(to + 4 * i, &value, sizeof value);
    }
    return i;
}

// The IBM conversion of a vector of floats at once, for normals and zeros;
// the lanes that hold a subnormal, an infinity or NaN are flagged for the
// exact scalar conversion. A float M * 2^(e-150) with M of 24 bits becomes
// the fraction M >> r, rounded, with the hexadecimal exponent
// (e + 130 + r) / 4 (excess 64), where r = (2 - e) mod 4 aligns the
// exponent to a multiple of four. SSE2 has no per-lane shift by a variable,
// so the shifts by r are chosen by its two bits.
using Lanes4 = std::uint32_t __attribute__((vector_size(16)));
using Masks4 = std::int32_t __attribute__((vector_size(16)));
using Lanes8 = std::uint32_t __attribute__((vector_size(32)));
using Masks8 = std::int32_t __attribute__((vector_size(32)));
using Bytes32 = unsigned char __attribute__((vector_size(32)));

// Converts whole vectors of floats (eight with AVX2, else four); returns
// how many floats it converted and sets anySpecial when one of them needs
// the scalar conversion. One body: a 32-byte vector may not cross a call
// where AVX is not enabled. With AVX2 the shifts by r and the byte swap are
// one instruction each; SSE2 has neither.
template <bool avx2>
[[gnu::always_inline]] inline std::size_t ibmByLanes(unsigned char* to, const unsigned char* from, std::size_t count,
                                                     bool& anySpecial) {
    using Lanes = std::conditional_t<avx2, Lanes8, Lanes4>;
    using Masks = std::conditional_t<avx2, Masks8, Masks4>;
    constexpr std::size_t LANES = sizeof(Lanes) / 4;
    Lanes special{};
    std::size_t i = 0;
    for (; i + LANES <= count; i += LANES) {
        Lanes bits;
        std::memcpy(&bits, from + 4 * i, sizeof bits);
        const Lanes sign = bits & IBM_SIGN;
        const Lanes exponent = (bits >> 23) & 0xFFu;
        const Lanes mantissa = bits & 0x7FFFFFu;
        const Lanes r = (2u - exponent) & 3u;
        Lanes full = mantissa | 0x800000u;
        Lanes fraction;
        if constexpr (avx2) {
            const Lanes power = (Lanes{} + 1u) << r;
            full += ((power >> 1) - 1u + ((full >> r) & 1u)) & (power - 1u);
            fraction = full >> r;
        } else {
            const auto oneBit = reinterpret_cast<Lanes>(-reinterpret_cast<Masks>(r & 1u));
            const auto twoBits = reinterpret_cast<Lanes>(-reinterpret_cast<Masks>(r >> 1));
            // 2^r; half of it and the bits shifted out give ties to even.
            Lanes power = Lanes{} + 1u;
            power = (power & ~oneBit) | ((power << 1) & oneBit);
            power = (power & ~twoBits) | ((power << 2) & twoBits);
            Lanes kept = (full & ~oneBit) | ((full >> 1) & oneBit);
            kept = (kept & ~twoBits) | ((kept >> 2) & twoBits);
            full += ((power >> 1) - 1u + (kept & 1u)) & (power - 1u);
            fraction = (full & ~oneBit) | ((full >> 1) & oneBit);
            fraction = (fraction & ~twoBits) | ((fraction >> 2) & twoBits);
        }
        const auto carried = reinterpret_cast<Lanes>(fraction >> 24 != 0u);
        fraction = (fraction & ~carried) | (IBM_SMALLEST_NORMAL_FRACTION & carried);
        const Lanes hexExponent = ((exponent + 130u + r) >> 2) - carried;
        const auto zeroExponent = reinterpret_cast<Lanes>(exponent == 0u);
        special |= reinterpret_cast<Lanes>(exponent == 0xFFu) | (zeroExponent & reinterpret_cast<Lanes>(mantissa != 0u));
        Lanes ibm = sign | ((hexExponent << 24 | fraction) & ~zeroExponent);
        if constexpr (avx2) {
            const auto bytes = reinterpret_cast<Bytes32>(ibm);
            ibm = reinterpret_cast<Lanes>(__builtin_shufflevector(bytes, bytes, 3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8,
                                                                  15, 14, 13, 12, 19, 18, 17, 16, 23, 22, 21, 20, 27,
                                                                  26, 25, 24, 31, 30, 29, 28));
        } else {
            ibm = ((ibm & 0x00FF00FFu) << 8) | ((ibm >> 8) & 0x00FF00FFu);
            ibm = (ibm << 16) | (ibm >> 16);
        }
        std::memcpy(to + 4 * i, &ibm, sizeof ibm);
    }
    for (std::size_t k = 0; k < LANES; ++k) anySpecial = anySpecial || special[k] != 0;
    return i;
}

#if defined(__x86_64__) || defined(__i386__)
constexpr bool X86 = true;
[[gnu::target("ssse3")]] std::size_t swapByShuffle(unsigned char* to, const unsigned char* from, std::size_t count) {
    using Bytes = unsigned char __attribute__((vector_size(16)));
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        Bytes value;
        std::memcpy(&value, from + 4 * i, sizeof value);
        value = __builtin_shufflevector(value, value, 3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
        std::memcpy(to + 4 * i, &value, sizeof value);
    }
    return i;
}
[[gnu::target("avx2")]] std::size_t ibmByWideLanes(unsigned char* to, const unsigned char* from, std::size_t count,
                                                   bool& anySpecial) {
    return ibmByLanes<true>(to, from, count, anySpecial);
}
#else
constexpr bool X86 = false;
std::size_t swapByShuffle(unsigned char*, const unsigned char*, std::size_t) { return 0; }
std::size_t ibmByWideLanes(unsigned char*, const unsigned char*, std::size_t, bool&) { return 0; }
#endif

std::size_t ibmByNarrowLanes(unsigned char* to, const unsigned char* from, std::size_t count, bool& anySpecial) {
    return ibmByLanes<false>(to, from, count, anySpecial);
}

bool needsScalar(std::uint32_t bits) {
    const std::uint32_t exponent = (bits >> 23) & 0xFF;
    return exponent == 0xFF || (exponent == 0 && (bits & 0x7FFFFF) != 0);
}

}  // namespace

SampleKernels detectSampleKernels() {
    SampleKernels kernels;
#if defined(__x86_64__) || defined(__i386__)
    kernels.shuffle = __builtin_cpu_supports("ssse3");
    kernels.wide = __builtin_cpu_supports("avx2");
#endif
    return kernels;
}

void swapInto(unsigned char* to, const unsigned char* from, std::size_t count, const SampleKernels& kernels) {
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        i = X86 && kernels.shuffle ? swapByShuffle(to, from, count) : swapByShifts(to, from, count);
    }
    for (; i < count; ++i) {
        for (std::size_t k = 0; k < 4; ++k) to[4 * i + k] = from[4 * i + 3 - k];
    }
}

// A float is a double exactly: one rounding, the double's.
std::uint32_t floatToIbm(std::uint32_t floatBits) {
    return doubleToIbm(static_cast<double>(std::bit_cast<float>(floatBits)));
}

std::uint32_t doubleToIbm(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const std::uint32_t sign = (bits >> 63) != 0 ? IBM_SIGN : 0;
    const auto exponent = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    if (exponent == 0x7FF) return mantissa != 0 ? 0 : sign | IBM_LARGEST;
    // Subnormal doubles lie far below half the smallest IBM value.
    if (exponent == 0) return sign;
    // value = full * 2^(exponent - 1075), full of 53 bits; the IBM value is
    // fraction * 16^(hex - 64) / 2^24, so fraction = full >> shift.
    const std::uint64_t full = mantissa | std::uint64_t{1} << 52;
    const int power = exponent - 1023;
    int hex = (power >= 0 ? power / 4 : -((-power + 3) / 4)) + 65;
    if (hex < 0) hex = 0;
    const int shift = 1051 + 4 * (hex - 64) - exponent;
    if (shift >= 54) return sign;
    std::uint64_t fraction = full >> shift;
    const std::uint64_t rest = full & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (fraction & 1u) != 0)) ++fraction;
    if (fraction == (std::uint64_t{1} << 24)) {
        fraction = IBM_SMALLEST_NORMAL_FRACTION;
        ++hex;
    }
    if (hex > 127) return sign | IBM_LARGEST;
    return sign | static_cast<std::uint32_t>(hex) << 24 | static_cast<std::uint32_t>(fraction);
}

std::size_t ibmInto(unsigned char* to, const unsigned char* from, std::size_t count, const SampleKernels& kernels) {
    std::size_t i = 0;
    bool anySpecial = false;
    if constexpr (std::endian::native == std::endian::little) {
        i = X86 && kernels.wide ? ibmByWideLanes(to, from, count, anySpecial)
                                : ibmByNarrowLanes(to, from, count, anySpecial);
    }
    std::size_t nonFinite = 0;
    for (std::size_t k = anySpecial ? 0 : i; k < count; ++k) {
        const std::uint32_t bits = le::get32(from + 4 * k);
        if (k < i && !needsScalar(bits)) continue;
        if (((bits >> 23) & 0xFF) == 0xFF) ++nonFinite;
        putBig(to + 4 * k, floatToIbm(bits));
    }
    return nonFinite;
}

std::size_t sampleBytes(SampleFormat format) {
    switch (format) {
    case SampleFormat::INT8: return 1;
    case SampleFormat::INT16: return 2;
    case SampleFormat::IEEE_DOUBLE: return 8;
    case SampleFormat::IBM_FLOAT:
    case SampleFormat::INT32:
    case SampleFormat::IEEE_FLOAT: break;
    }
    return 4;
}

void int8sInto(unsigned char* to, const std::int8_t* from, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) to[i] = static_cast<unsigned char>(from[i]);
}

void int16sInto(unsigned char* to, const std::int16_t* from, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        putBig(to + 2 * i, static_cast<std::uint16_t>(from[i]));
    }
}

// On a little-endian host the values' bytes are little-endian values, which
// the swap kernels take as they are.
void int32sInto(unsigned char* to, const std::int32_t* from, std::size_t count, const SampleKernels& kernels) {
    if constexpr (std::endian::native == std::endian::little) {
        swapInto(to, reinterpret_cast<const unsigned char*>(from), count, kernels);
    } else {
        for (std::size_t i = 0; i < count; ++i) putBig(to + 4 * i, static_cast<std::uint32_t>(from[i]));
    }
}

void floatsInto(unsigned char* to, const float* from, std::size_t count, const SampleKernels& kernels) {
    if constexpr (std::endian::native == std::endian::little) {
        swapInto(to, reinterpret_cast<const unsigned char*>(from), count, kernels);
    } else {
        for (std::size_t i = 0; i < count; ++i) putBig(to + 4 * i, std::bit_cast<std::uint32_t>(from[i]));
    }
}

void doublesInto(unsigned char* to, const double* from, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const auto bits = std::bit_cast<std::uint64_t>(from[i]);
        putBig(to + 8 * i, bits);
    }
}

std::size_t floatsAsIbmInto(unsigned char* to, const float* from, std::size_t count, const SampleKernels& kernels) {
    if constexpr (std::endian::native == std::endian::little) {
        return ibmInto(to, reinterpret_cast<const unsigned char*>(from), count, kernels);
    }
    std::size_t nonFinite = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto bits = std::bit_cast<std::uint32_t>(from[i]);
        if (((bits >> 23) & 0xFF) == 0xFF) ++nonFinite;
        putBig(to + 4 * i, floatToIbm(bits));
    }
    return nonFinite;
}

}  // namespace segy

namespace segy {

SampleFormat readableFormat(int formatCode) {
    switch (formatCode) {
    case 1: return SampleFormat::IBM_FLOAT;
    case 2: return SampleFormat::INT32;
    case 3: return SampleFormat::INT16;
    case 6: return SampleFormat::IEEE_DOUBLE;
    default: return SampleFormat::IEEE_FLOAT;
    }
}

double ibmToDouble(std::uint32_t ibm) {
    const int exponent = static_cast<int>((ibm >> 24) & 0x7F) - 64;
    const double magnitude = std::ldexp(static_cast<double>(ibm & 0x00FFFFFF), 4 * exponent - 24);
    return (ibm & IBM_SIGN) != 0 ? -magnitude : magnitude;
}

void floatsLittleEndianInto(unsigned char* to, const float* from, std::size_t count) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(to, from, count * 4);
    } else {
        for (std::size_t i = 0; i < count; ++i) le::putFloat(to + 4 * i, from[i]);
    }
}

namespace {

template <typename Bits>
Bits getInOrder(const unsigned char* from, ByteOrder order) {
    Bits bits = 0;
    for (std::size_t i = 0; i < sizeof bits; ++i) {
        bits = static_cast<Bits>((bits << 8) | from[order == ByteOrder::BIG ? i : sizeof bits - 1 - i]);
    }
    return bits;
}

float nearestFloat(double value) {
    constexpr double largest = std::numeric_limits<float>::max();
    if (value > largest) return std::numeric_limits<float>::max();
    if (value < -largest) return -std::numeric_limits<float>::max();
    return static_cast<float>(value);
}

std::uint64_t doublesAsInt8s(unsigned char* to, const double* from, std::size_t count, double factor, bool) {
    for (std::size_t i = 0; i < count; ++i) to[i] = static_cast<unsigned char>(static_cast<std::int8_t>(from[i] * factor));
    return 0;
}

std::uint64_t doublesAsInt16s(unsigned char* to, const double* from, std::size_t count, double factor, bool) {
    for (std::size_t i = 0; i < count; ++i) {
        putBig(to + 2 * i, static_cast<std::uint16_t>(static_cast<std::int16_t>(from[i] * factor)));
    }
    return 0;
}

std::uint64_t doublesAsInt32s(unsigned char* to, const double* from, std::size_t count, double factor, bool) {
    for (std::size_t i = 0; i < count; ++i) {
        putBig(to + 4 * i, static_cast<std::uint32_t>(static_cast<std::int32_t>(from[i] * factor)));
    }
    return 0;
}

std::uint64_t doublesAsDoubles(unsigned char* to, const double* from, std::size_t count, double factor, bool) {
    for (std::size_t i = 0; i < count; ++i) putBig(to + 8 * i, std::bit_cast<std::uint64_t>(from[i] * factor));
    return 0;
}

template <ByteOrder order>
std::uint64_t doublesAsFloats(unsigned char* to, const double* from, std::size_t count, double factor,
                              bool counting) {
    std::uint64_t inexact = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double value = from[i] * factor;
        const float kept = nearestFloat(value);
        const auto bits = std::bit_cast<std::uint32_t>(kept);
        if constexpr (order == ByteOrder::BIG) putBig(to + 4 * i, bits);
        else le::put32(to + 4 * i, bits);
        if (counting && static_cast<double>(kept) != value && !std::isnan(value)) ++inexact;
    }
    return inexact;
}

std::uint64_t doublesAsIbm(unsigned char* to, const double* from, std::size_t count, double factor, bool counting) {
    std::uint64_t inexact = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double value = from[i] * factor;
        const std::uint32_t ibm = doubleToIbm(value);
        if (counting && !std::isnan(value) && ibmToDouble(ibm) != value) ++inexact;
        putBig(to + 4 * i, ibm);
    }
    return inexact;
}

template <ByteOrder order>
void decodeIbm(const unsigned char* from, std::size_t count, float* to) {
    constexpr double LARGEST = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < count; ++i) {
        to[i] = static_cast<float>(std::clamp(ibmToDouble(getInOrder<std::uint32_t>(from + 4 * i, order)), -LARGEST, LARGEST));
    }
}

template <ByteOrder order>
void decodeInt32(const unsigned char* from, std::size_t count, float* to) {
    for (std::size_t i = 0; i < count; ++i) {
        to[i] = static_cast<float>(static_cast<std::int32_t>(getInOrder<std::uint32_t>(from + 4 * i, order)));
    }
}

template <ByteOrder order>
void decodeInt16(const unsigned char* from, std::size_t count, float* to) {
    for (std::size_t i = 0; i < count; ++i) {
        to[i] = static_cast<float>(static_cast<std::int16_t>(getInOrder<std::uint16_t>(from + 2 * i, order)));
    }
}

void decodeInt8(const unsigned char* from, std::size_t count, float* to) {
    for (std::size_t i = 0; i < count; ++i) to[i] = static_cast<float>(static_cast<std::int8_t>(from[i]));
}

template <ByteOrder order>
void decodeFloat(const unsigned char* from, std::size_t count, float* to) {
    for (std::size_t i = 0; i < count; ++i) to[i] = std::bit_cast<float>(getInOrder<std::uint32_t>(from + 4 * i, order));
}

template <ByteOrder order>
void decodeDouble(const unsigned char* from, std::size_t count, float* to) {
    constexpr double LARGEST = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < count; ++i) {
        const double value = std::bit_cast<double>(getInOrder<std::uint64_t>(from + 8 * i, order));
        to[i] = std::isfinite(value) ? static_cast<float>(std::clamp(value, -LARGEST, LARGEST)) : static_cast<float>(value);
    }
}

template <ByteOrder order>
SampleDecoder decoderIn(SampleFormat format) {
    switch (format) {
    case SampleFormat::IBM_FLOAT: return decodeIbm<order>;
    case SampleFormat::INT32: return decodeInt32<order>;
    case SampleFormat::INT16: return decodeInt16<order>;
    case SampleFormat::IEEE_DOUBLE: return decodeDouble<order>;
    case SampleFormat::INT8: return decodeInt8;
    case SampleFormat::IEEE_FLOAT: break;
    }
    return decodeFloat<order>;
}

}  // namespace

DoublesConversion doublesConversion(SampleFormat format, ByteOrder order) {
    if (order == ByteOrder::LITTLE) return doublesAsFloats<ByteOrder::LITTLE>;
    switch (format) {
    case SampleFormat::INT16: return doublesAsInt16s;
    case SampleFormat::INT32: return doublesAsInt32s;
    case SampleFormat::IEEE_DOUBLE: return doublesAsDoubles;
    case SampleFormat::IBM_FLOAT: return doublesAsIbm;
    case SampleFormat::INT8: return doublesAsInt8s;
    case SampleFormat::IEEE_FLOAT: break;
    }
    return doublesAsFloats<ByteOrder::BIG>;
}

SampleDecoder sampleDecoder(SampleFormat format, ByteOrder order) {
    return order == ByteOrder::BIG ? decoderIn<ByteOrder::BIG>(format) : decoderIn<ByteOrder::LITTLE>(format);
}

}  // namespace segy
