#include "convert/trace_samples.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "convert/trace_descriptor.h"
#include "core/console.h"
#include "harness.h"
#include "seg2/input_file.h"
#include "seg2writer/seg2_writer.h"

namespace {

using harness::TempDir;

using harness::hex;

// Comparing bits instead of floats lets a NaN equal itself and tells -0.0 from 0.0, which ==
// cannot do.
std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

using Decoder = void (*)(const unsigned char*, float*, std::uint32_t, bool&);
constexpr Decoder DECODERS[] = {seg2::decodeFormat1, seg2::decodeFormat2, seg2::decodeFormat3, seg2::decodeFormat4, seg2::decodeFormat5};

// The size of expectedBits is also the sample count handed to the decoder.
struct DecodeCase {
    const char* name;
    int format;
    std::string raw;
    std::vector<std::uint32_t> expectedBits;
    bool overflowed;
};

// Takes bit patterns because NaN payloads cannot be spelled as ordinary float literals.
std::string format4Bits(std::initializer_list<std::uint32_t> bits) {
    std::vector<float> values;
    for (std::uint32_t b : bits) values.push_back(std::bit_cast<float>(b));
    return seg2w::encodeFormat4(values);
}

std::vector<std::uint32_t> floatBits(std::initializer_list<float> values) {
    std::vector<std::uint32_t> bits;
    for (float v : values) bits.push_back(bitsOf(v));
    return bits;
}

// The table is built on the first call, so it does not depend on the order in which globals are
// initialised. In the format 2 case, 16777217 lies halfway between the floats 16777216 and
// 16777218 and goes to the even one, 16777216, while 16777219 goes up to 16777220.
const std::vector<DecodeCase>& decodeCases() {
    static const std::vector<DecodeCase> cases = {
        {"format1_extremes", 1, hex("00 80 FF 7F 00 00 FF FF"), floatBits({-32768.0f, 32767.0f, 0.0f, -1.0f}), false},
        {"format2_rounds_to_nearest_even", 2,
         seg2w::encodeFormat2({(1 << 24) + 1, (1 << 24) + 3, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max(), -((1 << 24) + 1)}),
         floatBits({16777216.0f, 16777220.0f, -2147483648.0f, 2147483648.0f, -16777216.0f}), false},
        {"format3_example_group", 3, hex("10 32 01 00 FF FF 02 00 00 80"),
         floatBits({1.0f, -2.0f, 8.0f, -32768.0f * 8.0f}), false},
        // Exponent 15 on the first sample, 0 on the second, 15 on the fourth.
        {"format3_extreme_exponents", 3, hex("0F F0 00 80 39 30 FF FF FF 7F"),
         floatBits({-1073741824.0f, 12345.0f, -1.0f, 32767.0f * 32768.0f}), false},
        {"format4_bits_pass_unchanged",
         4,
         format4Bits({0x7FC00001u, 0xFF800001u, 0x00000001u, 0x807FFFFFu, 0x7F800000u, 0xFF800000u, 0x80000000u}),
         {0x7FC00001u, 0xFF800001u, 0x00000001u, 0x807FFFFFu, 0x7F800000u, 0xFF800000u, 0x80000000u},
         false},
        {"format5_nearest_and_underflow",
         5,
         seg2w::encodeFormat5({0.1, 1e-50, -1e-50, 1e-40, 3.4028234663852886e38}),
         {0x3DCCCCCDu, 0x00000000u, 0x80000000u, bitsOf(static_cast<float>(1e-40)), 0x7F7FFFFFu},
         false},
        // Just below the halfway point to 2^128 still rounds to the largest float.
        {"format5_largest_finite",
         5,
         seg2w::encodeFormat5({0x1.fffffefffffffp127, -0x1.fffffefffffffp127}),
         {0x7F7FFFFFu, 0xFF7FFFFFu},
         false},
        {"format5_overflow_positive", 5, seg2w::encodeFormat5({1e300}), {0x7F800000u}, true},
        {"format5_overflow_negative", 5, seg2w::encodeFormat5({-1e39}), {0xFF800000u}, true},
        {"format5_halfway_rounds_to_infinity", 5, seg2w::encodeFormat5({0x1.ffffffp127}), {0x7F800000u}, true},
        {"format5_infinity_is_not_an_overflow",
         5,
         seg2w::encodeFormat5({std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}),
         {0x7F800000u, 0xFF800000u},
         false},
    };
    return cases;
}

class DecodeFormat : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeFormat, GivesTheExpectedBits) {
    const DecodeCase& c = GetParam();
    std::vector<unsigned char> raw(c.raw.begin(), c.raw.end());
    // The 80 spare input bytes and the 10 spare floats below keep a decoder that works in whole
    // groups inside both vectors. The spare floats are not checked afterwards.
    raw.resize(raw.size() + 80, 0);
    std::vector<float> samples(c.expectedBits.size() + 10, 99.0f);
    // Starts false, so a true value after the call can only have come from the decoder.
    bool overflowed = false;
    DECODERS[c.format - 1](raw.data(), samples.data(), static_cast<std::uint32_t>(c.expectedBits.size()), overflowed);
    for (std::size_t i = 0; i < c.expectedBits.size(); ++i)
        EXPECT_EQ(bitsOf(samples[i]), c.expectedBits[i]) << "sample " << i;
    EXPECT_EQ(overflowed, c.overflowed);
}

