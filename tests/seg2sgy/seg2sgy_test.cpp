// seg2sgy run as a user runs it, on SEG-2 files built to the byte, the real
// recordings beside the project, and the tests' own SEG-Y reader.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../harness.h"
#include "seg2sgy_runs.h"
#include "support/held_call.h"
#include "seg2/sample_decoding.h"
#include "seg2_writer.h"
#include "segy_test_file.h"

namespace {

using seg2sgytest::runSeg2sgy;

namespace fs = std::filesystem;
using harness::TempDir;
using segytest::SegyFile;
using seg2w::text;

using ProgramRun = harness::RunResult;

// Lines of a text, without the last line end.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        result.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return result;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<seg2w::DescriptorEntry> strings(const std::vector<std::string>& texts) {
    std::vector<seg2w::DescriptorEntry> entries;
    for (const std::string& t : texts) entries.push_back(text(t));
    return entries;
}

seg2w::TraceSpec trace(int format, const std::vector<double>& values, std::vector<std::string> texts = {"SAMPLE_INTERVAL 0.00025"}) {
    return seg2w::makeTrace(format, values, strings(texts));
}

seg2w::FileSpec file(std::vector<seg2w::TraceSpec> traces, const std::vector<std::string>& texts = {}) {
    seg2w::FileSpec spec;
    spec.traces = std::move(traces);
    spec.strings = strings(texts);
    return spec;
}

// Every refusal leaves OUT as it was and no temporary file beside it.
void expectNothingWritten(const TempDir& dir, const std::string& before) {
    EXPECT_EQ(dir.read("out.sgy"), before);
    for (const auto& entry : fs::directory_iterator(dir.path))
        EXPECT_EQ(entry.path().filename().string().find(".out.sgy."), std::string::npos) << entry.path();
}

// --- the field table -------------------------------------------------------

std::vector<std::string> richFileStrings() {
    return {"ACQUISITION_DATE 10/JUL/2018", "ACQUISITION_TIME 13:32:48.25", "UNITS METERS",
            "TRACE_SORT AS ACQUIRED",        "JOB_ID 17",                    "LINE_ID 3",
            "INSTRUMENT Acme Recorder 24",   "NOTE first line of the note",  "CLIENT someone"};
}

std::vector<std::string> richTraceStrings() {
    return {"CHANNEL_NUMBER 5",           "SOURCE_STATION_NUMBER 101",   "CDP_NUMBER 7",
            "CDP_TRACE 2",                "TRACE_TYPE TEST DATA",        "STACK 4",
            "RECEIVER_LOCATION 12.5 3 -1.25", "SOURCE_LOCATION -1.5 0 2", "DATUM 100.5",
            "STATIC_CORRECTIONS 0.001 0.0025 0.0035", "DELAY -0.010",   "SAMPLE_INTERVAL 0.0000625",
            "FIXED_GAIN 24",              "ALIAS_FILTER 3333 18",        "NOTCH_FREQUENCY 50",
            "LOW_CUT_FILTER 10 12",       "HIGH_CUT_FILTER 250 24",      "SHOT_SEQUENCE_NUMBER 102",
            "DESCALING_FACTOR 0.00016985", "SKEW 0.0001"};
}

void writeRichFile(const TempDir& dir, const std::string& name) {
    seg2w::writeFile((dir / name).string(),
                     seg2w::buildSeg2(file({trace(4, {1.5, -2.25, 3, 0}, richTraceStrings()),
                                            trace(4, {4, 5, 6, 7}, {"SAMPLE_INTERVAL 0.0000625"})},
                                           richFileStrings())));
}

struct FieldRow {
    int byte, width;
    std::int64_t first, second;  // the rich trace, the plain one
};

const FieldRow STANDARD_FIELDS[] = {
    {1, 4, 1, 2},         {5, 4, 1, 2},        {9, 4, 11, 11},      {13, 4, 5, 2},      {17, 4, 101, 0},
    {21, 4, 7, 0},        {25, 4, 2, 2},       {29, 2, 1, 1},       {31, 2, 4, 1},      {33, 2, 1, 1},
    {35, 2, 2, 1},        {37, 4, 14, 0},      {41, 4, -125, 0},    {45, 4, 200, 0},    {53, 4, 10050, 0},
    {57, 4, 10050, 0},    {69, 2, -100, -100}, {71, 2, -10, -10},    {73, 4, -15, 0},    {77, 4, 0, 0},
    {81, 4, 125, 0},      {85, 4, 30, 0},      {89, 2, 1, 1},       {99, 2, 10, 0},     {101, 2, 25, 0},
    {103, 2, 35, 0},      {109, 2, -100, 0},   {115, 2, 4, 4},      {117, 2, 63, 63},   {119, 2, 1, 0},
    {121, 2, 24, 0},      {123, 2, 0, 0},      {141, 2, 3333, 0},   {143, 2, 18, 0},    {145, 2, 50, 0},
    {149, 2, 10, 0},      {151, 2, 250, 0},    {153, 2, 12, 0},     {155, 2, 24, 0},    {157, 2, 2018, 2018},
    {159, 2, 191, 191},   {161, 2, 13, 13},    {163, 2, 32, 32},    {165, 2, 48, 48},   {167, 2, 1, 1},
    {197, 4, 102, 0},     {201, 2, 1, 0},      {203, 2, 0, 0},      {205, 4, 16985, 0}, {209, 2, -8, 0},
    {211, 2, 3, 0},       {215, 2, -10, -10},
};

TEST(Seg2sgyFields, EveryRowOfTheTableInRev1) {
    TempDir dir;
    writeRichFile(dir, "Rec_00011.dat");
    const ProgramRun run = runSeg2sgy(dir, {"Rec_00011.dat", "-o", "out.sgy"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "SAMPLE_INTERVAL 0.0000625 is 62.5 us, written as 63 us; --rev 2 keeps it exactly"))
        << run.err;
    const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
    ASSERT_EQ(segy.traceCount(), 2u);
    for (const FieldRow& row : STANDARD_FIELDS) {
        EXPECT_EQ(segy.field(0, row.byte, row.width), row.first) << "byte " << row.byte;
        EXPECT_EQ(segy.field(1, row.byte, row.width), row.second) << "byte " << row.byte;
    }
    EXPECT_EQ(segy.text(3600 + 232, 8), std::string(8, '\0'));

    const struct {
        int byte, width;
        std::int64_t value;
    } binary[] = {
        {3201, 4, 17}, {3205, 4, 3}, {3213, 2, 2}, {3217, 2, 63}, {3219, 2, 63}, {3221, 2, 4}, {3223, 2, 4},
        {3225, 2, 5},  {3227, 2, 1}, {3229, 2, 1}, {3231, 2, 1},  {3255, 2, 1},  {3501, 2, 0x0100}, {3503, 2, 1},
        {3297, 4, 0},  {3507, 4, 0},
    };
    for (const auto& row : binary) EXPECT_EQ(segy.binary(row.byte, row.width), row.value) << "byte " << row.byte;
    EXPECT_EQ(segytest::textualLine(segy.bytes, 39), "C39 SEG Y REV1");
    EXPECT_EQ(segytest::textualLine(segy.bytes, 40), "C40 END TEXTUAL HEADER");
    std::string text;
    for (int line = 1; line <= 38; ++line) text += segytest::textualLine(segy.bytes, line) + "\n";
    for (const char* part : {"SEG2SGY", "FIRST FILE Rec_00011.dat", "INSTRUMENT ACME RECORDER 24", "JOB_ID 17",
                             "CLIENT SOMEONE", "FIRST ACQUISITION 2018-07-10 13:32:48.25", "UNITS METRES",
                             "NOTE FIRST LINE OF THE NOTE"})
        EXPECT_TRUE(contains(text, part)) << part << " in\n" << text;
    EXPECT_EQ(segy.sample(0, 1), -2.25);
    EXPECT_EQ(segy.sample(1, 3), 7.0);
}

