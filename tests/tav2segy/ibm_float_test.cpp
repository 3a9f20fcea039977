// The IBM conversion as a property over sampled float patterns and the edges.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "common/little_endian.h"
#include "ibm_property.h"
#include "segy/sample_conversion.h"

namespace {

using segy::SampleKernels;

std::uint32_t bigEndian32(const unsigned char* at) {
    return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
           static_cast<std::uint32_t>(at[2]) << 8 | at[3];
}

// Converts the patterns as the export does, with every kernel this machine
// has, and checks each result; returns the number of faults (the first few
// reported).
std::size_t faultsOver(const std::vector<std::uint32_t>& patterns) {
    std::vector<unsigned char> in(4 * patterns.size()), out(4 * patterns.size());
    for (std::size_t i = 0; i < patterns.size(); ++i) le::put32(in.data() + 4 * i, patterns[i]);
    const SampleKernels found = segy::detectSampleKernels();
    std::size_t faults = 0;
    for (const SampleKernels kernels : {SampleKernels{}, found}) {
        segy::ibmInto(out.data(), in.data(), patterns.size(), kernels);
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            const std::uint32_t ibm = bigEndian32(out.data() + 4 * i);
            const char* fault = ibmtest::ibmFault(patterns[i], ibm);
            if (fault == nullptr && ibm == segy::floatToIbm(patterns[i])) continue;
            if (++faults <= 10) {
                ADD_FAILURE() << std::hex << "float 0x" << patterns[i] << " -> IBM 0x" << ibm << ": "
                              << (fault ? fault : "the scalar conversion differs");
            }
        }
    }
    return faults;
}

std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

TEST(IbmFloat, Edges) {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<std::uint32_t> edges = {
        bitsOf(0.0f), bitsOf(-0.0f), bitsOf(1.0f), bitsOf(-1.0f), bitsOf(0.1f),
        1, 0x80000001, 0x007FFFFF, 0x00400000, 0x00000003, 0x00800000, 0x00800001,  // subnormals, smallest normals
        bitsOf(std::numeric_limits<float>::max()), bitsOf(-std::numeric_limits<float>::max()),
        bitsOf(inf), bitsOf(-inf), 0x7FC00000, 0xFFC00001, 0x7F800001,  // infinities and NaN
    };
    // Ties: a float whose low bits fall exactly halfway once shifted out
    // (r = 3 for exponents 127 + 4k: 1.0 + 4 ulp), both parities, and the
    // carry into the next hexadecimal exponent.
    for (std::uint32_t exponent : {127u, 131u, 1u, 253u, 126u, 125u, 124u}) {
        for (std::uint32_t mantissa : {0x4u, 0xCu, 0x2u, 0x6u, 0x1u, 0x3u, 0x7FFFFCu, 0x7FFFFEu, 0x7FFFFFu, 0x7FFFF4u}) {
            edges.push_back(exponent << 23 | mantissa);
            edges.push_back(0x80000000u | exponent << 23 | mantissa);
        }
    }
    // Enough values that the vector kernels see every lane position.
    std::vector<std::uint32_t> patterns;
    for (int repeat = 0; repeat < 9; ++repeat) {
        patterns.insert(patterns.end(), edges.begin() + repeat % 3, edges.end());
    }
    EXPECT_EQ(faultsOver(patterns), 0u);

    EXPECT_EQ(segy::floatToIbm(bitsOf(1.0f)), 0x41100000u);
    EXPECT_EQ(segy::floatToIbm(bitsOf(-118.625f)), 0xC276A000u);
    EXPECT_EQ(segy::floatToIbm(bitsOf(-0.0f)), 0x80000000u);
    EXPECT_EQ(segy::floatToIbm(bitsOf(-inf)), 0xFFFFFFFFu);
    EXPECT_EQ(segy::floatToIbm(0x7FC00000), 0u);
    // 2^-149 is 2^23 * 16^-43: 16^(27-64) times the fraction 0x800000 / 2^24.
    EXPECT_EQ(segy::floatToIbm(1), 0x1B800000u);
}