INSTANTIATE_TEST_SUITE_P(Examples, DecodeFormat, testing::ValuesIn(decodeCases()),
                         [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(DecodeFormat5, NanStaysNanWithoutOverflow) {
    const std::string raw = seg2w::encodeFormat5({std::nan(""), -std::nan("")});
    float samples[2] = {};
    bool overflowed = false;
    seg2::decodeFormat5(reinterpret_cast<const unsigned char*>(raw.data()), samples, 2, overflowed);
    EXPECT_TRUE(std::isnan(samples[0]));
    EXPECT_TRUE(std::isnan(samples[1]));
    EXPECT_FALSE(overflowed);
}

// A data block at byte 16 of a file that holds only `kept` of its bytes.
struct CutBlock {
    TempDir dir;
    seg2::InputFile input;
    core::TraceBuffers buffers;

    CutBlock(const std::string& block, std::size_t kept, std::uint32_t sampleCount, const std::string& after = "") {
        dir.write("data.seg2", std::string(16, 'H') + block.substr(0, kept) + after);
        EXPECT_EQ(seg2::openInputFile(input, (dir / "data.seg2").string()), seg2::OpenResult::OPENED);
        seg2::measureInputFile(input);
        seg2::seekInput(input, 16);
        EXPECT_EQ(convert::sizeTraceBuffers(buffers, sampleCount), convert::BufferResult::READY);
        // Stale bytes from an earlier trace must never show through.
        std::fill(buffers.raw.begin(), buffers.raw.end(), static_cast<unsigned char>(0xAB));
        std::fill(buffers.samples.begin(), buffers.samples.end(), 777.0f);
    }
    ~CutBlock() { seg2::closeInputFile(input); }
};

// In format 3 a group of four samples takes 10 bytes: a 2-byte exponent word and four 2-byte
// mantissas. With 15 bytes kept of eight samples, the second group has its word, the fifth
// mantissa and half of the sixth, so 3 samples are missing.
struct MissingCase {
    const char* name;
    int format;
    std::vector<double> values;
    std::size_t keptBytes;
    std::uint32_t missing;
};

class DecodeCutBlock : public testing::TestWithParam<MissingCase> {};

TEST_P(DecodeCutBlock, MissingSamplesAreZeroAndCounted) {
    const MissingCase& c = GetParam();
    const auto ns = static_cast<std::uint32_t>(c.values.size());
    CutBlock block(seg2w::encodeSamples(c.format, c.values), c.keptBytes, ns);
    const seg2::DecodeResult result = convert::decodeSamples(block.input, static_cast<std::uint8_t>(c.format), ns, block.buffers);
    EXPECT_EQ(result.missingSamples, c.missing);
    for (std::uint32_t i = 0; i < ns; ++i) {
        const double expected = i < ns - c.missing ? c.values[i] : 0.0;
        EXPECT_EQ(block.buffers.samples[i], static_cast<float>(expected)) << "sample " << i;
    }
}

// Format 3 samples are chosen so that each is exactly representable with the
// encoder's smallest exponent.
INSTANTIATE_TEST_SUITE_P(Examples, DecodeCutBlock,
                         testing::Values(MissingCase{"format1_half_a_sample", 1, {1, -2, 3, -4}, 5, 2},
                                         MissingCase{"format2_one_byte_short", 2, {100000, -7, 65536}, 11, 1},
                                         MissingCase{"format4_block_at_the_end", 4, {1.5, 2.5, 3.5}, 0, 3},
                                         MissingCase{"format5_half_a_sample", 5, {0.25, -0.5}, 12, 1},
                                         MissingCase{"format3_second_group_part", 3, {1, 2, 3, 4, 5, 6, 7, 8}, 15, 3},
                                         MissingCase{"format3_exponent_word_only", 3, {1, 2, 3, 4, 5, 6, 7, 8}, 12, 4},
                                         MissingCase{"format3_fifth_sample_cut", 3, {1, 2, 3, 4, 5}, 13, 1},
                                         // The fifth sample's exponent and mantissa are in; only padding is cut.
                                         MissingCase{"format3_only_padding_cut", 3, {1, 2, 3, 4, 5}, 14, 0},
                                         MissingCase{"format1_whole", 1, {9, 8}, 4, 0}),
                         [](const testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

TEST(DecodeSamples, Format3ReadsWholeGroupsAndTheLastSampleFromItsOwnBytes) {
    // ns = 5: two groups, 20 bytes, and the fifth sample has its own exponent.
    const std::vector<seg2w::Sample20> group = {{1, 0}, {-1, 1}, {3, 2}, {4, 3}, {-32768, 15}};
    CutBlock block(seg2w::encodeFormat3(group), 20, 5, "TRAILING");
    const seg2::DecodeResult result = convert::decodeSamples(block.input, 3, 5, block.buffers);
    EXPECT_EQ(result.missingSamples, 0u);
    EXPECT_EQ(seg2::inputPosition(block.input), 16 + 20);
    const float expected[] = {1.0f, -2.0f, 12.0f, 32.0f, -1073741824.0f};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(block.buffers.samples[static_cast<std::size_t>(i)], expected[i]);
}

TEST(DecodeSamples, ReadsExactlyTheDataBlock) {
    struct Case {
        int format;
        std::uint32_t ns;
        std::int64_t bytes;
    };
    for (const Case c : {Case{1, 7, 14}, Case{2, 7, 28}, Case{3, 7, 20}, Case{3, 8, 20}, Case{3, 30000, 75000},
                         Case{4, 7, 28}, Case{5, 7, 56}}) {
        CutBlock block(std::string(static_cast<std::size_t>(c.bytes), '\0'), static_cast<std::size_t>(c.bytes), c.ns,
                       "MORE BYTES BEHIND THE BLOCK");
        const seg2::DecodeResult result =
            convert::decodeSamples(block.input, static_cast<std::uint8_t>(c.format), c.ns, block.buffers);
        EXPECT_EQ(seg2::inputPosition(block.input), 16 + c.bytes) << "format " << c.format << " ns " << c.ns;
        EXPECT_EQ(result.missingSamples, 0u);
    }
}

TEST(DecodeSamples, NoSamplesReadsAndWritesNothing) {
    CutBlock block("", 0, 0, "ABCD");
    const seg2::DecodeResult result = convert::decodeSamples(block.input, 2, 0, block.buffers);
    EXPECT_EQ(result.missingSamples, 0u);
    EXPECT_EQ(seg2::inputPosition(block.input), 16);
    for (float value : block.buffers.samples) EXPECT_EQ(value, 777.0f);
}

TEST(ZeroDeadTrace, PrintsTheCountAndZeroesOnlyTheTrace) {
    core::TraceBuffers buffers;
    ASSERT_EQ(convert::sizeTraceBuffers(buffers, 2000), convert::BufferResult::READY);
    std::fill(buffers.samples.begin(), buffers.samples.end(), -5.0f);
    harness::TextCapture capture;
    core::Console console;
    console.out = capture.stream;
    convert::zeroDeadTrace(2000, buffers, console);
    EXPECT_EQ(capture.text(), "\nZeroing 2000 numsamples ");
    for (std::size_t i = 0; i < 2000; ++i) ASSERT_EQ(bitsOf(buffers.samples[i]), 0u) << "sample " << i;
    EXPECT_EQ(buffers.samples[2000], -5.0f);
}

}  // namespace
