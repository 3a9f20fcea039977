// The SEG-2 reader that reports: what it finds in well-formed files of
// either byte order, and what it says about damaged ones.
#include "seg2/seg2_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "convert/trace_descriptor.h"
#include "convert/trace_samples.h"
#include "core/trace_buffers.h"
#include "harness.h"
#include "seg2/input_file.h"
#include "seg2/block_heads.h"
#include "seg2writer/seg2_writer.h"

namespace {

namespace fs = std::filesystem;
using harness::TempDir;
using seg2w::DescriptorEntry;
using seg2w::FileSpec;
using seg2w::TraceSpec;
using seg2w::text;

// A file written to a temporary directory and read through the reader.
struct ReadSeg2 {
    TempDir dir;
    seg2::InputFile input;
    seg2::Seg2File file;
    std::vector<seg2::Seg2Trace> traces;

    explicit ReadSeg2(const std::string& bytes,
                      platform::IoResult (*readAt)(platform::FileHandle, void*, std::size_t, std::int64_t) = nullptr) {
        dir.write("file.seg2", bytes);
        EXPECT_EQ(seg2::openInputFile(input, (dir / "file.seg2").string()), seg2::OpenResult::OPENED);
        if (readAt != nullptr) input.readAt = readAt;
        file = seg2::readSeg2File(input);
        for (std::size_t t = 0; t < file.tracePointers.size(); ++t) traces.push_back(seg2::readSeg2Trace(input, file, t));
    }
    ~ReadSeg2() { seg2::closeInputFile(input); }

