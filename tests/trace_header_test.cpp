#include "output/trace_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/conversion_state.h"
#include "core/run_settings.h"

namespace {

// One file's traces through the header as the conversion run drives it.
struct HeaderRun : testing::Test {
    output::TraceHeader header;
    core::ConversionState state;
    core::RunSettings settings;

    void startFile(std::int16_t fileNumber, std::int16_t traceCount) {
        state.currentFileNumber = fileNumber;
        state.traceCount = traceCount;
    }
    void liveTrace(std::int16_t index, std::uint32_t sampleCount) {
        state.traceIndex = index;
        output::setSampleCount(header, sampleCount);
        output::finishTraceHeader(header, state, settings);
    }
    void deadTrace(std::int16_t index) {
        state.traceIndex = index;
        state.deadTrace = -1;
        output::markDeadTrace(header, index);
        output::finishTraceHeader(header, state, settings);
        // What writeTrace does once the record is out.
        state.deadTrace = 0;
        output::clearDeadMark(header);
    }
    int w(int number) const { return output::word(header, number); }
};

TEST_F(HeaderRun, ConverterWordsOfAFile) {
    state.ssn = 12;
    startFile(7, 4);
    for (std::int16_t i = 0; i < 4; ++i) {
        liveTrace(i, 100);
        EXPECT_EQ(w(2), 4);
        EXPECT_EQ(w(6), 7);
        EXPECT_EQ(w(14), i + 1);
        EXPECT_EQ(w(15), 1);
        EXPECT_EQ(w(58), 100);
        EXPECT_EQ(w(60), tav::FLOAT_MARK);
        EXPECT_EQ(w(88), i == 3 ? 1 : 0);
        EXPECT_EQ(w(92), 12) << "one SSN for every record of the file";
        EXPECT_EQ(w(8), 0) << "channel number is left to the strings";
    }
    EXPECT_EQ(state.ssn, 13);
    output::clearLastTraceFlag(header);
    startFile(8, 1);
    liveTrace(0, 100);
    EXPECT_EQ(w(92), 13);
    EXPECT_EQ(w(6), 8);
    EXPECT_EQ(w(2), 1);
    EXPECT_EQ(w(88), 1);
}

TEST_F(HeaderRun, OverridesApplyToEveryTraceDeadOnesIncluded) {
    settings.channelCount = 48;
    settings.firstChannel = 101;
    for (std::int16_t file = 1; file <= 2; ++file) {
        startFile(file, 3);
        liveTrace(0, 10);
        EXPECT_EQ(w(8), 101);
        deadTrace(1);
        EXPECT_EQ(w(8), 102);
        liveTrace(2, 10);
        EXPECT_EQ(w(8), 103);
        EXPECT_EQ(w(2), 48);
        output::clearLastTraceFlag(header);
    }
}

TEST_F(HeaderRun, DeadTraceMarksAndKeepsTheSampleWords) {
    settings.resampleFactor = 2;
    startFile(1, 6);
    for (std::int16_t i = 0; i < 3; ++i) {
        output::setWord(header, 59, 250);
        liveTrace(i, 1001);
    }
    EXPECT_EQ(w(58), 500);
    EXPECT_EQ(w(59), 500);
    state.traceIndex = 3;
    state.deadTrace = -1;
    output::markDeadTrace(header, 3);
    output::finishTraceHeader(header, state, settings);
    EXPECT_EQ(w(8), 4);
    EXPECT_EQ(w(15), 2);
    EXPECT_EQ(w(14), 4);
    EXPECT_EQ(w(58), 500);
    EXPECT_EQ(w(59), 500);
    state.deadTrace = 0;
    output::clearDeadMark(header);
    liveTrace(4, 1001);
    EXPECT_EQ(w(15), 1);
    EXPECT_EQ(w(8), 4) << "a live trace keeps the dead trace's channel number";
}

struct ArithmeticCase {
    int factor;
    std::uint32_t sampleCount;
    std::int16_t interval;
    int expected58;
    int expected59;
};

// Each case gets its own header and state, so nothing carries over between the examples.
class SampleWords : public testing::TestWithParam<ArithmeticCase> {};

TEST_P(SampleWords, DivideAndMultiplyAt16Bits) {
    const ArithmeticCase& c = GetParam();
    output::TraceHeader header;
    core::ConversionState state;
    state.traceCount = 2;
    core::RunSettings settings;
    settings.resampleFactor = static_cast<std::int16_t>(c.factor);
    output::setSampleCount(header, c.sampleCount);
    output::setWord(header, 59, c.interval);
    output::finishTraceHeader(header, state, settings);
    EXPECT_EQ(output::word(header, 58), c.expected58);
    EXPECT_EQ(output::word(header, 59), c.expected59);
}

// The quotient drops its remainder, 1001 / 4 = 250 and 3 / 4 = 0. The product wraps at 16 bits:
// 20000 * 2 = 40000 becomes 40000 - 65536 = -25536.
INSTANTIATE_TEST_SUITE_P(Examples, SampleWords,
                         testing::Values(ArithmeticCase{1, 1001, 250, 1001, 250},
                                         ArithmeticCase{2, 1001, 250, 500, 500},
                                         ArithmeticCase{4, 1001, 250, 250, 1000},
                                         ArithmeticCase{2, 30000, 20000, 15000, -25536},
                                         ArithmeticCase{4, 3, -250, 0, -1000}, ArithmeticCase{2, 0, 0, 0, 0}),
                         [](const testing::TestParamInfo<ArithmeticCase>& info) {
                             const ArithmeticCase& c = info.param;
                             // Test names may hold only letters, digits and underscores, so a
                             // negative interval is spelled out, as in OneTo4Of3AtMinus250.
                             return "OneTo" + std::to_string(c.factor) + "Of" + std::to_string(c.sampleCount) +
                                    "At" + (c.interval < 0 ? "Minus" + std::to_string(-c.interval) : std::to_string(c.interval));
                         });

TEST_F(HeaderRun, NegativeSampleWordDividesTowardZero) {
    settings.resampleFactor = 4;
    startFile(1, 2);
    output::setWord(header, 58, -7);
    state.traceIndex = 0;
    output::finishTraceHeader(header, state, settings);
    EXPECT_EQ(w(58), -1);
}

TEST_F(HeaderRun, IntervalIsMultipliedOnlyAfterAStringWroteIt) {
    settings.resampleFactor = 4;
    startFile(1, 5);
    output::setWord(header, 59, 250);  // a file-level string
    liveTrace(0, 100);
    EXPECT_EQ(w(59), 1000);
    liveTrace(1, 100);
    EXPECT_EQ(w(59), 1000) << "no string wrote it again";
    deadTrace(2);
    EXPECT_EQ(w(59), 1000);
    output::setWord(header, 59, 125);  // a trace-level string
    liveTrace(3, 100);
    EXPECT_EQ(w(59), 500);
    liveTrace(4, 100);
    EXPECT_EQ(w(59), 500);
    // The next file gives the interval once more, in its file block.
    output::clearLastTraceFlag(header);
    startFile(2, 1);
    output::setWord(header, 59, 125);
    liveTrace(0, 100);
    EXPECT_EQ(w(59), 500);
}

TEST_F(HeaderRun, SsnWrapsAt16Bits) {
    state.ssn = 32767;
    startFile(1, 1);
    liveTrace(0, 10);
    EXPECT_EQ(w(92), 32767);
    EXPECT_EQ(state.ssn, -32768);
    output::clearLastTraceFlag(header);
    startFile(2, 1);
    liveTrace(0, 10);
    EXPECT_EQ(w(92), -32768);
}

TEST_F(HeaderRun, KindWordWrittenByAStringIsLeftAlone) {
    startFile(1, 4);
    output::setWord(header, 15, 9);
    liveTrace(0, 10);
    EXPECT_EQ(w(15), 9);
    liveTrace(1, 10);
    EXPECT_EQ(w(15), 9) << "carries over until written again";
    deadTrace(2);
    liveTrace(3, 10);
    EXPECT_EQ(w(15), 1) << "a dead trace's record resets it";
}

TEST(TraceHeaderBytes, WordKIsAtBytes2kMinus2LowByteFirst) {
    output::TraceHeader header;
    for (int k = 1; k <= tav::HEADER_WORDS; ++k) output::setWord(header, k, static_cast<std::int16_t>(k * 521 - 30000));
    output::setWord(header, 60, tav::FLOAT_MARK);
    unsigned char bytes[tav::HEADER_BYTES];
    output::recordBytes(header, bytes);
    for (int k = 1; k <= tav::HEADER_WORDS; ++k) {
        const auto value = static_cast<std::uint16_t>(output::word(header, k));
        EXPECT_EQ(bytes[2 * k - 2], value & 0xFF) << "word " << k;
        EXPECT_EQ(bytes[2 * k - 1], value >> 8) << "word " << k;
    }
    EXPECT_EQ(bytes[118], 0xAA);
    EXPECT_EQ(bytes[119], 0x55);
    output::setWord(header, 0, 5);
    output::setWord(header, 121, 5);
    EXPECT_EQ(output::word(header, 0), 0);
    EXPECT_EQ(output::word(header, 121), 0);
}

}  // namespace