TEST(IbmFloat, SampledPatterns) {
    std::mt19937 random(20);
    std::vector<std::uint32_t> patterns(1u << 22);
    for (std::uint32_t& pattern : patterns) pattern = static_cast<std::uint32_t>(random());
    // Denser in the subnormals and around small integers.
    for (std::size_t i = 0; i < patterns.size(); i += 4) patterns[i] &= 0x807FFFFFu;
    EXPECT_EQ(faultsOver(patterns), 0u);
}

TEST(IbmFloat, NonFiniteSamplesAreCounted) {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> values(21, 2.0f);
    values[3] = inf;
    values[10] = -inf;
    values[19] = std::numeric_limits<float>::quiet_NaN();
    values[20] = 1e-45f;  // subnormal: converted, not counted
    std::vector<unsigned char> in(4 * values.size()), out(4 * values.size());
    for (std::size_t i = 0; i < values.size(); ++i) le::putFloat(in.data() + 4 * i, values[i]);
    EXPECT_EQ(segy::ibmInto(out.data(), in.data(), values.size(), segy::detectSampleKernels()), 3u);
    EXPECT_EQ(bigEndian32(out.data() + 4 * 10), 0xFFFFFFFFu);
    EXPECT_EQ(bigEndian32(out.data() + 4 * 11), 0x41200000u);
}


// The double conversion, as the same property over 32-bit integers and
// doubles across the IBM range, and its edges.
TEST(IbmFloat, DoublesAndIntegersRoundedOnce) {
    std::mt19937_64 random(26);
    std::vector<double> values;
    for (int i = 0; i < (1 << 20); ++i) {
        values.push_back(static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(random()))));
        // Normal IBM magnitudes lie between 16^-65 and 16^63.
        const auto exponent = static_cast<int>(random() % 500) - 258;
        const double mantissa = static_cast<double>(random() >> 11) / 9007199254740992.0 + 0.5;
        values.push_back((random() & 1) != 0 ? -std::ldexp(mantissa, exponent) : std::ldexp(mantissa, exponent));
    }
    // Halfway between two IBM values once, but a float rounds it onto the
    // tie and then the wrong way.
    values.insert(values.end(), {268435585.0, -268435585.0, 2147483647.0, -2147483648.0, 16777217.0,
                                 0.1, 1.0 + 0x1p-24, 1.0 + 0x1p-21, 1.0 + 3 * 0x1p-21, 16.0 - 0x1p-22});
    std::size_t faults = 0;
    for (const double value : values) {
        const std::uint32_t ibm = segy::doubleToIbm(value);
        const char* fault = ibmtest::ibmFaultOfValue(value, ibm);
        if (fault != nullptr && ++faults <= 10) ADD_FAILURE() << value << " -> IBM 0x" << std::hex << ibm << ": " << fault;
    }
    EXPECT_EQ(faults, 0u);

    // Where a float holds the value exactly the two conversions agree.
    for (const float exact : {1.0f, -118.625f, 3.0e38f, 1e-38f, 0.1f})
        EXPECT_EQ(segy::doubleToIbm(exact), segy::floatToIbm(bitsOf(exact))) << exact;

    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        std::uint32_t ibm;
    } edges[] = {
        {268435585.0, 0x48100001u},  // through a float: 0x48100000
        {-0.0, 0x80000000u},
        {inf, 0x7FFFFFFFu},
        {-inf, 0xFFFFFFFFu},
        {std::numeric_limits<double>::quiet_NaN(), 0u},
        {1e300, 0x7FFFFFFFu},  // held at the largest magnitude
        {-1e300, 0xFFFFFFFFu},
        {0x1p-280, 0x00000001u},  // below the smallest normal: unnormalised at the lowest exponent
        {0x1p-281, 0x00000000u},  // a tie with zero, to the even fraction
        {-0x1p-300, 0x80000000u},
        {std::numeric_limits<double>::denorm_min(), 0u},
        {0x1p-260, 0x00100000u},  // the smallest normal
    };
    for (const auto& edge : edges) EXPECT_EQ(segy::doubleToIbm(edge.value), edge.ibm) << edge.value;
}

}  // namespace