    std::vector<double> samples(std::size_t t, seg2::Seg2SampleResult* result = nullptr) {
        std::vector<double> values(traces.at(t).sampleCount);
        const seg2::Seg2SampleResult got = seg2::readSeg2Samples(input, file, traces.at(t), values.data());
        if (result != nullptr) *result = got;
        return values;
    }
    std::vector<float> floatSamples(std::size_t t) {
        std::vector<float> values(traces.at(t).sampleCount);
        seg2::readSeg2Samples(input, file, traces.at(t), values.data());
        return values;
    }
    // Every problem found, in the file and in its traces.
    std::multiset<seg2::Seg2Problem> problems() const {
        std::multiset<seg2::Seg2Problem> all;
        for (const seg2::Seg2Anomaly& a : file.anomalies) all.insert(a.problem);
        for (const seg2::Seg2Trace& trace : traces)
            for (const seg2::Seg2Anomaly& a : trace.anomalies) all.insert(a.problem);
        return all;
    }
};

std::string strings(const std::vector<seg2::Seg2String>& list) {
    std::string joined;
    for (const seg2::Seg2String& s : list) joined += "[" + s.keyword + "|" + s.value + "]";
    return joined;
}

// One trace of each code, with values each code holds exactly, and the
// values the reader must give for them.
struct CodeCase {
    const char* name;
    TraceSpec trace;
    std::vector<double> expected;
};

std::vector<CodeCase> codeCases() {
    // For these codes the expected values are the encoded ones. The name stays empty until the
    // loop below fills it in.
    auto coded = [](int format, const std::vector<double>& values) {
        return CodeCase{"", seg2w::makeTrace(format, values), values};
    };
    // The values sit at the edges of each code: both ends of the 16-bit and 32-bit ranges,
    // 16777217 (2^24 + 1), which a float cannot hold, -1.0e-40, which is subnormal as a float, and
    // 1e-310, which is subnormal as a double. -1e300 is beyond the range of a float.
    std::vector<CodeCase> cases = {
        coded(1, {0, 1, -1, 32767, -32768, 1234}),
        coded(2, {0, -1, 2147483647, -2147483648.0, 16777217, 70000}),
        coded(4, {0.5, -1.25, 3.0e38, -1.0e-40, 1234.5678125}),
        coded(5, {0.1, -1e300, 1e-310, 42.0}),
    };
    // The order must match that of the cases above, since names are given by index.
    const char* names[] = {"code1", "code2", "code4", "code5"};
    for (std::size_t i = 0; i < cases.size(); ++i) cases[i].name = names[i];
    // Negative mantissas are one's complement: m + 1, then scaled; five
    // samples leave the second group partly used.
    TraceSpec code3 = seg2w::makeTrace(1, {});
    // The trace was made empty under code 1, so code, count and data all have to be set by hand
    // and must agree with each other.
    code3.formatCode = 3;
    code3.sampleCount = 5;
    // Each pair is a mantissa and a power of two. {5, 1} gives 5 * 2 = 10, {-1, 0} gives (-1 + 1)
    // * 1 = 0, and {-3, 2} gives (-3 + 1) * 4 = -8.
    code3.data = seg2w::encodeFormat3({{5, 1}, {-1, 0}, {-3, 2}, {32767, 15}, {-32768, 15}});
    cases.push_back({"code3", code3, {10, 0, -8, 32767.0 * 32768, -32767.0 * 32768}});
    return cases;
}

// Wraps traces in a file with fixed file strings. Strings already set on a trace are replaced, so
// a test that wants its own must set them on the returned spec.
FileSpec fileOf(std::vector<TraceSpec> traces, bool bigEndian = false) {
    FileSpec spec;
    spec.bigEndian = bigEndian;
    spec.revision = 1;
    spec.strings = {text("ACQUISITION_DATE 12/JAN/2024"), text("UNITS METERS")};
    // Channel numbers count from one: traces[1] carries CHANNEL_NUMBER 2.
    for (std::size_t t = 0; t < traces.size(); ++t)
        traces[t].strings = {text("CHANNEL_NUMBER " + std::to_string(t + 1)), text("SAMPLE_INTERVAL 0.0000625")};
    spec.traces = std::move(traces);
    return spec;
}

TEST(Seg2Reader, EachCodeInEitherByteOrderGivesItsExactValues) {
    for (const CodeCase& c : codeCases()) {
        for (const bool big : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (big ? " big-endian" : " little-endian"));
            ReadSeg2 read(seg2w::buildSeg2(fileOf({c.trace, c.trace}, big)));
            EXPECT_TRUE(read.file.isSeg2);
            EXPECT_EQ(read.file.byteReversed, big);
            EXPECT_TRUE(read.problems().empty());
            EXPECT_EQ(read.file.revision, 1u);
            EXPECT_EQ(strings(read.file.strings), "[ACQUISITION_DATE|12/JAN/2024][UNITS|METERS]");
            ASSERT_EQ(read.traces.size(), 2u);
            EXPECT_EQ(strings(read.traces[1].strings), "[CHANNEL_NUMBER|2][SAMPLE_INTERVAL|0.0000625]");
            EXPECT_EQ(read.traces[1].formatCode, c.trace.formatCode);
            seg2::Seg2SampleResult result;
            const std::vector<double> values = read.samples(1, &result);
            EXPECT_EQ(result.missingSamples, 0u);
            EXPECT_FALSE(result.readError);
            ASSERT_EQ(values.size(), c.expected.size());
            const std::vector<float> floats = read.floatSamples(1);
            for (std::size_t i = 0; i < values.size(); ++i) {
                const double expected = c.trace.formatCode == 4 ? static_cast<float>(c.expected[i]) : c.expected[i];
                EXPECT_EQ(values[i], expected) << "sample " << i;
                const float asFloat = std::fabs(expected) > std::numeric_limits<float>::max()
                                          ? std::copysign(HUGE_VALF, static_cast<float>(expected > 0 ? 1 : -1))
                                          : static_cast<float>(expected);
                EXPECT_EQ(std::bit_cast<std::uint32_t>(floats[i]), std::bit_cast<std::uint32_t>(asFloat))
                    << "float sample " << i;
            }
        }
    }
}

