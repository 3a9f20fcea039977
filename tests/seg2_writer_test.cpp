#include "seg2writer/seg2_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/little_endian.h"
#include "harness.h"

namespace {

using seg2w::DescriptorEntry;
using seg2w::FileSpec;
using seg2w::TraceSpec;

using harness::hex;

std::string zeros(std::size_t n) { return std::string(n, '\0'); }

// There is no bounds check, so pos must lie inside bytes, and the pointer holds only while the
// string is neither changed nor destroyed.
const unsigned char* at(const std::string& bytes, std::size_t pos) {
    return reinterpret_cast<const unsigned char*>(bytes.data()) + pos;
}

TEST(Seg2Writer, SmallFileHasTheExpectedBytes) {
    FileSpec spec;
    spec.strings = {seg2w::text("UNITS METERS")};
    TraceSpec trace;
    trace.sampleCount = 2;
    trace.formatCode = 1;
    trace.strings = {seg2w::text("CHANNEL_NUMBER 1")};
    trace.data = seg2w::encodeFormat1({1, -2});
    spec.traces = {trace};

    // An entry's length counts its own two bytes, the text and the closing NUL: 2 + 12 + 1 = 15
    // (0F) for the units. A zero length ends the list. The file block needs 32 + 4 + 15 + 2 = 53
    // bytes and is padded to 56, where the trace starts.
    const std::string expected =
        hex("55 3A 01 00 04 00 01 00 01 00 00 01 0A 00") + zeros(18) +  // file head
        hex("38 00 00 00") +                                             // pointer to byte 56
        hex("0F 00") + "UNITS METERS" + zeros(1) + hex("00 00") + zeros(3) +
        hex("22 44 38 00 04 00 00 00 02 00 00 00 01") + zeros(19) +  // trace head, X = 56
        hex("13 00") + "CHANNEL_NUMBER 1" + zeros(1) + hex("00 00") + zeros(3) +
        hex("01 00 FE FF");  // data at P + X = 112
    EXPECT_EQ(seg2w::buildSeg2(spec), expected);
}

TEST(Seg2Writer, BigEndianFileIsTheByteReversedTwin) {
    FileSpec spec;
    spec.bigEndian = true;
    spec.strings = {seg2w::text("UNITS METERS")};
    TraceSpec trace;
    trace.sampleCount = 4;
    trace.formatCode = 3;
    trace.strings = {seg2w::text("CHANNEL_NUMBER 1")};
    trace.data = seg2w::encodeFormat3({{1, 0}, {-2, 1}, {3, 2}, {4, 3}});  // code 3 swaps 16-bit words
    spec.traces = {trace};

    // Multi-byte numbers change order, while texts and the single-byte terminator fields (01 00 00
    // 01 0A 00) stay. Exponents 0, 1, 2, 3 pack into the word 0x3210, first sample lowest, so the
    // data opens with 32 10.
    const std::string expected =
        hex("3A 55 00 01 00 04 00 01 01 00 00 01 0A 00") + zeros(18) +
        hex("00 00 00 38") +
        hex("00 0F") + "UNITS METERS" + zeros(1) + hex("00 00") + zeros(3) +
        hex("44 22 00 38 00 00 00 0A 00 00 00 04 03") + zeros(19) +
        hex("00 13") + "CHANNEL_NUMBER 1" + zeros(1) + hex("00 00") + zeros(3) +
        hex("32 10 00 01 FF FE 00 03 00 04");
    EXPECT_EQ(seg2w::buildSeg2(spec), expected);
}

// Values set by hand go out as given even when they contradict the content: seven traces are
// announced for one, and 999 data bytes for two. The swapped blockId does not turn the other
// fields big-endian.
TEST(Seg2Writer, OverridesLandInTheirFields) {
    FileSpec spec;
    spec.blockId = 0x553A;
    spec.revision = -3;
    spec.pointerBlockSize = 10;
    spec.traceCount = 7;
    spec.pointers = std::vector<std::uint32_t>{0xFFFFFFFF, 5, 6};
    // The number replaces the length word, so 101 is written as 65 00 although the entry takes 4
    // bytes. Layout follows the real sizes: 32 + 10 + 4 + 4 = 50, padded to 52 for the trace.
    spec.strings = {DescriptorEntry{"AB", 101}, seg2w::text("X")};
    spec.terminateStrings = false;
    TraceSpec trace;
    trace.blockId = 0x2244;
    trace.blockSize = 40;
    trace.dataSize = 999;
    trace.sampleCount = 30001;
    trace.formatCode = 6;
    trace.strings = {DescriptorEntry{"Q", -1}};
    trace.data = hex("01 02");
    spec.traces = {trace};
    spec.trailing = "TAIL";

    const std::string expected =
        hex("3A 55 FD FF 0A 00 07 00 01 00 00 01 0A 00") + zeros(18) +
        hex("FF FF FF FF 05 00 00 00 00 00") +  // M = 10: two whole pointers fit
        hex("65 00") + "AB" + hex("04 00") + "X" + zeros(1) + zeros(2) +  // no terminator
        hex("44 22 28 00 E7 03 00 00 31 75 00 00 06") + zeros(19) +
        hex("FF FF") + "Q" + hex("00 00") + zeros(3) +  // padded up to X = 40
        hex("01 02") + "TAIL";
    EXPECT_EQ(seg2w::buildSeg2(spec), expected);
    EXPECT_EQ(seg2w::traceOffsets(spec), std::vector<std::uint32_t>{52});
}

// An empty trace is a 32-byte head and a two-byte terminator, padded to 36. With a pointer block
// of 6 the file block is 32 + 6 + 2 = 40 (0x28) and one pointer fits; with 20 it is 54, padded to
// 56 (0x38).
TEST(Seg2Writer, PointerBlockHoldsTheRealOffsetsThatFit) {
    struct Case {
        std::uint16_t pointerBlockSize;
        std::string pointerBytes;
    };
    // Three empty traces of 36 bytes each, right behind the file block.
    const Case cases[] = {
        {6, hex("28 00 00 00 00 00")},
        {20, hex("38 00 00 00 5C 00 00 00 80 00 00 00") + zeros(8)},
    };
    for (const Case& c : cases) {
        FileSpec spec;
        spec.pointerBlockSize = c.pointerBlockSize;
        spec.traces.resize(3);
        const std::string bytes = seg2w::buildSeg2(spec);
        SCOPED_TRACE(c.pointerBlockSize);
        EXPECT_EQ(bytes.substr(32, c.pointerBlockSize), c.pointerBytes);
        EXPECT_EQ(le::get16(at(bytes, 6)), 3);
        for (std::uint32_t offset : seg2w::traceOffsets(spec)) {
            EXPECT_EQ(le::get16(at(bytes, offset)), 0x4422);
            EXPECT_EQ(le::get16(at(bytes, offset + 2)), 36);
        }
        EXPECT_EQ(bytes.size(), seg2w::traceOffsets(spec).back() + 36u);
    }
}

TEST(Seg2Writer, DataStaysAtBlockEndWhenStringsRunPastIt) {
    FileSpec spec;
    TraceSpec longList;
    // Too small for the list, which needs 32 + 25 + 2 = 59 bytes. The given size is kept, so the
    // data lands on offsets 36 to 39 and overwrites the MPLE of SAMPLE.
    longList.blockSize = 36;
    longList.strings = {seg2w::text("SAMPLE_INTERVAL 0.0005")};  // L = 25, bytes 32..56
    longList.data = hex("AA BB CC DD");
    spec.traces = {longList, TraceSpec{}};

    const std::string bytes = seg2w::buildSeg2(spec);
    const std::vector<std::uint32_t> offsets = seg2w::traceOffsets(spec);
    const std::uint32_t p = offsets[0];
    EXPECT_EQ(le::get16(at(bytes, p + 2)), 36);
    EXPECT_EQ(le::get16(at(bytes, p + 32)), 25);
    // The data replaces string bytes.
    EXPECT_EQ(bytes.substr(p + 34, 22), "SA" + hex("AA BB CC DD") + "_INTERVAL 0.0005");
    EXPECT_EQ(le::get16(at(bytes, p + 57)), 0);
    // The 59 is not rounded up to a multiple of four.
    ASSERT_EQ(offsets[1], p + 59);  // next trace starts behind the list
    EXPECT_EQ(le::get32(at(bytes, 36)), offsets[1]);
    EXPECT_EQ(le::get16(at(bytes, offsets[1])), 0x4422);
}

TEST(Seg2Writer, EncodersWriteKnownBytes) {
    EXPECT_EQ(seg2w::encodeFormat1({-32768, 32767, 1}), hex("00 80 FF 7F 01 00"));
    EXPECT_EQ(seg2w::encodeFormat2({std::numeric_limits<std::int32_t>::min(), 0x01020304}),
              hex("00 00 00 80 04 03 02 01"));
    EXPECT_EQ(seg2w::encodeFormat3({{1, 0}, {-1, 1}, {2, 2}, {-32768, 3}}),
              hex("10 32 01 00 FF FF 02 00 00 80"));
    // A lone sample still fills a ten-byte block: the exponent word, its mantissa and three zero
    // mantissas.
    EXPECT_EQ(seg2w::encodeFormat3({{5, 15}}), hex("0F 00 05 00 00 00 00 00 00 00"));
    EXPECT_EQ(seg2w::encodeFormat4({1.0f, -0.0f}), hex("00 00 80 3F 00 00 00 80"));
    EXPECT_EQ(seg2w::encodeFormat5({0.1}), hex("9A 99 99 99 99 99 B9 3F"));
}

TEST(Seg2Writer, EncodeSamplesRoundsAndClampsToTheFormat) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int format;
        std::vector<double> values;
        std::string bytes;
    };
    // Halves round away from zero, out-of-range values stop at the format's limits, and NaN
    // becomes 0 in format 1. In format 3, 65536 / 2 = 32768 is one too large for a mantissa, so it
    // takes exponent 2 and is stored as 16384 (00 40). -65537 / 2 = -32768.5 rounds to -32769 and
    // moves up as well.
    const Case cases[] = {
        {1, {1.4, -1.5, 1e9, -1e9, nan}, hex("01 00 FE FF FF 7F 00 80 00 00")},
        {2, {2.5, 3e9, -3e9}, hex("03 00 00 00 FF FF FF 7F 00 00 00 80")},
        // Smallest exponent that fits: 0, 1, 0, 2; then clamped at 15 and two zero pads.
        {3, {32767, 32768, -32768, 65536, -1e12},
         hex("10 20 FF 7F 00 40 00 80 00 40 0F 00 00 80 00 00 00 00 00 00")},
        // Rounding up to 32768 needs the next exponent; -65536 fits one lower than 65536.
        {3, {32767.6, -65536, -65537, 1e-3}, hex("11 02 00 40 00 80 00 C0 00 00")},
        {4, {1e300, 0.5}, hex("FF FF 7F 7F 00 00 00 3F")},
        {5, {0.1}, hex("9A 99 99 99 99 99 B9 3F")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(seg2w::encodeSamples(c.format, c.values), c.bytes);
    }
    EXPECT_THROW(seg2w::encodeSamples(0, {1.0}), std::invalid_argument);
    EXPECT_THROW(seg2w::encodeSamples(6, {1.0}), std::invalid_argument);
}

