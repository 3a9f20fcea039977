#pragma once
// What an IBM float written for an IEEE float must be, as a property: the
// IBM value nearest the float, neither neighbour nearer, ties to the even
// fraction; normalised; the special values as tav2segy defines them.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace ibmtest {

// The exact value of IBM bits, as a double (every IBM single value is one).
inline const std::array<double, 128> IBM_SCALES = [] {
    std::array<double, 128> powers{};
    for (int exponent = 0; exponent < 128; ++exponent) {
        powers[static_cast<std::size_t>(exponent)] = std::ldexp(1.0, 4 * exponent - 256 - 24);
    }
    return powers;
}();

inline double ibmValue(std::uint32_t bits) {
    const auto fraction = static_cast<double>(bits & 0xFFFFFF);
    const double magnitude = fraction * IBM_SCALES[(bits >> 24) & 0x7F];
    return (bits & 0x80000000u) != 0 ? -magnitude : magnitude;
}

// nullptr when ibm is right for the finite value, a normal IBM magnitude
// (not beyond the largest, not below the smallest normal), else why not.
inline const char* ibmFaultOfValue(double value, std::uint32_t ibm) {
    const std::uint32_t sign = std::signbit(value) ? 0x80000000u : 0;
    if ((ibm & 0x80000000u) != sign) return "the sign differs";
    const std::uint32_t fraction = ibm & 0xFFFFFF;
    if (value == 0) return (ibm & 0x7FFFFFFFu) == 0 ? nullptr : "zero is not 0";
    if (fraction < 0x100000) return "the fraction is not normalised";
    // Magnitudes only: the two neighbours of the result in IBM, exactly.
    const double target = std::fabs(value);
    const std::uint32_t magnitude = ibm & 0x7FFFFFFFu;
    const double got = ibmValue(magnitude);
    const double below = fraction == 0x100000 ? ibmValue(magnitude - 0x01000000u + 0xEFFFFFu) : ibmValue(magnitude - 1);
    const double above = fraction == 0xFFFFFF ? ibmValue(magnitude + 1 + 0x00F00000u) : ibmValue(magnitude + 1);
    const double error = std::fabs(got - target);
    // Every difference here is exact: the values lie within a factor of two.
    if (std::fabs(below - target) < error) return "the IBM value below is nearer";
    if (std::fabs(above - target) < error) return "the IBM value above is nearer";
    const bool tie = std::fabs(below - target) == error || std::fabs(above - target) == error;
    if (tie && (fraction & 1u) != 0) return "a tie not rounded to the even fraction";
    return nullptr;
}

// nullptr when ibm is right for the float with these bits, else why not.
inline const char* ibmFault(std::uint32_t floatBits, std::uint32_t ibm) {
    const float value = std::bit_cast<float>(floatBits);
    const std::uint32_t sign = floatBits & 0x80000000u;
    if (std::isnan(value)) return ibm == 0 ? nullptr : "NaN is not 0";
    if (std::isinf(value)) return ibm == (sign | 0x7FFFFFFFu) ? nullptr : "infinity is not the largest IBM value";
    return ibmFaultOfValue(static_cast<double>(value), ibm);
}

}  // namespace ibmtest