// Builds the same survey in both byte orders and requires equal strings, pointers and samples, so
// no expected values have to be written down.
TEST(Seg2Reader, ByteReversedFileReadsAsItsLittleEndianTwin) {
    seg2w::SurveySpec spec;
    spec.channels = 6;
    spec.samples = 301;
    for (const int format : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE("format " + std::to_string(format));
        spec.format = format;
        spec.bigEndian = false;
        const std::string little = seg2w::buildShotGather(spec, 2);
        spec.bigEndian = true;
        const std::string big = seg2w::buildShotGather(spec, 2);
        // Guards the test itself: if the writer ignored bigEndian, both files would be the same
        // and the comparisons below would prove nothing.
        ASSERT_NE(little, big);
        ReadSeg2 a(little), b(big);
        EXPECT_FALSE(a.file.byteReversed);
        EXPECT_TRUE(b.file.byteReversed);
        EXPECT_EQ(strings(a.file.strings), strings(b.file.strings));
        EXPECT_EQ(a.file.tracePointers, b.file.tracePointers);
        ASSERT_EQ(a.traces.size(), 6u);
        ASSERT_EQ(b.traces.size(), 6u);
        for (std::size_t t = 0; t < 6; ++t) {
            EXPECT_EQ(strings(a.traces[t].strings), strings(b.traces[t].strings));
            EXPECT_EQ(a.traces[t].sampleCount, 301u);
            EXPECT_EQ(a.samples(t), b.samples(t)) << "trace " << t;
        }
        EXPECT_TRUE(a.problems().empty());
        EXPECT_TRUE(b.problems().empty());
    }
}

TEST(Seg2Reader, LongTracesReadWholeAndInPieces) {
    // 70 000 samples: past the converter's limit and past one piece of reading.
    std::vector<double> values(70000);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>((i * 7919) % 60001) - 30000.0;
    for (const int format : {1, 2, 3, 4, 5}) {
        for (const bool big : {false, true}) {
            SCOPED_TRACE("format " + std::to_string(format) + (big ? " big" : " little"));
            ReadSeg2 read(seg2w::buildSeg2(fileOf({seg2w::makeTrace(format, values)}, big)));
            ASSERT_EQ(read.traces.at(0).sampleCount, 70000u);
            EXPECT_EQ(read.traces[0].samplesInFile, 70000u);
            const std::vector<double> whole = read.samples(0);
            if (format != 3) {
                EXPECT_EQ(whole, values);
            }
            // Ranges that start inside a group and end past the trace.
            for (const std::uint32_t first : {0u, 1u, 6399u, 16001u, 69998u}) {
                std::vector<double> part(5000, -7.0);
                const seg2::Seg2SampleResult result =
                    seg2::readSeg2SampleRange(read.input, read.file, read.traces[0], first, 5000, part.data());
                const std::uint32_t inside = std::min(5000u, 70000u - first);
                EXPECT_EQ(result.missingSamples, 5000u - inside) << "from " << first;
                for (std::uint32_t i = 0; i < 5000; ++i)
                    ASSERT_EQ(part[i], i < inside ? whole[first + i] : 0.0) << "from " << first << " sample " << i;
            }
        }
    }
}

// The converter's decoders and the reader agree on every code but 3, where
// the reader takes a negative mantissa as one's complement.
TEST(Seg2Reader, FloatsAgreeWithTheConvertersDecoding) {
    std::vector<double> values(997);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = std::sin(0.01 * static_cast<double>(i)) * 3.0e6;
    for (const int format : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE("format " + std::to_string(format));
        ReadSeg2 read(seg2w::buildSeg2(fileOf({seg2w::makeTrace(format, values)})));
        const std::vector<float> ours = read.floatSamples(0);
        core::TraceBuffers buffers;
        ASSERT_EQ(convert::sizeTraceBuffers(buffers, 997), convert::BufferResult::READY);
        seg2::seekInput(read.input, read.traces[0].dataOffset);
        convert::decodeSamples(read.input, static_cast<std::uint8_t>(format), 997, buffers);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < 997; ++i) {
            const float theirs = buffers.samples[i];
            if (ours[i] == theirs) continue;
            ++differing;
            // One unit of the mantissa, on negative samples only.
            ASSERT_EQ(format, 3) << "sample " << i;
            ASSERT_LT(theirs, 0.0f);
            EXPECT_GT(ours[i], theirs);
        }
        if (format == 3) {
            EXPECT_GT(differing, 0u);
        }
    }
}