TEST(Seg2Writer, WriteFileReportsFailure) {
    EXPECT_THROW(seg2w::writeFile("/nonexistent-seg2w-dir/x.dat", "x"), std::runtime_error);
}

// The index is zero-based and added to firstNumber. The width is a minimum, so 100 keeps its three
// digits at width 2.
TEST(Seg2Survey, FileNamesArePaddedNumbers) {
    seg2w::SurveySpec spec;
    EXPECT_EQ(seg2w::surveyFileName(spec, 0), "SEG00001.DAT");
    EXPECT_EQ(seg2w::surveyFileName(spec, 14), "SEG00015.DAT");
    spec.prefix = "shot";
    spec.extension = ".sg2";
    spec.firstNumber = 98;
    spec.width = 2;
    EXPECT_EQ(seg2w::surveyFileName(spec, 1), "shot99.sg2");
    EXPECT_EQ(seg2w::surveyFileName(spec, 2), "shot100.sg2");
}

// Reads a gather back and checks its structure; returns the largest
// sample magnitude.
double checkGather(const std::string& bytes, const seg2w::SurveySpec& spec) {
    // Indexed by format code. Entry 3 is 0 because format 3 packs four samples into ten bytes,
    // rounded up to whole blocks: 601 samples take 151 * 10 = 1510 bytes.
    const std::uint32_t sampleBytes[] = {0, 2, 4, 0, 4, 8};
    const std::uint32_t dataSize =
        spec.format == 3 ? (spec.samples + 3) / 4 * 10 : spec.samples * sampleBytes[spec.format];
    EXPECT_EQ(le::get16(at(bytes, 0)), 0x3A55);
    EXPECT_EQ(le::get16(at(bytes, 6)), spec.channels);
    double peak = 0;
    for (int channel = 1; channel <= spec.channels; ++channel) {
        const std::uint32_t p = le::get32(at(bytes, 28 + 4 * channel));
        EXPECT_EQ(le::get16(at(bytes, p)), 0x4422);
        const std::uint16_t x = le::get16(at(bytes, p + 2));
        EXPECT_EQ(le::get32(at(bytes, p + 4)), dataSize);
        EXPECT_EQ(le::get32(at(bytes, p + 8)), spec.samples);
        EXPECT_EQ(bytes[p + 12], spec.format);
        std::vector<std::string> strings;
        // Each length leads to the next entry and a zero length ends the walk. Reading the text as
        // a C string relies on the NUL closing each entry.
        for (std::size_t pos = p + 32; le::get16(at(bytes, pos)) != 0; pos += le::get16(at(bytes, pos)))
            strings.emplace_back(reinterpret_cast<const char*>(at(bytes, pos + 2)));
        EXPECT_EQ(strings.at(0), "CHANNEL_NUMBER " + std::to_string(channel));
        EXPECT_EQ(strings.at(1), "SAMPLE_INTERVAL 0.00025");
        EXPECT_LE(p + x + dataSize, bytes.size());
        for (std::uint32_t i = 0; i < spec.samples; ++i) {
            const unsigned char* data = at(bytes, p + x);
            double v = 0;
            switch (spec.format) {
                case 1: v = le::getSigned16(data + 2 * i); break;
                case 2: v = le::getSigned32(data + 4 * i); break;
                case 3:
                    // For sample 5 the block starts at byte 10, the mantissa is at 10 + 2 + 2 =
                    // 14, and the exponent is in bits 4 to 7 of the block's first word.
                    v = std::ldexp(le::getSigned16(data + 10 * (i / 4) + 2 + 2 * (i % 4)),
                                   (le::get16(data + 10 * (i / 4)) >> (4 * (i % 4))) & 0xF);
                    break;
                case 4: v = le::getFloat(data + 4 * i); break;
                case 5: v = le::getDouble(data + 8 * i); break;
            }
            peak = std::max(peak, std::fabs(v));
        }
    }
    return peak;
}