TEST(Seg2sgyFields, Rev2KeepsTheExactValuesInTheExtension) {
    TempDir dir;
    writeRichFile(dir, "Rec_00011.dat");
    const ProgramRun run = runSeg2sgy(dir, {"--rev", "2", "Rec_00011.dat", "-o", "out.sgy"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(contains(run.err, "warning")) << run.err;
    // Its time's quarter second needs the extension's nanoseconds.
    EXPECT_TRUE(contains(run.err, "seg2sgy: a trace header extension after every trace header, for the fraction of a"
                                  " second of Rec_00011.dat's ACQUISITION_TIME\n"))
        << run.err;
    const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
    ASSERT_EQ(segy.headerBlocks, 2);
    ASSERT_EQ(segy.traceCount(), 2u);
    for (const FieldRow& row : STANDARD_FIELDS) EXPECT_EQ(segy.field(0, row.byte, row.width), row.first) << row.byte;
    EXPECT_EQ(segy.text(segy.traceAt(0) + 232, 8), "SEG00000");
    EXPECT_EQ(segy.text(segy.traceAt(0) + 240 + 232, 8), "SEG00001");
    const struct {
        int byte, width;
        std::int64_t value;
    } integers[] = {{1, 8, 1}, {9, 8, 1}, {17, 8, 11}, {25, 8, 7}, {137, 4, 4}, {141, 4, 250000000}, {157, 2, 1}};
    for (const auto& row : integers) EXPECT_EQ(segy.extension(0, row.byte, row.width), row.value) << row.byte;
    EXPECT_EQ(segy.extension(1, 1, 8), 2);
    const struct {
        int byte;
        double value;
    } doubles[] = {{33, -1.25}, {49, 2},  {65, 100.5}, {73, 100.5}, {97, -1.5},
                   {105, 0},    {113, 12.5}, {121, 3}, {129, std::sqrt(205.0)}, {145, 62.5}};
    for (const auto& row : doubles) EXPECT_EQ(segy.extensionDouble(0, row.byte), row.value) << row.byte;

    EXPECT_EQ(segy.bytes[3500], 2);
    EXPECT_EQ(segy.bytes[3501], 0);
    const struct {
        int byte, width;
        std::int64_t value;
    } binary[] = {{3297, 4, 16909060}, {3507, 4, 1}, {3511, 2, 1},  {3513, 8, 2},
                  {3521, 8, 3600},     {3269, 4, 4}, {3289, 4, 4}, {3217, 2, 63}};
    for (const auto& row : binary) EXPECT_EQ(segy.binary(row.byte, row.width), row.value) << row.byte;
    EXPECT_EQ(segy.doubleAt(3272), 62.5);
    EXPECT_EQ(segytest::textualLine(segy.bytes, 39), "C39 SEG-Y_REV2.0");
}

TEST(Seg2sgyFields, SeismicUnixKeepsItsOwnBytesAndWholeMilliseconds) {
    TempDir dir;
    writeRichFile(dir, "Rec_00011.dat");
    const ProgramRun run = runSeg2sgy(dir, {"--su", "Rec_00011.dat", "-o", "out.su"});
    ASSERT_EQ(run.status, 0) << run.err;
    const SegyFile su = SegyFile::read(dir.read("out.su"), true);
    ASSERT_EQ(su.traceCount(), 2u);
    EXPECT_EQ(su.field(0, 13, 4), 5);
    EXPECT_EQ(su.field(0, 73, 4), -15);
    EXPECT_EQ(su.field(0, 109, 2), -10);  // -0.010 s
    EXPECT_EQ(su.field(0, 99, 2), 1);
    EXPECT_EQ(su.field(0, 101, 2), 3);    // 2.5 ms, half away from zero
    EXPECT_EQ(su.field(0, 117, 2), 63);
    EXPECT_EQ(su.text(su.traceAt(0) + 180, 60), std::string(60, '\0'));
    EXPECT_EQ(su.sample(0, 1), -2.25);
}

// --- samples ---------------------------------------------------------------

TEST(Seg2sgySamples, LosslessFormatByCodeAndTheForcedOnes) {
    const std::vector<double> values = {1, -2, 32767, -32768, 0};
    const struct {
        int code;
        std::vector<std::string> options;
        int format;
        std::vector<double> expected;
    } cases[] = {
        {1, {}, 3, values},
        {2, {}, 2, {1, -2, 32767, -32768, 0}},
        {4, {}, 5, values},
        {5, {"--rev", "2"}, 6, values},
        {5, {"--float"}, 5, values},
        {2, {"--float"}, 5, values},
        {2, {"--ibm"}, 1, values},
        {1, {"--descale"}, 5, {0.5, -1, 16383.5, -16384, 0}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        seg2w::writeFile((dir / "a.dat").string(),
                         seg2w::buildSeg2(file({trace(c.code, values, {"SAMPLE_INTERVAL 0.001", "DESCALING_FACTOR 0.5"})})));
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"a.dat", "-o", "out.sgy"});
        const ProgramRun run = runSeg2sgy(dir, args);
        ASSERT_EQ(run.status, 0) << c.code << ": " << run.err;
        const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
        EXPECT_EQ(segy.binary(3225, 2), c.format) << c.code;
        for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(segy.sample(0, i), c.expected[i]) << c.code << " " << i;
    }
}

// 268435585 lies just above a tie of two IBM values; a float first rounds
// it onto the tie, which then goes to the even fraction, the wrong way.
TEST(Seg2sgySamples, IbmFromIntegersAndDoublesIsRoundedOnce) {
    for (const int code : {2, 5}) {
        TempDir dir;
        seg2w::writeFile((dir / "a.dat").string(),
                         seg2w::buildSeg2(file({trace(code, {268435585, -268435585, 0.1}, {"SAMPLE_INTERVAL 0.001"})})));
        const ProgramRun run = runSeg2sgy(dir, {"--ibm", "a.dat", "-o", "out.sgy"});
        ASSERT_EQ(run.status, 0) << code << ": " << run.err;
        const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
        EXPECT_EQ(segy.unsignedAt(segy.traceAt(0) + 240, 4), 0x48100001u) << code;
        EXPECT_EQ(segy.sample(0, 0), 268435712.0) << code;
        EXPECT_EQ(segy.sample(0, 1), -268435712.0) << code;
    }
}

TEST(Seg2sgySamples, Code3NegativeMantissasAreOnesComplement) {
    TempDir dir;
    seg2w::TraceSpec spec = trace(3, {});
    spec.sampleCount = 4;
    spec.data = seg2w::encodeFormat3({{-1, 0}, {-3, 2}, {5, 1}, {0, 0}});
    seg2w::writeFile((dir / "a.dat").string(), seg2w::buildSeg2(file({spec})));
    ASSERT_EQ(runSeg2sgy(dir, {"a.dat", "-o", "out.sgy"}).status, 0);
    const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
    EXPECT_EQ(segy.binary(3225, 2), 5);
    EXPECT_EQ(segy.sample(0, 0), 0.0);
    EXPECT_EQ(segy.sample(0, 1), -8.0);
    EXPECT_EQ(segy.sample(0, 2), 10.0);
}

TEST(Seg2sgySamples, MixedCodesSayHowManyCouldNotBeHeldExactly) {
    TempDir dir;
    seg2w::writeFile((dir / "a.dat").string(),
                     seg2w::buildSeg2(file({trace(1, {1, 2}), trace(2, {16777217, 3})})));
    ProgramRun run = runSeg2sgy(dir, {"a.dat", "-o", "out.sgy"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "seg2sgy: 1 samples could not be held exactly in 32-bit floats")) << run.err;
    EXPECT_EQ(SegyFile::read(dir.read("out.sgy")).binary(3225, 2), 5);

    seg2w::writeFile((dir / "a.dat").string(), seg2w::buildSeg2(file({trace(1, {1, 2}), trace(2, {7, 3})})));
    run = runSeg2sgy(dir, {"a.dat", "-o", "out.sgy"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "seg2sgy: every sample is held exactly in 32-bit floats")) << run.err;
    // Nothing lost is progress, left out with -q; a loss is a warning and stays.
    EXPECT_EQ(runSeg2sgy(dir, {"-q", "a.dat", "-o", "out.sgy"}).err, "");
    seg2w::writeFile((dir / "a.dat").string(),
                     seg2w::buildSeg2(file({trace(1, {1, 2}), trace(2, {16777217, 3})})));
    EXPECT_EQ(runSeg2sgy(dir, {"-q", "a.dat", "-o", "out.sgy"}).err,
              "seg2sgy: 1 samples could not be held exactly in 32-bit floats\n");
}

TEST(Seg2sgySamples, PadOrRefuseDifferingCounts) {
    TempDir dir;
    seg2w::writeFile((dir / "a.dat").string(), seg2w::buildSeg2(file({trace(2, {1, 2, 3}), trace(2, {4})})));
    dir.write("out.sgy", "before");
    const ProgramRun refused = runSeg2sgy(dir, {"a.dat", "-o", "out.sgy"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(contains(refused.err, "a.dat trace 2 has 1 samples, a.dat trace 1 3; --pad pads")) << refused.err;
    expectNothingWritten(dir, "before");

    const ProgramRun padded = runSeg2sgy(dir, {"--pad", "a.dat", "-o", "out.sgy"});
    ASSERT_EQ(padded.status, 0) << padded.err;
    const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
    EXPECT_EQ(segy.field(1, 115, 2), 3);
    EXPECT_EQ(segy.sample(1, 0), 4.0);
    EXPECT_EQ(segy.sample(1, 2), 0.0);
}

TEST(Seg2sgySamples, ByteReversedFileEqualsItsLittleEndianTwin) {
    for (const int code : {1, 2, 3, 4, 5}) {
        TempDir dir;
        std::vector<double> values = {1, -2, 300, -4000, 5};
        seg2w::FileSpec spec = file({trace(code, values, {"SAMPLE_INTERVAL 0.00025", "RECEIVER_LOCATION 3.5"}), trace(code, values)},
                                    {"ACQUISITION_DATE 2024-01-12"});
        seg2w::writeFile((dir / "le.dat").string(), seg2w::buildSeg2(spec));
        spec.bigEndian = true;
        seg2w::writeFile((dir / "be.dat").string(), seg2w::buildSeg2(spec));
        ASSERT_EQ(dir.read("be.dat").substr(0, 2), "\x3A\x55");
        const ProgramRun first = runSeg2sgy(dir, {"--rev", "2", "le.dat", "-o", "le.sgy"});
        ASSERT_EQ(first.status, 0) << code << ": " << first.err;
        const ProgramRun run = runSeg2sgy(dir, {"--rev", "2", "be.dat", "-o", "be.sgy"});
        ASSERT_EQ(run.status, 0) << code << ": " << run.err;
        // The textual header names the file: compare the rest.
        EXPECT_EQ(dir.read("le.sgy").substr(3200), dir.read("be.sgy").substr(3200)) << code;
    }
}

TEST(Seg2sgySamples, Trace70000SamplesRefusedInRev1ExactInRev2) {
    TempDir dir;
    std::vector<double> values(70000);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i % 1000) - 500;
    seg2w::writeFile((dir / "long.dat").string(), seg2w::buildSeg2(file({trace(2, values)})));
    dir.write("out.sgy", "before");
    const ProgramRun refused = runSeg2sgy(dir, {"long.dat", "-o", "out.sgy"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(contains(refused.err, "long.dat trace 1 has 70000 samples; SEG-Y rev 1 holds at most 32767 a trace, --rev 2"))
        << refused.err;
    expectNothingWritten(dir, "before");

    const ProgramRun run = runSeg2sgy(dir, {"--rev", "2", "long.dat", "-o", "out.sgy"});
    ASSERT_EQ(run.status, 0) << run.err;
    const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
    EXPECT_EQ(segy.binary(3221, 2), 0);
    EXPECT_EQ(segy.binary(3269, 4), 70000);
    EXPECT_EQ(segy.field(0, 115, 2), 0);
    EXPECT_EQ(segy.extension(0, 137, 4), 70000);
    EXPECT_TRUE(contains(run.err, "trace header extension after every trace header, for 70000 samples a trace\n"))
        << run.err;
    ASSERT_EQ(segy.traceCount(), 1u);
    for (const std::size_t i : {0, 999, 65535, 65536, 69999}) EXPECT_EQ(segy.sample(0, i), values[i]) << i;
}

TEST(Seg2sgySamples, DamagedDataBecomesZerosWithALineAndStatus3) {
    for (const bool bigEndian : {false, true}) {
        for (const int code : {2, 4}) {
            TempDir dir;
            seg2w::FileSpec spec = file({trace(code, {1, 2}), trace(code, {3, 4, 5, 6})});
            spec.bigEndian = bigEndian;
            std::string bytes = seg2w::buildSeg2(spec);
            bytes.resize(bytes.size() - 6);  // the last trace loses one sample and a half
            seg2w::writeFile((dir / "cut.dat").string(), bytes);
            const ProgramRun check = runSeg2sgy(dir, {"--check", "--pad", "cut.dat"});
            EXPECT_EQ(check.status, 3) << check.err;  // as the run will end
            EXPECT_TRUE(contains(check.out, "cut.dat: 2 traces, code " + std::to_string(code) + ", 2 samples")) << check.out;
            EXPECT_TRUE(contains(check.out, ", damaged")) << check.out;
            for (const char* format : {"--rev=2", "--su"}) {
                const ProgramRun run = runSeg2sgy(dir, {"--pad", "-q", format, "cut.dat", "-o", "out.sgy"});
                EXPECT_EQ(run.status, 3) << run.err;
                EXPECT_TRUE(contains(run.err, "seg2sgy: warning: cut.dat: trace 2 (2 samples) could not be read whole; 2 zeros written"))
                    << code << " " << format << ": " << run.err;
                const SegyFile segy = SegyFile::read(dir.read("out.sgy"), std::string(format) == "--su");
                EXPECT_EQ(segy.sample(1, 1), 4.0) << code << " " << format;
                EXPECT_EQ(segy.sample(1, 2), 0.0) << code << " " << format;
                EXPECT_EQ(segy.sample(1, 3), 0.0) << code << " " << format;
            }
        }
    }
}

// --- strings into fields ------------------------------------------------------

struct StringCase {
    const char* name;
    std::vector<std::string> fileStrings, traceStrings, options;
    int byte, width;
    std::int64_t expected;
};

TEST(Seg2sgyStrings, DatesUnitsAndScalarsAtTheirEdges) {
    const StringCase cases[] = {
        {"month name", {"ACQUISITION_DATE 31/dec/2024"}, {}, {}, 159, 2, 366},
        {"iso", {"ACQUISITION_DATE 2023-03-01"}, {}, {}, 159, 2, 60},
        {"two-digit year", {"ACQUISITION_DATE 01/JAN/69"}, {}, {}, 157, 2, 2069},
        {"given order", {"ACQUISITION_DATE 03/04/2024"}, {}, {"--date-order", "mdy"}, 159, 2, 64},
        {"given order dmy", {"ACQUISITION_DATE 03/04/2024"}, {}, {"--date-order", "dmy"}, 159, 2, 94},
        {"fraction cut", {"ACQUISITION_TIME 23:59:59.999"}, {}, {}, 165, 2, 59},
        {"feet", {"UNITS FEET"}, {}, {}, 3255, 2, 2},
        {"no units: --units", {}, {}, {"--units", "feet"}, 3255, 2, 2},
        {"units none: --units", {"UNITS NONE"}, {}, {"--units", "feet"}, 3255, 2, 2},
        {"units win over --units", {"UNITS M"}, {}, {"--units", "feet"}, 3255, 2, 1},
        {"centimetres", {"UNITS CENTIMETERS"}, {"RECEIVER_LOCATION 250"}, {}, 81, 4, 25},
        {"inches", {"UNITS INCHES"}, {"RECEIVER_LOCATION 18"}, {}, 81, 4, 15},  // 1.5 ft at -10
        {"inches scalar", {"UNITS INCHES"}, {"RECEIVER_LOCATION 18"}, {}, 71, 2, -10},
        {"thirds of a foot", {"UNITS INCHES"}, {"RECEIVER_LOCATION 4"}, {}, 81, 4, 3333},
        {"exact at -10000", {}, {"SOURCE_LOCATION 0.0001"}, {}, 71, 2, -10000},
        {"five decimals: nearest", {}, {"SOURCE_LOCATION 0.00015"}, {}, 73, 4, 2},
        {"UTM at -100", {}, {"SOURCE_LOCATION 5000000.25 612345.5"}, {}, 71, 2, -100},
        {"UTM kept", {}, {"SOURCE_LOCATION 5000000.25 612345.5"}, {}, 73, 4, 500000025},
        {"32 bits decide", {}, {"SOURCE_LOCATION 21474836.48"}, {}, 71, 2, -10},
        {"delay -10 ms at 1", {}, {"DELAY -0.010"}, {}, 215, 2, 1},
        {"delay 0.5 ms at -10", {}, {"DELAY 0.0005"}, {}, 109, 2, 5},
        {"delay 0.5 ms scalar", {}, {"DELAY 0.0005"}, {}, 215, 2, -10},
        {"stack at least 1", {}, {"STACK 0"}, {}, 31, 2, 1},
        {"dead trace type", {}, {"TRACE_TYPE DEAD"}, {}, 29, 2, 2},
        {"uphole", {}, {"TRACE_TYPE UPHOLE"}, {}, 29, 2, 5},
        {"trace sort with a blank", {"TRACE_SORT COMMON SOURCE"}, {}, {}, 3229, 2, 5},
        {"job id not whole", {"JOB_ID A17"}, {}, {}, 3201, 4, 0},
        {"digital filter", {}, {"DIGITAL_LOW_CUT_FILTER 8 6"}, {}, 153, 2, 6},
        {"analogue first", {}, {"LOW_CUT_FILTER 10 12", "DIGITAL_LOW_CUT_FILTER 8 6"}, {}, 149, 2, 10},
        {"offset negative", {}, {"SOURCE_LOCATION 10", "RECEIVER_LOCATION 7.5"}, {}, 37, 4, -3},
        {"offset equal x by y", {}, {"SOURCE_LOCATION 10 5", "RECEIVER_LOCATION 10 1"}, {}, 37, 4, -4},
        {"trace string over file", {"CHANNEL_NUMBER 9"}, {"CHANNEL_NUMBER 3"}, {}, 13, 4, 3},
        {"file string for every trace", {"CHANNEL_NUMBER 9"}, {}, {}, 13, 4, 9},
        {"keyword ignoring case", {}, {"channel_number 4"}, {}, 13, 4, 4},
        {"gain beyond 16 bits held", {}, {"FIXED_GAIN 99999"}, {}, 121, 2, 32767},
        {"--descale: constant 1", {}, {"DESCALING_FACTOR 0.5"}, {"--descale"}, 205, 4, 1},
        {"--descale: samples in mV", {}, {"DESCALING_FACTOR 0.5"}, {"--descale"}, 203, 2, 3},
        {"--descale: transduction in mV", {}, {"DESCALING_FACTOR 0.5"}, {"--descale"}, 211, 2, 3},
        {"no --descale: sample unit unknown", {}, {"DESCALING_FACTOR 0.5"}, {}, 203, 2, 0},
    };
    for (const StringCase& c : cases) {
        TempDir dir;
        std::vector<std::string> traceStrings = c.traceStrings;
        traceStrings.push_back("SAMPLE_INTERVAL 0.001");
        seg2w::writeFile((dir / "a.dat").string(), seg2w::buildSeg2(file({trace(2, {1}, traceStrings)}, c.fileStrings)));
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"a.dat", "-o", "out.sgy"});
        const ProgramRun run = runSeg2sgy(dir, args);
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
        const std::int64_t value = c.byte > 3200 ? segy.binary(c.byte, c.width) : segy.field(0, c.byte, c.width);
        EXPECT_EQ(value, c.expected) << c.name;
    }
}

TEST(Seg2sgyStrings, NumericDatesTakeTheOrderTheRunShows) {
    TempDir dir;
    seg2w::writeFile((dir / "a1.dat").string(), seg2w::buildSeg2(file({trace(2, {1})}, {"ACQUISITION_DATE 03/04/2024"})));
    seg2w::writeFile((dir / "a2.dat").string(), seg2w::buildSeg2(file({trace(2, {1})}, {"ACQUISITION_DATE 25/04/2024"})));
    const ProgramRun run = runSeg2sgy(dir, {"a1.dat", "a2.dat", "-o", "out.sgy"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(SegyFile::read(dir.read("out.sgy")).field(0, 159, 2), 94);  // 3 April
}

// --- refusals ----------------------------------------------------------------

struct RefusalCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    std::vector<std::string> options;
    std::vector<std::string> says;  // the refusal lines, in order
};

std::string plainFile(const std::vector<std::string>& fileStrings, const std::vector<std::string>& traceStrings = {"SAMPLE_INTERVAL 0.001"}) {
    return seg2w::buildSeg2(file({trace(2, {1, 2}, traceStrings)}, fileStrings));
}

// Rev 2 writes extensions in every trace only where one trace needs what
// only an extension holds, else in none; --extensions forces them.
TEST(Seg2sgyRev2, ExtensionsOnlyWhereTheRunNeedsThem) {
    const struct {
        const char* name;
        std::vector<std::string> fileStrings, traceStrings, options;
        const char* because;  // nullptr: no extensions
    } cases[] = {
        {"plain", {}, {"SAMPLE_INTERVAL 0.0000625", "RECEIVER_LOCATION 12.5 3"}, {}, nullptr},
        {"whole second", {"ACQUISITION_TIME 13:32:48"}, {"SAMPLE_INTERVAL 0.0000625"}, {}, nullptr},
        {"forced", {}, {"SAMPLE_INTERVAL 0.0000625"}, {"--extensions"}, "--extensions"},
        {"fraction", {"ACQUISITION_TIME 13:32:48.5"}, {"SAMPLE_INTERVAL 0.0000625"}, {},
         "the fraction of a second of a.dat's ACQUISITION_TIME"},
        {"position", {}, {"SAMPLE_INTERVAL 0.0000625", "RECEIVER_LOCATION 1234567890123.5"}, {},
         "positions that no scalar holds exactly in 32 bits"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("a.dat", plainFile(c.fileStrings, c.traceStrings));
        std::vector<std::string> args = {"--rev", "2", "a.dat", "-o", "out.sgy"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramRun run = runSeg2sgy(dir, args);
        ASSERT_EQ(run.status, 0) << c.name << run.err;
        const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
        const int blocks = c.because != nullptr ? 2 : 1;
        EXPECT_EQ(segy.binary(3507, 4), blocks - 1) << c.name;
        EXPECT_EQ(dir.read("out.sgy").size(), 3600u + 240u * blocks + 2u * 4u) << c.name;
        EXPECT_EQ(segy.doubleAt(3272), 62.5) << c.name;
        EXPECT_EQ(segy.binary(3217, 2), 63) << c.name;
        EXPECT_EQ(segy.text(3600 + 232, 8), "SEG00000") << c.name;
        EXPECT_EQ(segy.sample(0, 1), 2.0) << c.name;
        EXPECT_EQ(contains(run.err, "extension"), c.because != nullptr) << c.name << run.err;
        if (c.because != nullptr) {
            EXPECT_TRUE(contains(run.err, std::string("seg2sgy: a trace header extension after every trace header, for ") +
                                              c.because + "\n"))
                << c.name << run.err;
            EXPECT_EQ(segy.text(3600 + 240 + 232, 8), "SEG00001") << c.name;
        }
        const ProgramRun check = runSeg2sgy(dir, {"--check", "--rev", "2", "a.dat"});
        // --check without --extensions: "forced" needs none.
        const bool needed = c.because != nullptr && c.options.empty();
        EXPECT_TRUE(contains(check.out, needed ? std::string("trace header extensions: after every trace header, for ") +
                                                     c.because + "\n"
                                               : std::string("trace header extensions: none\n")))
            << c.name << check.out;
    }
    TempDir dir;
    dir.write("a.dat", plainFile({}));
    const ProgramRun refused = runSeg2sgy(dir, {"--extensions", "a.dat", "-o", "out.sgy"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(contains(refused.err, "--extensions goes with --rev 2")) << refused.err;
}

std::string hugeCount() {
    seg2w::TraceSpec spec = trace(2, {1, 2, 3});
    spec.sampleCount = 100000000;
    return seg2w::buildSeg2(file({spec}));
}

std::string numbered(int n) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.dat", n);
    return name;
}

// 200 files, more than one batch of the plan's threads, with a refusal in
// the first batch, a count that differs inside a later file (whose first
// trace agrees with the run), another file's count after it, two files of
// another interval, and a file that is no SEG-2 file near the end.
std::vector<std::pair<std::string, std::string>> longRun() {
    std::vector<std::pair<std::string, std::string>> files;
    for (int n = 1; n <= 200; ++n) {
        std::string bytes = plainFile({});
        if (n == 5) bytes = plainFile({"UNITS FURLONGS"});
        if (n == 140) bytes = seg2w::buildSeg2(file({trace(2, {1, 2}, {"SAMPLE_INTERVAL 0.001"}),
                                                    trace(2, {1, 2, 3}, {"SAMPLE_INTERVAL 0.001"})}));
        if (n == 145) bytes = seg2w::buildSeg2(file({trace(2, {1, 2, 3}, {"SAMPLE_INTERVAL 0.001"})}));
        if (n == 160 || n == 161) bytes = plainFile({}, {"SAMPLE_INTERVAL 0.002"});
        if (n == 190) bytes = "junk";
        files.emplace_back(numbered(n), bytes);
    }
    return files;
}

// A file given twice, by its name or through a link, and two files of one
// field record number are refused before OUT; --record-numbers order numbers
// the files as given.
TEST(Seg2sgyRefusals, FilesGivenTwiceAndSharedRecordNumbers) {
    TempDir dir;
    dir.write("Rec_00011.dat", plainFile({}));
    dir.write("Rec_00012.dat", plainFile({}));
    std::filesystem::create_hard_link(dir / "Rec_00011.dat", dir / "hard.dat");
    std::filesystem::create_symlink("Rec_00011.dat", dir / "soft.dat");
    dir.write("shot.0.seg2", plainFile({}));
    dir.write("other.0.seg2", plainFile({}));
    dir.write("out.sgy", "before");
    const struct {
        std::vector<std::string> files;
        std::vector<std::string> says;
    } cases[] = {
        {{"Rec_00011.dat", "Rec_00012.dat", "Rec_00011.dat"},
         {"seg2sgy: Rec_00011.dat is the same file as Rec_00011.dat, given before it"}},
        {{"Rec_00011.dat", "hard.dat", "soft.dat"},
         {"seg2sgy: hard.dat is the same file as Rec_00011.dat, given before it",
          "seg2sgy: soft.dat is the same file as Rec_00011.dat, given before it"}},
        {{"shot.0.seg2", "other.0.seg2"},
         {"seg2sgy: other.0.seg2 and shot.0.seg2 both have field record number 0, so their traces would merge into"
          " one record; --record-numbers order numbers the files 1, 2, ... in the order given"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.files;
        args.insert(args.end(), {"-o", "out.sgy"});
        const ProgramRun run = runSeg2sgy(dir, args);
        EXPECT_EQ(run.status, 1) << run.err;
        std::string expected;
        for (const std::string& line : c.says) expected += line + "\n";
        EXPECT_EQ(run.err, expected);
        expectNothingWritten(dir, "before");
    }
    const ProgramRun ordered =
        runSeg2sgy(dir, {"-q", "--record-numbers", "order", "Rec_00012.dat", "shot.0.seg2", "other.0.seg2", "-o", "out.sgy"});
    ASSERT_EQ(ordered.status, 0) << ordered.err;
    const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
    for (std::size_t t = 0; t < 3; ++t) EXPECT_EQ(segy.field(t, 9, 4), static_cast<std::int64_t>(t) + 1) << t;
    const ProgramRun named = runSeg2sgy(dir, {"-q", "--record-numbers", "name", "Rec_00012.dat", "Rec_00011.dat", "-o", "out.sgy"});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(SegyFile::read(dir.read("out.sgy")).field(1, 9, 4), 11);
}

TEST(Seg2sgyRefusals, EachOneToldInFileOrderAndNothingWritten) {
    const RefusalCase cases[] = {
        {"not SEG-2", {{"a.dat", "hello, world"}}, {}, {"a.dat: not a SEG-2 file"}},
        {"ambiguous dates",
         {{"a.dat", plainFile({"ACQUISITION_DATE 03/04/2024"})}},
         {},
         {"a.dat: ACQUISITION_DATE '03/04/2024' may be day/month or month/day, and no date of the run tells; --date-order"}},
        {"disagreeing dates",
         {{"a.dat", plainFile({"ACQUISITION_DATE 25/04/2024"})}, {"b.dat", plainFile({"ACQUISITION_DATE 04/25/2024"})}},
         {},
         {"b.dat: ACQUISITION_DATE '04/25/2024' disagrees"}},
        {"no date", {{"a.dat", plainFile({"ACQUISITION_DATE someday"})}}, {}, {"a.dat: ACQUISITION_DATE 'someday' is no date"}},
        {"no time", {{"a.dat", plainFile({"ACQUISITION_TIME noon"})}}, {}, {"a.dat: ACQUISITION_TIME 'noon' is no time"}},
        {"units disagree",
         {{"a.dat", plainFile({"UNITS METERS"})}, {"b.dat", plainFile({"UNITS FEET"})}},
         {},
         {"b.dat: its units (FEET) are not those of a.dat"}},
        {"unknown units", {{"a.dat", plainFile({"UNITS FURLONGS"})}}, {}, {"a.dat: UNITS 'FURLONGS' is no unit"}},
        {"no interval, told once a file",
         {{"a.dat", seg2w::buildSeg2(file({trace(2, {1}, {"CHANNEL_NUMBER 1"}), trace(2, {1}, {"CHANNEL_NUMBER 2"})}))}},
         {},
         {"a.dat trace 1: has no SAMPLE_INTERVAL"}},
        {"two intervals",
         {{"a.dat", plainFile({})}, {"b.dat", plainFile({}, {"SAMPLE_INTERVAL 0.002"})}},
         {},
         {"b.dat trace 1 has SAMPLE_INTERVAL 0.002, a.dat trace 1 0.001; a SEG-Y file has one interval"}},
        {"doubles in rev 1",
         {{"a.dat", seg2w::buildSeg2(file({trace(5, {1.5})}))}},
         {},
         {"a.dat trace 1 holds 64-bit floats (code 5), which SEG-Y rev 1 cannot hold: --rev 2 keeps them, --float"}},
        {"interval past rev 1", {{"a.dat", plainFile({}, {"SAMPLE_INTERVAL 0.05"})}}, {}, {"rounds to more than 32767 us; --rev 2"}},
        {"every refusal, in file order",
         {{"a.dat", "junk"}, {"b.dat", plainFile({"UNITS FURLONGS", "ACQUISITION_TIME x"})}, {"c.dat", "junk"}},
         {},
         {"a.dat: not a SEG-2 file", "b.dat: UNITS 'FURLONGS'", "b.dat: ACQUISITION_TIME 'x'", "c.dat: not a SEG-2 file"}},
        {"missing input", {}, {"nothere.dat"}, {"cannot open nothere.dat"}},
        {"a damaged sample count", {{"a.dat", hugeCount()}}, {"--rev", "2"}, {"a.dat trace 1 gives 100000000 samples, far more than"}},
        {"no samples", {{"a.dat", seg2w::buildSeg2(file({trace(2, {})}))}}, {}, {"every trace of the files holds 0 samples"}},
        {"input is OUT", {{"a.dat", plainFile({})}}, {"out.sgy"}, {"out.sgy is also OUT"}},
        {"a run of many files, read in batches on several threads", longRun(), {},
         // Every file that differs from the run's first, one line each.
         {"f005.dat: UNITS 'FURLONGS'", "f140.dat trace 2 has 3 samples, f001.dat trace 1 2; --pad",
          "f145.dat trace 1 has 3 samples, f001.dat trace 1 2; --pad",
          "f160.dat trace 1 has SAMPLE_INTERVAL 0.002, f001.dat trace 1 0.001; a SEG-Y file has one interval",
          "f161.dat trace 1 has SAMPLE_INTERVAL 0.002, f001.dat trace 1 0.001; a SEG-Y file has one interval",
          "f190.dat: not a SEG-2 file"}},
    };
    for (const RefusalCase& c : cases) {
        TempDir dir;
        std::vector<std::string> args = c.options;
        for (const auto& [name, bytes] : c.files) {
            dir.write(name, bytes);
            args.push_back(name);
        }
        dir.write("out.sgy", "before");
        args.insert(args.end(), {"-o", "out.sgy"});
        const ProgramRun run = runSeg2sgy(dir, args);
        EXPECT_EQ(run.status, 1) << c.name << ": " << run.err;
        std::vector<std::string> refusals;
        for (const std::string& line : lines(run.err))
            if (!contains(line, "warning")) refusals.push_back(line);
        ASSERT_EQ(refusals.size(), c.says.size()) << c.name << ": " << run.err;
        for (std::size_t i = 0; i < c.says.size(); ++i) {
            EXPECT_EQ(refusals[i].rfind("seg2sgy: ", 0), 0u) << refusals[i];
            EXPECT_TRUE(contains(refusals[i], c.says[i])) << c.name << ": " << refusals[i];
        }
        expectNothingWritten(dir, "before");
    }
}

TEST(Seg2sgyRefusals, UsageErrorsAreOneLineAndStatus2) {
    const std::vector<std::vector<std::string>> cases = {
        {"a.dat"},
        {"-o", "out.sgy"},
        {"--rev", "3", "a.dat", "-o", "out.sgy"},
        {"--rev", "1", "--rev", "2", "a.dat", "-o", "out.sgy"},
        {"--units", "yards", "a.dat", "-o", "out.sgy"},
        {"--date-order", "ymd", "a.dat", "-o", "out.sgy"},
        {"--ibm", "--float", "a.dat", "-o", "out.sgy"},
        {"--su", "--rev", "2", "a.dat", "-o", "out.sgy"},
        {"--sources-by", "file", "a.dat", "-o", "out.sgy"},
        {"--receivers", "r.txt", "--receivers-by", "cable", "a.dat", "-o", "out.sgy"},
        {"--frobnicate", "a.dat", "-o", "out.sgy"},
        {"--map", "", "a.dat", "-o", "out.sgy"},
        {"a.dat", "-o"},
    };
    for (const auto& args : cases) {
        TempDir dir;
        const ProgramRun run = runSeg2sgy(dir, args);
        EXPECT_EQ(run.status, 2) << args[0];
        EXPECT_EQ(lines(run.err).size(), 1u) << run.err;
        EXPECT_TRUE(contains(run.err, "; try 'seg2sgy --help'")) << run.err;
        EXPECT_FALSE(dir.exists("out.sgy"));
    }
}

// --- geometry and --map ---------------------------------------------------------

// The line number only when every LINE_ID of the run, the files' and the
// traces', gives one whole number; then in the textual header too.
TEST(Seg2sgyHeaders, LineIdOnlyWhenTheWholeRunAgrees) {
    const struct {
        const char* name;
        std::vector<std::string> aFile, aTraces, bFile, bTraces;
        std::int64_t line;      // 0: none
        const char* checkSays;  // nullptr: no line of it
    } cases[] = {
        {"every trace", {}, {"LINE_ID 1", "LINE_ID 1"}, {}, {"LINE_ID 1"}, 1,
         "line: 1, as every LINE_ID gives (binary header 3205-3208, textual header)\n"},
        {"the files' and a trace's", {"LINE_ID 7"}, {}, {"LINE_ID 7.0"}, {"LINE_ID 7"}, 7, "line: 7,"},
        {"none", {}, {}, {}, {}, 0, nullptr},
        {"traces differ", {}, {"LINE_ID 1", "LINE_ID 2"}, {}, {}, 0,
         "line: none written: a.dat trace 2: LINE_ID '2' differs from a.dat trace 1: LINE_ID '1'\n"},
        {"files differ", {"LINE_ID 1"}, {}, {"LINE_ID 2"}, {}, 0,
         "line: none written: b.dat: LINE_ID '2' differs from a.dat: LINE_ID '1'\n"},
        {"a trace against its file", {"LINE_ID 1"}, {"LINE_ID 3"}, {}, {}, 0,
         "line: none written: a.dat: LINE_ID '1' differs from a.dat trace 1: LINE_ID '3'\n"},
        {"no whole number", {}, {"LINE_ID L1"}, {}, {}, 0, "line: none written: a.dat trace 1: LINE_ID 'L1' is no whole number\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto write = [&](const char* name, const std::vector<std::string>& fileStrings,
                               const std::vector<std::string>& traceStrings) {
            std::vector<seg2w::TraceSpec> traces;
            for (std::size_t t = 0; t < std::max<std::size_t>(traceStrings.size(), 1); ++t) {
                std::vector<std::string> strings = {"SAMPLE_INTERVAL 0.001"};
                if (t < traceStrings.size()) strings.push_back(traceStrings[t]);
                traces.push_back(trace(2, {1}, strings));
            }
            seg2w::writeFile((dir / name).string(), seg2w::buildSeg2(file(traces, fileStrings)));
        };
        write("a.dat", c.aFile, c.aTraces);
        write("b.dat", c.bFile, c.bTraces);
        const ProgramRun run = runSeg2sgy(dir, {"-q", "a.dat", "b.dat", "-o", "out.sgy"});
        ASSERT_EQ(run.status, 0) << c.name << run.err;
        const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
        EXPECT_EQ(segy.binary(3205, 4), c.line) << c.name;
        std::string text;
        for (int line = 1; line <= 38; ++line) text += segytest::textualLine(segy.bytes, line) + "\n";
        EXPECT_EQ(contains(text, "LINE_ID"), c.line != 0) << c.name << text;
        if (c.line != 0) {
            EXPECT_TRUE(contains(text, "LINE_ID " + std::to_string(c.line) + "\n")) << c.name << text;
        }
        const ProgramRun check = runSeg2sgy(dir, {"--check", "a.dat", "b.dat"});
        EXPECT_EQ(contains(check.out, "\nline: "), c.checkSays != nullptr) << c.name << check.out;
        if (c.checkSays != nullptr) {
            EXPECT_TRUE(contains(check.out, c.checkSays)) << c.name << check.out;
        }
    }
}

// One scalar of each kind for the whole run, on every trace: the first that
// holds every value of the run exactly, else the finest whose 32 bits (16
// for times) hold them all, the values it rounds counted.
TEST(Seg2sgyGeometry, OneScalarOfEachKindForTheRun) {
    const struct {
        const char* name;
        std::vector<std::string> first, second, third;
        int scalarByte, scalar;
        const char* rounded;  // nullptr: none
    } cases[] = {
        {"coordinates 1, -10, -100", {"RECEIVER_LOCATION 3"}, {"RECEIVER_LOCATION 1.5"}, {"RECEIVER_LOCATION 2.25"}, 71, -100, nullptr},
        {"elevations", {"RECEIVER_LOCATION 0 0 3"}, {"RECEIVER_LOCATION 0 0 1.5"}, {}, 69, -10, nullptr},
        {"delays", {"DELAY -0.010"}, {"DELAY 0.0005"}, {}, 215, -10, nullptr},
        {"no exact scalar: the finest that fits", {"RECEIVER_LOCATION 21474836.47"}, {"RECEIVER_LOCATION 0.001"}, {}, 71, -100,
         "seg2sgy: warning: 1 coordinates need more than four decimals or 32 bits: rounded, the first in a.dat trace 2;"},
        {"delays past 16 bits", {"DELAY 32.767"}, {"DELAY 0.0001"}, {}, 215, 1,
         "seg2sgy: warning: 1 delays or statics rounded to what the times scalar holds, the first in a.dat trace 2\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::vector<seg2w::TraceSpec> traces;
        for (const auto* strings : {&c.first, &c.second, &c.third}) {
            std::vector<std::string> all = {"SAMPLE_INTERVAL 0.001"};
            all.insert(all.end(), strings->begin(), strings->end());
            traces.push_back(trace(2, {1}, all));
        }
        seg2w::writeFile((dir / "a.dat").string(), seg2w::buildSeg2(file(traces)));
        const ProgramRun run = runSeg2sgy(dir, {"a.dat", "-o", "out.sgy"});
        ASSERT_EQ(run.status, 0) << c.name << run.err;
        const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
        for (std::size_t t = 0; t < 3; ++t) EXPECT_EQ(segy.field(t, c.scalarByte, 2), c.scalar) << c.name << " trace " << t;
        EXPECT_EQ(contains(run.err, "warning"), c.rounded != nullptr) << c.name << run.err;
        if (c.rounded != nullptr) {
            EXPECT_TRUE(contains(run.err, c.rounded)) << c.name << run.err;
        }
        const ProgramRun check = runSeg2sgy(dir, {"--check", "a.dat"});
        const std::string said = std::string(c.scalarByte == 71 ? "coordinate" : c.scalarByte == 69 ? "elevation" : "time") +
                                 " scalar " + std::to_string(c.scalar);
        EXPECT_TRUE(contains(check.out, said)) << c.name << check.out;
    }
    // The values under the scalar, read back.
    TempDir dir;
    seg2w::writeFile((dir / "a.dat").string(),
                     seg2w::buildSeg2(file({trace(2, {1}, {"SAMPLE_INTERVAL 0.001", "RECEIVER_LOCATION 3", "DELAY -0.010"}),
                                            trace(2, {1}, {"SAMPLE_INTERVAL 0.001", "RECEIVER_LOCATION 2.25", "DELAY 0.0005"})})));
    ASSERT_EQ(runSeg2sgy(dir, {"a.dat", "-o", "out.sgy"}).status, 0);
    const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
    EXPECT_EQ(segy.field(0, 81, 4), 300);
    EXPECT_EQ(segy.field(1, 81, 4), 225);
    EXPECT_EQ(segy.field(0, 109, 2), -100);
    EXPECT_EQ(segy.field(1, 109, 2), 5);
    const ProgramRun check = runSeg2sgy(dir, {"--check", "a.dat"});
    EXPECT_TRUE(contains(check.out, "81-84         2 traces, first 300\n")) << check.out;
}

TEST(Seg2sgyGeometry, StationRowsReplaceTheNominalPositions) {
    TempDir dir;
    seg2w::writeFile((dir / "shot10.dat").string(),
                     seg2w::buildSeg2(file({trace(2, {1}, {"SAMPLE_INTERVAL 0.001", "CHANNEL_NUMBER 1", "SOURCE_LOCATION 9.000", "RECEIVER_LOCATION 0"}),
                                            trace(2, {1}, {"SAMPLE_INTERVAL 0.001", "CHANNEL_NUMBER 2", "SOURCE_LOCATION 9.000", "RECEIVER_LOCATION 1"})})));
    dir.write("sources.txt", "station\tx\ty\tz\n10\t612345.25\t5000100.5\t101.5\n11 0 0 0\n");
    dir.write("receivers.csv", "# surveyed\n1,612340,5000100,100\n2;612350.125;5000100;99.75\n");
    const ProgramRun run = runSeg2sgy(dir, {"--sources", "sources.txt", "--receivers", "receivers.csv", "--rev", "2", "shot10.dat", "-o", "out.sgy"});
    ASSERT_EQ(run.status, 0) << run.err;
    const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
    EXPECT_EQ(segy.field(0, 71, 2), -100);
    EXPECT_EQ(segy.field(0, 73, 4), 61234525);
    EXPECT_EQ(segy.field(0, 77, 4), 500010050);
    EXPECT_EQ(segy.field(0, 81, 4), 61234000);
    EXPECT_EQ(segy.field(0, 37, 4), -5);
    // 612350.125 and the midpoints 612342.625 and 612347.6875 need -1000 or
    // finer, where 5000100 passes 32 bits: the nearest at -100.
    EXPECT_TRUE(contains(run.err, "seg2sgy: warning: 3 coordinates need more than four decimals or 32 bits: rounded, the first in shot10.dat trace 1"))
        << run.err;
    EXPECT_EQ(segy.field(1, 71, 2), -100);
    EXPECT_EQ(segy.field(1, 81, 4), 61235013);
    EXPECT_EQ(segy.field(1, 37, 4), 5);
    EXPECT_EQ(segy.field(1, 41, 4), 9975);
    EXPECT_EQ(segy.field(1, 69, 2), -100);
    EXPECT_EQ(segy.extensionDouble(1, 113), 612350.125);
    EXPECT_EQ(segy.extensionDouble(0, 105), 5000100.5);

    const ProgramRun check = runSeg2sgy(dir, {"--check", "--sources", "sources.txt", "--receivers", "receivers.csv", "shot10.dat"});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_TRUE(contains(check.out, "sources sources.txt: 2 rows, 1 matched, 1 unmatched: 11")) << check.out;
    EXPECT_TRUE(contains(check.out, "receivers receivers.csv: 2 rows, 2 matched, 0 unmatched")) << check.out;
    // Elevations are named by the table they came from, as the coordinates are.
    EXPECT_TRUE(contains(check.out, "  --receivers               41-44")) << check.out;
    EXPECT_TRUE(contains(check.out, "  --sources                 45-48")) << check.out;
}

TEST(Seg2sgyGeometry, MissingStationsAndBadTablesAreRefused) {
    const struct {
        const char* name;
        std::string sources;
        std::vector<std::string> options;
        const char* says;
    } cases[] = {
        {"no row", "1 0 0\n", {}, "source station 7 (by its file number) has no row in s.txt: a7.dat trace 1"},
        {"by station", "7 0 0\n", {"--sources-by", "station"}, "1 trace has no SOURCE_STATION_NUMBER to find its source row in s.txt: a7.dat trace 1"},
        {"twice", "7 0 0\n7 1 1\n", {}, "s.txt: line 2: station 7 is given twice, also on line 1"},
        {"not numbers", "7 0 0\n8 a b\n", {}, "s.txt: line 2: 'a' is not a number"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("a7.dat", plainFile({}));
        dir.write("s.txt", c.sources);
        dir.write("out.sgy", "before");
        std::vector<std::string> args = {"--sources", "s.txt"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"a7.dat", "-o", "out.sgy"});
        const ProgramRun run = runSeg2sgy(dir, args);
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_TRUE(contains(run.err, c.says)) << c.name << ": " << run.err;
        expectNothingWritten(dir, "before");
    }
}

TEST(Seg2sgyMap, EntriesAddAndReplaceFields) {
    TempDir dir;
    dir.write("a.dat", plainFile({}, {"SAMPLE_INTERVAL 0.001", "RECEIVER_LINE_NUMBER 12", "CHANNEL_NUMBER 3", "SKEW 0.000125"}));
    dir.write("m.map", "RECEIVER_LINE_NUMBER 189-192\nCHANNEL_NUMBER 193 10  # moved\nSKEW 105 1000000\n");
    const ProgramRun run = runSeg2sgy(dir, {"--map", "m.map", "a.dat", "-o", "out.sgy"});
    ASSERT_EQ(run.status, 0) << run.err;
    const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
    EXPECT_EQ(segy.field(0, 189, 4), 12);
    EXPECT_EQ(segy.field(0, 193, 4), 30);
    EXPECT_EQ(segy.field(0, 13, 4), 1);  // the map took CHANNEL_NUMBER over
    EXPECT_EQ(segy.field(0, 105, 2), 125);

    dir.write("m.map", "CHANNEL_NUMBER 35 100000\n");
    dir.write("out.sgy", "before");
    const ProgramRun refused = runSeg2sgy(dir, {"--map", "m.map", "a.dat", "-o", "out.sgy"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(contains(refused.err, "a.dat trace 1: CHANNEL_NUMBER 300000 does not fit bytes 35-36 (-32768 to 32767)"))
        << refused.err;
    expectNothingWritten(dir, "before");

    dir.write("m.map", "CHANNEL_NUMBER 117\n");
    const ProgramRun own = runSeg2sgy(dir, {"--map", "m.map", "a.dat", "-o", "out.sgy"});
    EXPECT_EQ(own.status, 1);
    EXPECT_TRUE(contains(own.err, "m.map: line 1: bytes 117-118 are the program's own")) << own.err;
}

// --- --check and the run's lines -------------------------------------------------

TEST(Seg2sgyCheck, ReportsFilesFieldsAndDecisionsAndWritesNothing) {
    TempDir dir;
    writeRichFile(dir, "Rec_00011.dat");
    const ProgramRun run = runSeg2sgy(dir, {"--check", "Rec_00011.dat", "-o", "out.sgy"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(dir.exists("out.sgy"));
    const std::vector<std::string> out = lines(run.out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], "Rec_00011.dat: 2 traces, code 4, 4 samples, interval 0.0000625 s, 2018-07-10 13:32:48.25, "
                      "number 11, shot 102, source -1.5 0 2");
    for (const char* part : {"  DESCALING_FACTOR         205-208        1 trace, first 16985",
                             "  ACQUISITION_DATE         157-158        2 traces, first 2018",
                             "strings that feed nothing: SKEW (1)",
                             "decisions: SEG-Y rev 1, format code 5 (32-bit IEEE float), 2 traces of 4 samples, interval 62.5 us"})
        EXPECT_TRUE(contains(run.out, part)) << part << " in\n" << run.out;

    dir.write("bad.dat", "junk");
    const ProgramRun refused = runSeg2sgy(dir, {"--check", "Rec_00011.dat", "bad.dat"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(contains(refused.err, "bad.dat: not a SEG-2 file")) << refused.err;
}

TEST(Seg2sgyRun, ManyFilesKeepTheirOrderInTheHeadersAndTheReport) {
    TempDir dir;
    std::vector<std::string> args;
    for (int n = 1; n <= 200; ++n) {
        // Every seventh file holds two traces, so that sequences do not follow file numbers.
        std::vector<seg2w::TraceSpec> traces{trace(2, {double(n), 2}, {"SAMPLE_INTERVAL 0.001", "STACK " + std::to_string(n)})};
        if (n % 7 == 0) traces.push_back(trace(2, {double(n), 3}, {"SAMPLE_INTERVAL 0.001"}));
        dir.write(numbered(n), seg2w::buildSeg2(file(traces)));
        args.push_back(numbered(n));
    }
    const ProgramRun check = runSeg2sgy(dir, [&] {
        std::vector<std::string> checkArgs{"--check"};
        checkArgs.insert(checkArgs.end(), args.begin(), args.end());
        return checkArgs;
    }());
    ASSERT_EQ(check.status, 0) << check.err;
    EXPECT_TRUE(contains(check.out, "  STACK                     31-32       200 traces, first 1")) << check.out;
    EXPECT_TRUE(contains(check.out, "decisions: SEG-Y rev 1, format code 2 (32-bit integer), 228 traces of 2 samples")) << check.out;

    args.insert(args.end(), {"-q", "-o", "out.sgy"});
    const ProgramRun run = runSeg2sgy(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
    ASSERT_EQ(segy.traceCount(), 228u);
    std::size_t t = 0;
    for (int n = 1; n <= 200; ++n) {
        for (int k = 1; k <= (n % 7 == 0 ? 2 : 1); ++k, ++t) {
            EXPECT_EQ(segy.field(t, 1, 4), static_cast<std::int64_t>(t + 1));
            EXPECT_EQ(segy.field(t, 9, 4), n);
            EXPECT_EQ(segy.field(t, 13, 4), k);
            EXPECT_EQ(segy.sample(t, 0), n);
            EXPECT_EQ(segy.field(t, 31, 2), k == 1 ? n : 1);
        }
    }
}

// A long run holds only a few inputs open at a time: 200 files go through
// with room for 40 open files.
TEST(Seg2sgyRun, ALongRunFitsALowLimitOfOpenFiles) {
    TempDir dir;
    std::vector<std::string> args{SEG2SGY_EXE, "-q"};
    for (int n = 1; n <= 200; ++n) {
        dir.write(numbered(n), plainFile({}));
        args.push_back(numbered(n));
    }
    args.insert(args.end(), {"-o", "out.sgy"});
    const pid_t child = fork();
    if (child == 0) {
        const rlimit limit{40, 40};
        setrlimit(RLIMIT_NOFILE, &limit);
        if (chdir(dir.path.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(SEG2SGY_EXE, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(SegyFile::read(dir.read("out.sgy")).traceCount(), 200u);
}

TEST(Seg2sgyRun, ProgressLinesUnlessQuietAndStandardOutput) {
    TempDir dir;
    dir.write("a.dat", plainFile({}));
    ProgramRun run = runSeg2sgy(dir, {"a.dat", "-o", "out.sgy"});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "seg2sgy: a.dat: 1 trace\nseg2sgy: wrote out.sgy: 1 trace of 2 samples, SEG-Y rev 1, format code 2\n");
    run = runSeg2sgy(dir, {"-q", "a.dat", "-o", "-"});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, dir.read("out.sgy"));
}

// --- OUT ----------------------------------------------------------------------

TEST(Seg2sgyOutput, ASymbolicLinkIsFollowedAndTheModeKept) {
    TempDir dir;
    dir.write("a.dat", plainFile({}));
    dir.write("target.sgy", "old");
    fs::permissions(dir / "target.sgy", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("target.sgy", dir / "out.sgy");
    ASSERT_EQ(runSeg2sgy(dir, {"-q", "a.dat", "-o", "out.sgy"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "out.sgy"));
    EXPECT_EQ(SegyFile::read(dir.read("target.sgy")).traceCount(), 1u);
    EXPECT_EQ(fs::status(dir / "target.sgy").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(Seg2sgyOutput, AFailedWriteLeavesOutAsItWasAndNoTemporaryFile) {
    // The second fails after bytes were handed to the device as the run went.
    for (const rlim_t bytes : {rlim_t{40000}, rlim_t{20} << 20}) {
        TempDir dir;
        std::vector<seg2w::TraceSpec> traces(bytes < 100000 ? 1 : 300, trace(4, std::vector<double>(20000, 1.5)));
        seg2w::writeFile((dir / "a.dat").string(), seg2w::buildSeg2(file(traces)));
        dir.write("out.sgy", "before");
        const pid_t child = fork();
        if (child == 0) {
            const rlimit limit{bytes, bytes};
            setrlimit(RLIMIT_FSIZE, &limit);
            const int errors = open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(errors, 2);
            if (chdir(dir.path.c_str()) != 0) _exit(126);
            execl(SEG2SGY_EXE, SEG2SGY_EXE, "-q", "a.dat", "-o", "out.sgy", nullptr);
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string err = dir.read("err.txt");
        EXPECT_EQ(lines(err).size(), 1u) << err;
        EXPECT_TRUE(contains(err, "seg2sgy: cannot write out.sgy: ")) << err;
        EXPECT_TRUE(contains(err, "left as it was")) << err;
        fs::remove(dir / "err.txt");
        expectNothingWritten(dir, "before");
    }
}

// Under a limit of one process no thread starts: the plan reads every file
// itself and tells the same, and the write pass refuses before it writes.
TEST(Seg2sgyOutput, NoThreadsThePlanGoesOnAndTheWritePassRefuses) {
    TempDir dir;
    fs::permissions(dir.path, fs::perms::all);
    std::vector<std::string> names;
    for (int n = 1; n <= 20; ++n) {
        names.push_back(numbered(n));
        dir.write(names.back(), plainFile({}));
    }
    dir.write("out.sgy", "before");
    fs::permissions(dir / "out.sgy", fs::perms::all);
    // A copy beside the inputs, for a build tree that nobody may enter.
    const std::string program = (dir / "seg2sgy-copy").string();
    fs::copy_file(SEG2SGY_EXE, program);
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    const auto runLimited = [&](std::vector<std::string> args, const char* output) {
        const pid_t child = fork();
        if (child == 0) {
            // Root is not held by the limit: the run goes on as nobody.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
            const rlimit limit{1, 1};
            setrlimit(RLIMIT_NPROC, &limit);
            // The sanitizer's leak check needs a thread of its own at the end.
            setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1", 1);
            const int to = open((dir / output).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(to, 1);
            dup2(to, 2);
            if (chdir(dir.path.c_str()) != 0) _exit(126);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (std::string& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        const std::string said = fs::exists(dir / output) ? dir.read(output) : "";
        fs::remove(dir / output);
        return std::pair<int, std::string>{WIFEXITED(status) ? WEXITSTATUS(status) : -1, said};
    };
    std::vector<std::string> check{"--check"};
    check.insert(check.end(), names.begin(), names.end());
    const ProgramRun unlimited = runSeg2sgy(dir, check);
    const auto [checkStatus, checkText] = runLimited(check, "check.txt");
    if (checkStatus >= 125 && checkStatus <= 127)
        GTEST_SKIP() << "the run as nobody could not start (status " << checkStatus << "): "
                     << fs::temp_directory_path() << " may not be open to it";
    EXPECT_EQ(checkStatus, 0) << checkText;
    EXPECT_EQ(checkText, unlimited.out + unlimited.err);

    std::vector<std::string> write = names;
    write.insert(write.end(), {"-q", "-o", "out.sgy"});
    const auto [writeStatus, writeText] = runLimited(write, "write.txt");
    EXPECT_EQ(writeStatus, 1) << writeText;
    EXPECT_EQ(writeText.rfind("seg2sgy: cannot start a thread: ", 0), 0u) << writeText;
    EXPECT_TRUE(contains(writeText, "; out.sgy left as it was\n")) << writeText;
    expectNothingWritten(dir, "before");
}

// A stop while the temporary file is written, and while it is synced: the
// program held by strace inside the temporary file's second write, or its
// sync. The stop line, OUT as it was, no temporary file left, and the end
// by the signal. Every signal at each moment, in a survey of its own, all
// run at once, each acted on the moment it is held.
TEST(Seg2sgyOutput, AStopSignalLeavesOutAsItWasAndEndsAsTheSignal) {
    if (const std::string why = heldcall::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    const auto prepare = [](const TempDir& dir) {
        seg2w::SurveySpec spec;
        spec.fileCount = 4;
        spec.channels = 48;
        spec.samples = 2000;  // 1.5 MB of output: several writes of it
        spec.format = 4;
        const std::vector<std::string> inputs = seg2w::writeSurvey(dir.path.string(), spec);
        dir.write("out.sgy", "old contents");
        std::vector<std::string> command = {SEG2SGY_EXE, "-q"};
        command.insert(command.end(), inputs.begin(), inputs.end());
        command.insert(command.end(), {"-o", (dir / "out.sgy").string()});
        return command;
    };
    const auto temporaryPrefix = [](const TempDir& dir) { return fs::canonical(dir.path).string() + "/.out.sgy."; };
    // A run to the end tells which write is the temporary file's second; the
    // first sync is the temporary file's.
    heldcall::Hold write, sync;
    {
        const TempDir counted;
        const std::vector<std::string> command = prepare(counted);
        write.when = heldcall::callNumber(command, "write", temporaryPrefix(counted), 2, counted.path.string());
    }
    ASSERT_GT(write.when, 0) << "the temporary file was not written twice";
    sync.call = "fsync";
    sync.when = 1;
    struct Case {
        int signal;
        const heldcall::Hold* hold;
    };
    std::vector<Case> cases;
    for (const heldcall::Hold* hold : {&write, &sync})
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) cases.push_back({signal, hold});
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<std::unique_ptr<heldcall::HeldProgram>> runs;
    for (const Case& c : cases) {
        const TempDir& dir = *dirs.emplace_back(std::make_unique<TempDir>());
        heldcall::Hold hold = *c.hold;
        hold.filePrefix = temporaryPrefix(dir);
        runs.push_back(std::make_unique<heldcall::HeldProgram>(prepare(dir), hold, dir.path.string()));
    }
    const auto temporaryIn = [](const TempDir& dir) {
        for (const auto& entry : fs::directory_iterator(dir.path))
            if (entry.path().filename().string().rfind(".out.sgy.", 0) == 0) return true;
        return false;
    };
    std::vector<int> signals;
    for (const Case& c : cases) signals.push_back(c.signal);
    const std::vector<heldcall::Signalled> seen =
        heldcall::signalEachWhenHeld(runs, signals, [&](std::size_t k) { return temporaryIn(*dirs[k]); });
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(std::string(strsignal(cases[k].signal)) + " in " + cases[k].hold->call);
        const TempDir& dir = *dirs[k];
        heldcall::HeldProgram& run = *runs[k];
        if (!run.missed.empty()) {
            ADD_FAILURE() << run.missed;
            continue;
        }
        EXPECT_TRUE(seen[k].fileThere) << "no temporary file while the call on it was held";
        EXPECT_TRUE(seen[k].whileHeld) << "the signal came after the held call:\n" << run.readLog();
        EXPECT_EQ(run.wait(), 128 + cases[k].signal);
        EXPECT_EQ(run.errorText(), "seg2sgy: stopped by signal " + std::to_string(cases[k].signal) + "; " +
                                       (dir / "out.sgy").string() + " left as it was\n");
        EXPECT_EQ(dir.read("out.sgy"), "old contents");
        EXPECT_FALSE(temporaryIn(dir));
    }
}

// --- the real recordings -----------------------------------------------------------

struct Seg2Layout {
    std::vector<std::size_t> dataOffsets;
    std::vector<std::size_t> counts;
    int code = 0;
};

Seg2Layout layoutOf(const std::string& bytes) {
    const auto get16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    const auto get32 = [&](std::size_t at) { return get16(at) | get16(at + 2) << 16; };
    Seg2Layout layout;
    for (std::size_t i = 0; i < get16(6); ++i) {
        const std::size_t at = get32(32 + 4 * i);
        layout.dataOffsets.push_back(at + get16(at + 2));
        layout.counts.push_back(get32(at + 8));
        layout.code = static_cast<unsigned char>(bytes[at + 12]);
    }
    return layout;
}

TEST(Seg2sgyReal, RecordingsGiveTheirFieldsAndTheConvertersSamples) {
    const fs::path shared = fs::path(SEG2TAV_SOURCE_DIR) / ".." / "shared" / "real-seg2";
    const struct {
        const char* name;
        std::vector<FieldRow> fields;  // trace 1 and trace 2
        std::int64_t interval;
    } cases[] = {
        {"graphseg2_102.dat",
         {{157, 2, 2018, 2018}, {159, 2, 191, 191}, {161, 2, 13, 13}, {9, 4, 102, 102}, {197, 4, 102, 102},
          {205, 4, 16985, 16985}, {71, 2, -100, -100}, {73, 4, -150, -150}, {37, 4, 2, 5}, {31, 2, 10, 10}, {141, 2, 3333, 3333}},
         125},
        {"refrapy_fe02_1.dat",
         {{157, 2, 2022, 2022}, {159, 2, 81, 81}, {165, 2, 30, 30}, {73, 4, -250, -250}, {37, 4, 3, 8}, {31, 2, 5, 5}},
         250},
        {"obspy_20130107_103041000.CET.3c.cont.0.seg2",
         {{157, 2, 2013, 2013}, {159, 2, 7, 7}, {161, 2, 9, 9}, {163, 2, 30, 30}, {167, 2, 4, 4}, {149, 2, 10, 10},
          {153, 2, 12, 12}},
         1000},
    };
    for (const auto& c : cases) {
        const fs::path path = shared / c.name;
        if (!fs::exists(path)) {
            std::printf("skipped: %s is absent\n", path.string().c_str());
            continue;
        }
        TempDir dir;
        const ProgramRun run = runSeg2sgy(dir, {path.string(), "-o", "out.sgy"});
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
        EXPECT_EQ(segy.binary(3217, 2), c.interval) << c.name;
        for (const FieldRow& row : c.fields) {
            EXPECT_EQ(segy.field(0, row.byte, row.width), row.first) << c.name << " byte " << row.byte;
            EXPECT_EQ(segy.field(1, row.byte, row.width), row.second) << c.name << " byte " << row.byte;
        }
        // The samples as the converter decodes them (code 2: the integers recorded).
        const std::string input = harness::readFile(path);
        const Seg2Layout layout = layoutOf(input);
        ASSERT_EQ(segy.traceCount(), layout.dataOffsets.size()) << c.name;
        for (std::size_t t = 0; t < layout.dataOffsets.size(); ++t) {
            std::vector<float> expected(layout.counts[t]);
            bool overflowed = false;
            const auto* raw = reinterpret_cast<const unsigned char*>(input.data() + layout.dataOffsets[t]);
            if (layout.code == 2) seg2::decodeFormat2(raw, expected.data(), static_cast<std::uint32_t>(expected.size()), overflowed);
            else seg2::decodeFormat4(raw, expected.data(), static_cast<std::uint32_t>(expected.size()), overflowed);
            std::size_t differing = 0;
            for (std::size_t i = 0; i < expected.size(); ++i)
                if (static_cast<float>(segy.sample(t, i)) != expected[i]) ++differing;
            EXPECT_EQ(differing, 0u) << c.name << " trace " << t + 1;
        }
    }
}

// --- a stop during the plan pass ---------------------------------------------------

// Why strace cannot run the program here, or empty when it can.
std::string straceUnavailable() {
    if (access("/usr/bin/strace", X_OK) != 0) return "strace is not installed";
    if (std::system("/usr/bin/strace -f -qq -o /dev/null /bin/true 2>/dev/null") != 0) return "strace may not trace here";
    return {};
}

// The program under strace, which sends it SIGINT as it makes its second
// read of `held` (an absolute path): in the plan pass, on the worker that
// reads that file's trace descriptors, before the write pass opens OUT.
ProgramRun runStoppedInPlan(const TempDir& dir, const std::string& held, const std::vector<std::string>& args) {
    const std::string out = (dir / ".stdout").string(), err = (dir / ".stderr").string();
    std::vector<std::string> command = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-P", held,
                                        "-e", "trace=pread64", "-e", "inject=pread64:signal=SIGINT:when=2", SEG2SGY_EXE};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : command) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.path.c_str()) != 0) _exit(127);
        const int in = open("/dev/null", O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        // No leak check under strace, where it cannot run.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ProgramRun run;
    run.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    run.out = harness::readFile(out);
    run.err = harness::readFile(err);
    fs::remove(out);
    fs::remove(err);
    return run;
}

// The plan pass answers a stop as the write pass does: its line, OUT as it
// was, the program ended by the signal; with --check no report.
TEST(Seg2sgyPlanStop, AStopWhileThePlanReadsTracesEndsWithTheStoppedLine) {
    if (const std::string reason = straceUnavailable(); !reason.empty()) GTEST_SKIP() << reason;
    struct StopCase {
        std::vector<std::string> options;
        std::string err;
    };
    const std::vector<StopCase> cases = {
        {{"-o", "out.sgy"}, "seg2sgy: stopped by signal 2; out.sgy left as it was\n"},
        {{"-o", "out.sgy", "-q", "--rev", "2"}, "seg2sgy: stopped by signal 2; out.sgy left as it was\n"},
        {{"--check"}, "seg2sgy: stopped by signal 2\n"},
    };
    TempDir dir;
    seg2w::SurveySpec spec;
    spec.fileCount = 6;
    const std::vector<std::string> inputs = seg2w::writeSurvey(dir.path.string(), spec);
    dir.write("out.sgy", "old contents");
    const std::string held = fs::absolute(fs::path(inputs[2])).string();
    for (const StopCase& c : cases) {
        std::vector<std::string> args = inputs;
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramRun run = runStoppedInPlan(dir, held, args);
        EXPECT_EQ(run.status, 128 + SIGINT) << c.options[0] << "\n" << run.err;
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        expectNothingWritten(dir, "old contents");
    }
}

}  // namespace