TEST(Seg2Reader, StringsWithAndWithoutTerminators) {
    FileSpec spec = fileOf({seg2w::makeTrace(2, {1, 2})});
    spec.strings = {
        text("COMPANY  Field Crew\t "),
        DescriptorEntry{"NOTE first line\nsecond line\n", std::nullopt},  // no NUL: the list's zero follows
        DescriptorEntry{std::string("OBSERVER Ann\0\x7F", 14), std::nullopt},  // a padding byte behind the NUL
        DescriptorEntry{"", std::nullopt},                                    // an entry of no text
        text("SERIAL_STRING "),
        text("   LINE_ID 7"),
        DescriptorEntry{std::string("\0\0", 2), std::nullopt},
    };
    ReadSeg2 read(seg2w::buildSeg2(spec));
    EXPECT_EQ(strings(read.file.strings),
              "[COMPANY|Field Crew][NOTE|first line\nsecond line][OBSERVER|Ann][SERIAL_STRING|][LINE_ID|7]");
    ASSERT_EQ(read.file.anomalies.size(), 1u);
    EXPECT_EQ(read.file.anomalies[0].problem, seg2::Seg2Problem::STRING_UNTERMINATED);
    EXPECT_NE(read.file.anomalies[0].detail.find("NOTE"), std::string::npos) << read.file.anomalies[0].detail;
    EXPECT_EQ(read.file.anomalies[0].trace, -1);

    const seg2::Seg2String* found = seg2::findSeg2String(read.file.strings, "line_id");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->value, "7");
    EXPECT_EQ(seg2::findSeg2String(read.file.strings, "LINE"), nullptr);
    EXPECT_EQ(read.samples(0), (std::vector<double>{1, 2}));
}

// A file of three good traces, then one change that damages it.
struct DamageCase {
    const char* name;
    std::string (*make)();
    std::multiset<seg2::Seg2Problem> problems;
    std::size_t traces;  // pointers the reader gives
    std::vector<bool> traceBlocks;
    std::vector<std::uint32_t> missing;  // samples per trace that read 0
};

// The values run from 1 to 12 without repeats, so a sample read from the wrong trace is noticed.
// The table of wanted values in the damage test must be kept in step with them.
FileSpec goodThree() {
    return fileOf({seg2w::makeTrace(2, {1, 2, 3, 4}), seg2w::makeTrace(2, {5, 6, 7, 8}),
                   seg2w::makeTrace(2, {9, 10, 11, 12})});
}

// A keep beyond the size returns the bytes whole, so a wrong offset here would leave a file
// undamaged rather than fail.
std::string cutAfter(std::string bytes, std::size_t keep) { return bytes.substr(0, keep); }