TEST(Seg2Survey, GathersAreWellFormedAndUseTheFormatsRange) {
    // Largest magnitudes by format code; for format 3 it is the top mantissa times 2^15. Formats 4
    // and 5 have no entry because they are only asked for a nonzero peak.
    const double fullRange[] = {0, 32767.0, 2147483647.0, 32767.0 * 32768.0};
    for (int format = 1; format <= 5; ++format) {
        SCOPED_TRACE(format);
        seg2w::SurveySpec spec;
        spec.format = format;
        spec.channels = 6;
        // Not a multiple of four, so format 3 must pad its last block after one sample.
        spec.samples = 601;
        const double peak = checkGather(seg2w::buildShotGather(spec, 0), spec);
        if (format <= 3) {
            EXPECT_GT(peak, 0.5 * fullRange[format]);
            EXPECT_LT(peak, fullRange[format]);  // never clamped
        } else {
            EXPECT_GT(peak, 0.0);
        }
    }
}

TEST(Seg2Survey, IsDeterministicAndWrittenUnderItsNames) {
    seg2w::SurveySpec spec;
    spec.fileCount = 2;
    spec.channels = 4;
    spec.samples = 100;
    const std::string first = seg2w::buildShotGather(spec, 0);
    EXPECT_EQ(seg2w::buildShotGather(spec, 0), first);
    EXPECT_NE(seg2w::buildShotGather(spec, 1), first);
    seg2w::SurveySpec otherSeed = spec;
    otherSeed.seed = 2;
    EXPECT_NE(seg2w::buildShotGather(otherSeed, 0), first);

    // The process id keeps simultaneous runs apart. The directory is not created here, so
    // writeSurvey has to do it.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("seg2w_survey_" + std::to_string(::getpid()));
    const std::vector<std::string> paths = seg2w::writeSurvey(dir.string(), spec);
    ASSERT_EQ(paths, (std::vector<std::string>{(dir / "SEG00001.DAT").string(), (dir / "SEG00002.DAT").string()}));
    for (int i = 0; i < 2; ++i) {
        std::ifstream in(paths[i], std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), seg2w::buildShotGather(spec, i));
    }
    std::filesystem::remove_all(dir);
}

// FNV-1a: a short fingerprint of a file's bytes.
std::uint64_t fingerprint(const std::string& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char byte : bytes) hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001b3ull;
    return hash;
}

// The examples, the demo and the tests' expected outputs rest on these bytes:
// a new kind of gather must leave the default ones as they were. 16-bit
// samples, so that a last-digit difference in exp() cannot move them.
TEST(Seg2Survey, DefaultGathersKeepTheirBytes) {
    seg2w::SurveySpec spec;
    spec.fileCount = 3;
    spec.format = 1;
    spec.deadChannel = 2;
    spec.reversedChannel = 3;
    spec.clippedChannel = 4;
    spec.flatChannel = 5;
    const std::uint64_t expected[] = {0xc3fb558bab602e71ull, 0x89bc2d7be1f57e9bull, 0x9a6d4f2cc544521full};
    for (int file = 0; file < 3; ++file) {
        SCOPED_TRACE(file);
        EXPECT_EQ(fingerprint(seg2w::buildShotGather(spec, file)), expected[file]);
    }
}

}  // namespace