const std::vector<DamageCase>& damageCases() {
    using P = seg2::Seg2Problem;
    static const std::vector<DamageCase> cases = {
        {"well_formed", [] { return seg2w::buildSeg2(goodThree()); }, {}, 3, {true, true, true}, {0, 0, 0}},
        {"not_seg2",
         [] {
             FileSpec spec = goodThree();
             spec.blockId = 0x1234;
             return seg2w::buildSeg2(spec);
         },
         {P::NOT_SEG2}, 0, {}, {}},
        {"empty_file", [] { return std::string(); }, {P::NOT_SEG2}, 0, {}, {}},
        {"cut_in_the_head", [] { return cutAfter(seg2w::buildSeg2(goodThree()), 20); }, {P::FILE_BLOCK_CUT}, 0, {}, {}},
        {"cut_in_the_pointers", [] { return cutAfter(seg2w::buildSeg2(goodThree()), 32 + 6); },
         {P::FILE_BLOCK_CUT, P::POINTER_PAST_END}, 1, {false}, {0}},
        {"too_few_pointers",
         [] {
             FileSpec spec = goodThree();
             spec.pointerBlockSize = 9;
             return seg2w::buildSeg2(spec);
         },
         {P::TOO_FEW_POINTERS}, 2, {true, true}, {0, 0}},
        {"pointer_past_the_end",
         [] {
             FileSpec spec = goodThree();
             std::vector<std::uint32_t> pointers = seg2w::traceOffsets(spec);
             pointers[1] = 0x7FFFFFF0u;
             spec.pointers = pointers;
             return seg2w::buildSeg2(spec);
         },
         {P::POINTER_PAST_END}, 3, {true, false, true}, {0, 0, 0}},
        {"dead_trace",
         [] {
             FileSpec spec = goodThree();
             spec.traces[1].blockId = 0x0BAD;
             return seg2w::buildSeg2(spec);
         },
         {P::NOT_TRACE_BLOCK}, 3, {true, false, true}, {0, 0, 0}},
        {"trace_in_the_other_byte_order",
         [] {
             FileSpec spec = goodThree();
             spec.traces[0].blockId = seg2::TRACE_BLOCK_ID_REVERSED;
             return seg2w::buildSeg2(spec);
         },
         {P::NOT_TRACE_BLOCK}, 3, {false, true, true}, {0, 0, 0}},
        {"string_length_one",
         [] {
             FileSpec spec = goodThree();
             spec.traces[0].strings.insert(spec.traces[0].strings.begin() + 1, DescriptorEntry{"", 1});
             return seg2w::buildSeg2(spec);
         },
         {P::STRING_BAD_LENGTH}, 3, {true, true, true}, {0, 0, 0}},
        {"string_past_its_block",
         [] {
             FileSpec spec = goodThree();
             spec.traces[2].strings[1].length = 400;
             return seg2w::buildSeg2(spec);
         },
         {P::STRING_BAD_LENGTH}, 3, {true, true, true}, {0, 0, 0}},
        {"file_string_into_the_first_trace",
         [] {
             FileSpec spec = goodThree();
             spec.strings[1].length = 200;
             return seg2w::buildSeg2(spec);
         },
         {P::STRING_BAD_LENGTH}, 3, {true, true, true}, {0, 0, 0}},
        {"file_ends_inside_a_string",
         [] {
             FileSpec spec;
             spec.strings = {text("NOTE a long note that the end of the file cuts")};
             spec.terminateStrings = false;
             return cutAfter(seg2w::buildSeg2(spec), 32 + 2 + 10);
         },
         {P::STRING_CUT}, 0, {}, {}},
        {"cut_in_a_trace_head", [] {
             const FileSpec spec = goodThree();
             return cutAfter(seg2w::buildSeg2(spec), seg2w::traceOffsets(spec)[2] + 20);
         },
         {P::TRACE_BLOCK_CUT, P::DATA_CUT}, 3, {true, true, true}, {0, 0, 4}},
        {"cut_in_a_trace_block", [] {
             const FileSpec spec = goodThree();
             return cutAfter(seg2w::buildSeg2(spec), seg2w::traceOffsets(spec)[2] + 40);
         },
         {P::TRACE_BLOCK_CUT, P::STRING_CUT, P::DATA_CUT}, 3, {true, true, true}, {0, 0, 4}},
        {"bad_format_code",
         [] {
             FileSpec spec = goodThree();
             spec.traces[1].formatCode = 7;
             return seg2w::buildSeg2(spec);
         },
         {P::BAD_FORMAT_CODE}, 3, {true, true, true}, {0, 4, 0}},
        {"data_cut_inside_a_sample", [] { return cutAfter(seg2w::buildSeg2(goodThree()), seg2w::buildSeg2(goodThree()).size() - 6); },
         {P::DATA_CUT}, 3, {true, true, true}, {0, 0, 2}},
        {"block_size_below_its_head",
         [] {
             FileSpec spec = goodThree();
             spec.traces[0].blockSize = 12;
             return seg2w::buildSeg2(spec);
         },
         {P::TRACE_BLOCK_CUT}, 3, {true, true, true}, {0, 0, 0}},
    };
    return cases;
}

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of DamageCase.
// Without it a failure would print the struct as raw bytes.
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class Seg2ReaderDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(Seg2ReaderDamage, ReportsWhatWasWrongAndReadsTheRest) {
    const DamageCase& c = GetParam();
    ReadSeg2 read(c.make());
    EXPECT_EQ(read.problems(), c.problems);
    for (const seg2::Seg2Anomaly& a : read.file.anomalies) EXPECT_FALSE(a.detail.empty());
    ASSERT_EQ(read.traces.size(), c.traces);
    const std::vector<double> wanted[] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    for (std::size_t t = 0; t < c.traces; ++t) {
        SCOPED_TRACE("trace " + std::to_string(t));
        EXPECT_EQ(read.traces[t].isTraceBlock, c.traceBlocks[t]);
        for (const seg2::Seg2Anomaly& a : read.traces[t].anomalies) {
            EXPECT_EQ(a.trace, static_cast<int>(t));
            EXPECT_FALSE(a.detail.empty());
        }
        if (!read.traces[t].isTraceBlock) {
            EXPECT_EQ(read.traces[t].sampleCount, 0u);
            continue;
        }
        seg2::Seg2SampleResult result;
        const std::vector<double> values = read.samples(t, &result);
        EXPECT_EQ(result.missingSamples, c.missing[t]);
        if (read.traces[t].formatCode != 2) continue;
        EXPECT_EQ(read.traces[t].samplesInFile + c.missing[t], read.traces[t].sampleCount);
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(values[i], i + c.missing[t] < values.size() ? wanted[t][i] : 0.0) << "sample " << i;
    }
    // The strings before a bad one are kept.
    if (std::string(c.name) == "string_length_one") {
        EXPECT_EQ(strings(read.traces[0].strings), "[CHANNEL_NUMBER|1]");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Seg2ReaderDamage, testing::ValuesIn(damageCases()),
                         [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// Reads of these bytes fail as a bad patch of the medium does.
constexpr std::int64_t BAD_FROM = 4000, BAD_TO = 4100;

// Stands in for platform::readAt. A read that starts inside the patch fails with no bytes; one
// that starts before it and would run into it is cut short and succeeds.
platform::IoResult readWithBadPatch(platform::FileHandle file, void* bytes, std::size_t count, std::int64_t offset) {
    if (offset >= BAD_FROM && offset < BAD_TO) return {0, platform::errorFromCode(EIO)};
    // A read of 1000 bytes from 3900 returns 100, so the caller meets the error when it asks again
    // from 4000.
    if (offset < BAD_FROM && offset + static_cast<std::int64_t>(count) > BAD_FROM)
        count = static_cast<std::size_t>(BAD_FROM - offset);
    return platform::readAt(file, bytes, count, offset);
}

TEST(Seg2Reader, ReadErrorGivesZerosAndSaysSo) {
    std::vector<double> values(3000);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i + 1);
    const FileSpec spec = fileOf({seg2w::makeTrace(2, values), seg2w::makeTrace(2, values)});
    ReadSeg2 read(seg2w::buildSeg2(spec), readWithBadPatch);
    ASSERT_EQ(read.traces.size(), 2u);
    // The bad patch lies in the first trace's data.
    const std::int64_t data = read.traces[0].dataOffset;
    ASSERT_LT(data, BAD_FROM);
    ASSERT_GT(data + 4 * 3000, BAD_TO);
    seg2::Seg2SampleResult result;
    const std::vector<double> first = read.samples(0, &result);
    EXPECT_TRUE(result.readError);
    EXPECT_GT(result.missingSamples, 0u);
    const auto firstBad = static_cast<std::size_t>((BAD_FROM - data) / 4);
    EXPECT_EQ(first[firstBad - 1], static_cast<double>(firstBad));
    EXPECT_EQ(first[firstBad], 0.0);
    // Nothing carries over into the next trace.
    const std::vector<double> second = read.samples(1, &result);
    EXPECT_FALSE(result.readError);
    EXPECT_EQ(result.missingSamples, 0u);
    EXPECT_EQ(second, values);
}

TEST(Seg2Reader, ReadErrorInADescriptorIsAnAnomaly) {
    FileSpec spec = goodThree();
    spec.strings.push_back(text("NOTE " + std::string(5000, 'x')));
    ReadSeg2 read(seg2w::buildSeg2(spec), readWithBadPatch);
    std::size_t errors = 0;
    for (const seg2::Seg2Anomaly& a : read.file.anomalies) errors += a.problem == seg2::Seg2Problem::READ_ERROR;
    EXPECT_EQ(errors, 1u);
}

TEST(Seg2Reader, RealRecordingsGiveTheirStringsAndTheConvertersSamples) {
    const fs::path folder = fs::path(SEG2TAV_SHARED_DIR) / "real-seg2";
    if (!fs::is_directory(folder)) GTEST_SKIP() << "no real recordings at " << folder.string();
    struct Expected {
        const char* file;
        std::size_t traces;
        std::uint32_t samples;
        int code;
        std::size_t fileStrings;
        const char* date;
        const char* interval;
        const char* descaling;
    };
    const Expected recordings[] = {
        {"obspy_20130107_103041000.CET.3c.cont.0.seg2", 3, 2000, 2, 30, "07/JAN/2013", "0.00100000", "2.17378e-05"},
        {"graphseg2_102.dat", 24, 4000, 4, 9, "10/Jul/2018", "0.000125", "1.698500E-004"},
        {"refrapy_fe02_1.dat", 24, 4000, 4, 10, "22/Mar/2022", "0.00025", "4.270400E-005"},
    };
    for (const Expected& e : recordings) {
        SCOPED_TRACE(e.file);
        const std::string bytes = harness::readFile(folder / e.file);
        ASSERT_FALSE(bytes.empty());
        ReadSeg2 read(bytes);
        EXPECT_TRUE(read.problems().empty());
        EXPECT_EQ(read.file.strings.size(), e.fileStrings);
        ASSERT_NE(seg2::findSeg2String(read.file.strings, "ACQUISITION_DATE"), nullptr);
        EXPECT_EQ(seg2::findSeg2String(read.file.strings, "ACQUISITION_DATE")->value, e.date);
        const seg2::Seg2String* note = seg2::findSeg2String(read.file.strings, "NOTE");
        ASSERT_NE(note, nullptr);
        EXPECT_NE(note->value.back(), '\n');
        ASSERT_EQ(read.traces.size(), e.traces);
        core::TraceBuffers buffers;
        ASSERT_EQ(convert::sizeTraceBuffers(buffers, e.samples), convert::BufferResult::READY);
        for (std::size_t t = 0; t < e.traces; ++t) {
            const seg2::Seg2Trace& trace = read.traces[t];
            ASSERT_EQ(trace.sampleCount, e.samples);
            EXPECT_EQ(trace.formatCode, e.code);
            EXPECT_EQ(seg2::findSeg2String(trace.strings, "CHANNEL_NUMBER")->value, std::to_string(t + 1));
            EXPECT_EQ(seg2::findSeg2String(trace.strings, "SAMPLE_INTERVAL")->value, e.interval);
            if (t == 0) {
                EXPECT_EQ(seg2::findSeg2String(trace.strings, "DESCALING_FACTOR")->value, e.descaling);
            }
            const std::vector<float> ours = read.floatSamples(t);
            seg2::seekInput(read.input, trace.dataOffset);
            convert::decodeSamples(read.input, trace.formatCode, trace.sampleCount, buffers);
            for (std::uint32_t i = 0; i < e.samples; ++i)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(ours[i]), std::bit_cast<std::uint32_t>(buffers.samples[i]))
                    << "trace " << t << " sample " << i;
            // Code 2 as the integers recorded.
            if (e.code == 2) {
                const std::vector<double> exact = read.samples(t);
                const auto at = static_cast<std::size_t>(trace.dataOffset) + 4 * 123;
                const std::int32_t recorded = static_cast<std::int32_t>(
                    static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
                    static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
                    static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
                    static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24);
                EXPECT_EQ(exact[123], recorded);
            }
        }
    }
}

}  // namespace
