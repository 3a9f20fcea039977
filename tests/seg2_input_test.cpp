// Whole runs of the built converter over SEG-2 files made to the byte: the
// stops of the file and trace descriptor blocks, dead and abandoned traces,
// string lists, and the samples that reach the output.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "harness.h"
#include "seg2writer/seg2_writer.h"

namespace {

using harness::Answers;
using harness::RunResult;
using harness::TempDir;
using seg2w::DescriptorEntry;
using seg2w::FileSpec;
using seg2w::TraceSpec;

constexpr const char* KEYWORDS =
    "* keywords of these tests\n"
    "SAMPLE_INTERVAL 1 59 1000000\n"
    "CHANNEL_NUMBER 1 8 1\n";

// Pads to five digits, so 7 gives SEG00007.DAT. The number may have at most five digits, because
// the unsigned subtraction would wrap for a longer one.
std::string fileName(int number) {
    std::string digits = std::to_string(number);
    return "SEG" + std::string(5 - digits.size(), '0') + digits + ".DAT";
}

// Numbered input files in a temporary directory, and runs over all of them.
struct Survey {
    TempDir dir;
    Answers answers;
    int files = 0;

    // The keyword file is written here, so it is in place before a test can call run().
    explicit Survey(const std::string& keywords = KEYWORDS) { dir.write("tavKEYWO.RD", keywords); }
    // Files are numbered from 1 in the order they are added. The last number in the answers moves
    // along with each call, so a run covers every file added so far; substr(3, 5) cuts "00002" out
    // of "SEG00002.DAT".
    void add(const std::string& bytes) {
        dir.write(fileName(++files), bytes);
        answers.end = fileName(files).substr(3, 5);
    }
    void add(const FileSpec& spec) { add(seg2w::buildSeg2(spec)); }
    RunResult run() const { return harness::runConverter(dir.path, answers.text()); }
    // Reads the output from disk on each call, so it must follow run().
    std::string output() const { return dir.read("out.tav"); }
};

TraceSpec trace(const std::vector<double>& values, int format = 1, std::vector<DescriptorEntry> strings = {}) {
    return seg2w::makeTrace(format, values, std::move(strings));
}

// Sets only the traces and the strings. Tests that need a faulty or unusual block change the other
// fields of the result before it is built.
FileSpec fileOf(std::vector<TraceSpec> traces, std::vector<DescriptorEntry> strings = {}) {
    FileSpec spec;
    spec.traces = std::move(traces);
    spec.strings = std::move(strings);
    return spec;
}

// A good file of two traces of three samples, values base, base + 1, ...
FileSpec goodFile(int base) {
    // With base 10 the traces hold 10, 11, 12 and 13, 14, 15. Bases that lie far apart show which
    // file a record came from.
    return fileOf({trace({double(base), double(base + 1), double(base + 2)}),
                   trace({double(base + 3), double(base + 4), double(base + 5)})});
}

// The search resumes one character behind the last hit, so overlapping hits count too: "aa" is
// found twice in "aaa".
std::size_t countOf(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// The offset is that of the record's header. The number of samples is taken from header word 58 of
// the output itself, so comparing the result with an expected vector checks the count and the
// values together.
std::vector<float> samplesOf(const std::string& bytes, std::size_t offset) {
    std::vector<float> values;
    const int count = harness::headerWord(bytes, offset, 58);
    for (int j = 0; j < count; ++j) values.push_back(harness::sampleAt(bytes, offset, static_cast<std::size_t>(j)));
    return values;
}

std::vector<float> floats(std::initializer_list<double> values) {
    std::vector<float> out;
    for (double v : values) out.push_back(static_cast<float>(v));
    return out;
}

// Needed where == is too weak: a NaN would differ from itself, and -0.0 would pass for 0.0.
std::vector<std::uint32_t> bitsOf(const std::vector<float>& values) {
    std::vector<std::uint32_t> bits;
    for (float v : values) bits.push_back(std::bit_cast<std::uint32_t>(v));
    return bits;
}

// A macro, so that a failure is reported at the line of the test that used it. On failure both
// arguments are evaluated a second time for the message, so they should have no side effects.
#define EXPECT_PIECE(out, piece) \
    EXPECT_NE((out).find(piece), std::string::npos) << "missing: " << (piece) << "\n--- stdout:\n" << (out)

// ---- Stops: file 1 converts, file 2 stops the run, file 3 is never read ----

struct StopCase {
    const char* name;
    // A builder instead of finished bytes, so the file is made when its test runs and not when the
    // table is filled.
    std::function<std::string()> faultyFile;
    // Compared with the end of stdout, so it may be just the last part of what the faulty file
    // prints.
    std::string messages;
    int status;
    bool revisionLine;            // the faulty file's revision line was printed
    std::size_t recordsOfFaulty;  // records of the faulty file before the stop
};

// Builds the file twice: first to learn its length and the true trace offsets, then again with the
// pointers that edit returns. The edits used here change values but not the number of pointers.
std::string withPointers(
    FileSpec spec,
    const std::function<std::vector<std::uint32_t>(std::uint32_t length, std::vector<std::uint32_t>)>& edit) {
    const auto length = static_cast<std::uint32_t>(seg2w::buildSeg2(spec).size());
    spec.pointers = edit(length, seg2w::traceOffsets(spec));
    return seg2w::buildSeg2(spec);
}

// Marks the faulty file, so that its revision line can be told from those of the good files around
// it.
FileSpec revision7(FileSpec spec) {
    spec.revision = 7;
    return spec;
}

// The expected pointer counts follow from reading the block size as a signed 16-bit number and
// dividing it by 4, with the fraction dropped towards zero. The run stops when the trace count is
// greater than the result, which a negative count makes true even for a file without traces.
const std::vector<StopCase>& stopCases() {
    static const std::vector<StopCase> cases = {
        {"byte_reversed_file",
         [] {
             // The revision is set although its line must not appear: a byte-reversed file has to
             // stop the run before the revision is printed.
             FileSpec spec = revision7(goodFile(10));
             spec.blockId = 0x553A;  // the bytes 3A 55
             return seg2w::buildSeg2(spec);
         },
         "\nWorking on SEG00002.DAT\nByte reversed data not allowed now\n", 1, false, 0},
        {"not_seg2", [] { return std::string("GIF89a and then some other bytes of a picture........"); },
         "\nWorking on SEG00002.DAT\n\nNot SEG-2 data/Bad File Descriptor block can not continue\n", 1, false, 0},
        {"pointer_block_one_byte_short",
         [] {
             // 11 / 4 gives 2 whole pointers, one too few for three traces.
             FileSpec spec = revision7(fileOf({trace({1}), trace({2}), trace({3})}));
             spec.pointerBlockSize = 11;
             return seg2w::buildSeg2(spec);
         },
         "Number of traces =  3\nNumber of traces greater than number of trace pointers.\nNumber of pointers = 2.\n"
         "Due to this processing must stop.\n",
         1, true, 0},
        {"pointer_block_32768",
         [] {
             // 32768 is -32768 in 16 signed bits, and -32768 / 4 is -8192, which is less than 0
             // traces.
             FileSpec spec = revision7(fileOf({}));
             spec.pointerBlockSize = 32768;
             return seg2w::buildSeg2(spec);
         },
         "Number of traces =  0\nNumber of traces greater than number of trace pointers.\nNumber of pointers = -8192.\n"
         "Due to this processing must stop.\n",
         1, true, 0},
        {"pointer_block_65532",
         [] {
             // 65532 is -4 in 16 signed bits, which gives -1 pointers. It is the largest multiple
             // of 4 that fits the field, so its count is the negative one nearest to zero.
             FileSpec spec = revision7(fileOf({}));
             spec.pointerBlockSize = 65532;
             return seg2w::buildSeg2(spec);
         },
         "Number of pointers = -1.\nDue to this processing must stop.\n", 1, true, 0},
        {"pointer_block_negative_with_traces",
         [] {
             // 40000 - 65536 is -25536, and a quarter of that is -6384.
             FileSpec spec = revision7(fileOf({trace({1}), trace({2})}));
             spec.pointerBlockSize = 40000;
             return seg2w::buildSeg2(spec);
         },
         "Number of pointers = -6384.\nDue to this processing must stop.\n", 1, true, 0},
        {"pointer_block_65533_with_a_trace",
         [] {
             // 65533 is -3 in 16 signed bits, and -3 / 4 is cut to 0, so a single trace is already
             // too many.
             FileSpec spec = revision7(fileOf({trace({1})}));
             spec.pointerBlockSize = 65533;
             return seg2w::buildSeg2(spec);
         },
         "Number of pointers = 0.\nDue to this processing must stop.\n", 1, true, 0},
        {"trace_count_32766",
         [] {
             // The file still holds one trace; the count alone causes the stop. It comes before
             // the revision line, unlike the stops for a short pointer block.
             FileSpec spec = revision7(fileOf({trace({1})}));
             spec.traceCount = 32766;
             return seg2w::buildSeg2(spec);
         },
         "\nWorking on SEG00002.DAT\nUnable to allocate memory for tracepointer buffer\n", 255, false, 0},
        {"trace_count_negative",
         [] {
             // 0xFFFF is -1 in 16 signed bits. It must end with the same message as a count that
             // is too large.
             FileSpec spec = revision7(fileOf({trace({1})}));
             spec.traceCount = 0xFFFF;
             return seg2w::buildSeg2(spec);
         },
         "\nWorking on SEG00002.DAT\nUnable to allocate memory for tracepointer buffer\n", 255, false, 0},
        {"file_string_length_1",
         [] {
             // The given length replaces the natural one. A length counts its own two bytes, so 2
             // is the smallest possible and 1 is bad. The string in front must still be
             // interpreted before the stop.
             return seg2w::buildSeg2(revision7(fileOf({trace({1})}, {seg2w::text("UNITS METERS"), {"XYZ", 1}})));
         },
         "No match found for UNITS METERS\nBad ASCII string length in file descriptor block\n", 255, true, 0},
        {"file_string_length_ffff",
         [] {
             // The other end of the range: all bits set, which is -1 when read as signed.
             return seg2w::buildSeg2(revision7(fileOf({trace({1})}, {{"XYZ", 0xFFFF}})));
         },
         "Number of traces =  1\nBad ASCII string length in file descriptor block\n", 255, true, 0},
        {"trace_pointer_past_the_end",
         [] {
             // One byte past the file length is the first invalid value; a pointer equal to the
             // length passes, as passCases shows. The first trace's record is already written, so
             // pointers are judged one by one as their traces come up.
             return withPointers(revision7(goodFile(10)), [](std::uint32_t length, std::vector<std::uint32_t> p) {
                 p[1] = length + 1;
                 return p;
             });
         },
         "trace-2-  Trace pointer value invalid.\nCan not continue processing\n", 255, true, 1},
        {"trace_pointer_top_bit",
         [] {
             // The top bit makes the value negative when read as a signed 32-bit number, which
             // must not let it slip under the file length.
             return withPointers(revision7(goodFile(10)), [](std::uint32_t, std::vector<std::uint32_t> p) {
                 p[0] = 0x80000000u;
                 return p;
             });
         },
         "trace-1-  Trace pointer value invalid.\nCan not continue processing\n", 255, true, 0},
        {"reversed_trace_block",
         [] {
             // 0x2244 is the trace block id 0x4422 with its two bytes swapped. Unlike other wrong
             // ids, which mark the trace as dead, this one stops the run.
             FileSpec spec = revision7(goodFile(10));
             spec.traces[1].blockId = 0x2244;
             return seg2w::buildSeg2(spec);
         },
         "trace-2-  Reversed data not allowed at this time\n", 1, true, 1},
        {"dead_first_trace",
         [] {
             // A dead trace is written as zeroes with the length of the trace before it. The first
             // trace has none before it, so the run stops.
             FileSpec spec = revision7(goodFile(10));
             spec.traces[0].blockId = 0x1234;
             return seg2w::buildSeg2(spec);
         },
         "trace-1-  \nNot SEG-2 data. Marking trace as dead. Block id = 1234\n"
         "First trace is defective, no error recovery possible.\n",
         1, true, 0},
        {"samples_30001",
         [] {
             // One above the maximum; exactly 30000 samples pass in passCases. The data still
             // holds three samples, so the header count alone decides.
             FileSpec spec = revision7(goodFile(10));
             spec.traces[0].sampleCount = 30001;
             return seg2w::buildSeg2(spec);
         },
         "trace-1-  I'm sorry your number of samples is more than I can handle\nNumber of samples = 30001, Max = "
         "30000\n",
         1, true, 0},
        {"samples_65536",
         [] {
             // 65536 would become 0 if it were cut to 16 bits, and the trace would then pass as
             // empty.
             FileSpec spec = revision7(goodFile(10));
             spec.traces[1].sampleCount = 65536;
             return seg2w::buildSeg2(spec);
         },
         "I'm sorry your number of samples is more than I can handle\nNumber of samples = 65536, Max = 30000\n", 1,
         true, 1},
        {"samples_all_bits",
         [] {
             // The count is printed as -1 but must still be refused as too large, not accepted as
             // a number below 30000.
             FileSpec spec = revision7(goodFile(10));
             spec.traces[0].sampleCount = 0xFFFFFFFFu;
             return seg2w::buildSeg2(spec);
         },
         "Number of samples = -1, Max = 30000\n", 1, true, 0},
    };
    return cases;
}

// GoogleTest finds this overload through the namespace of the type and prints the case by its
// name.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class RunStop : public testing::TestWithParam<StopCase> {};

// The good files on both sides show two things: records written before the stop survive it, and
// the run does not go on to the third file.
TEST_P(RunStop, MessagesStatusAndSurvivingRecords) {
    const StopCase& c = GetParam();
    Survey survey;
    survey.add(goodFile(100));
    survey.add(c.faultyFile());
    survey.add(goodFile(200));
    const RunResult result = survey.run();
    EXPECT_EQ(result.status, c.status);
    // The stop's messages are the last thing printed.
    EXPECT_TRUE(result.out.ends_with(c.messages)) << "expected at the end: " << c.messages << "\n--- stdout:\n"
                                                  << result.out;
    // A count instead of a plain search, so a line printed twice fails too.
    EXPECT_EQ(countOf(result.out, "Data revision number =  7\n"), c.revisionLine ? 1u : 0u) << result.out;
    // Each record here is the header and three samples.
    const std::string out = survey.output();
    // A record is 240 header bytes and 3 * 4 sample bytes, 252 in total. The two good records plus
    // one of the faulty file make 756 bytes; anything from file 3 would make the output longer.
    // ASSERT stops here because the offsets below depend on this size.
    ASSERT_EQ(out.size(), (2 + c.recordsOfFaulty) * (240 + 12));
    EXPECT_EQ(samplesOf(out, 0), floats({100, 101, 102}));
    EXPECT_EQ(samplesOf(out, 252), floats({103, 104, 105}));
    // The faulty file's first record is the third one in the output, at 2 * 252 = 504. Files that
    // stop after a record are built from goodFile(10).
    if (c.recordsOfFaulty > 0) {
        EXPECT_EQ(samplesOf(out, 504), floats({10, 11, 12}));
    }
}

INSTANTIATE_TEST_SUITE_P(Stops, RunStop, testing::ValuesIn(stopCases()),
                         [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// ---- File descriptor blocks that pass ----

struct PassCase {
    // The pieces are looked for one at a time anywhere in stdout, so an order between two lines is
    // checked only if both are in the same piece.
    const char* name;
    std::function<FileSpec()> file;
    std::vector<std::string> pieces;
    std::size_t records;
};

// These cases are the near side of the limits in stopCases: values that look just as odd but must
// convert with status 0.
const std::vector<PassCase>& passCases() {
    static const std::vector<PassCase> cases = {
        {"pointer_block_4n_plus_3",
         [] {
             // 11 / 4 gives 2 pointers, just enough for two traces. The strings must be found
             // behind a pointer block whose size is no multiple of 4.
             FileSpec spec = fileOf({trace({1}), trace({2})}, {seg2w::text("AT 32 PLUS M")});
             spec.pointerBlockSize = 11;
             return spec;
         },
         {"Number of traces =  2\nNo match found for AT 32 PLUS M\ntrace-1-  "},
         2},
        {"pointer_block_larger_than_needed",
         [] {
             // The block has room for 256 pointers and two are used. The strings must be looked
             // for behind the whole block and not behind the last pointer in use.
             FileSpec spec = fileOf({trace({1}), trace({2})}, {seg2w::text("AT 32 PLUS M")});
             spec.pointerBlockSize = 1024;
             return spec;
         },
         {"No match found for AT 32 PLUS M\n"},
         2},
        {"pointer_block_65535_without_traces",
         [] {
             // 65535 is -1 in 16 signed bits, and -1 / 4 is cut to 0. No traces are not more than
             // no pointers, so the file passes, whereas 65532 gives -1 and stops.
             FileSpec spec = fileOf({});
             spec.pointerBlockSize = 65535;
             return spec;
         },
         {"Number of traces =  0\n"},
         0},
        {"no_traces_strings_still_read",
         [] { return fileOf({}, {seg2w::text("ONLY STRINGS HERE")}); },
         {"Number of traces =  0\nNo match found for ONLY STRINGS HERE\n"},
         0},
        {"revision_printed",
         [] {
             // A negative revision must be printed with its sign and does not stop the run.
             FileSpec spec = fileOf({trace({1})});
             spec.revision = -3;
             return spec;
         },
         {"Data revision number =  -3\nNumber of traces =  1\n"},
         1},
        {"string_lengths_2_101_116",
         [] {
             // Length 2 is an empty string, the next is 98 characters plus a zero byte plus the
             // length field, 101, and the last is 113 + 1 + 2 = 116. The last one matches a
             // keyword, so no message may stand between the second string's line and the first
             // trace.
             return fileOf({trace({1})}, {{"", std::nullopt},
                                          seg2w::text(std::string(98, 'L')),
                                          seg2w::text("SAMPLE_INTERVAL" + std::string(92, ' ') + "0.0005")});
         },
         {"No match found for \nNo match found for " + std::string(98, 'L') + "\ntrace-1-  "},
         1},
        {"pointer_at_the_file_length",
         [] {
             // A pointer equal to the file length is valid but leaves nothing to read, so the
             // block id comes out as 0. The trace is then dead, takes the one sample of the trace
             // before it, and the third trace is still converted.
             FileSpec spec = fileOf({trace({1}), trace({2}), trace({3})});
             const auto length = static_cast<std::uint32_t>(seg2w::buildSeg2(spec).size());
             spec.pointers = seg2w::traceOffsets(spec);
             (*spec.pointers)[1] = length;
             return spec;
         },
         {"trace-2-  \nNot SEG-2 data. Marking trace as dead. Block id = 0\n\nZeroing 1 numsamples trace-3-  "},
         3},
        {"samples_0_and_30000",
         [] {
             // The largest trace stands between two empty ones. An empty trace must still give a
             // record, and the last one must not inherit the 30000 samples before it.
             TraceSpec empty = trace({});
             return fileOf({empty, trace(std::vector<double>(30000, -3.0)), empty});
         },
         {"trace-3-  "},
         3},
    };
    return cases;
}

void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }

class FileBlockPasses : public testing::TestWithParam<PassCase> {};

TEST_P(FileBlockPasses, ConvertsWithStatus0) {
    const PassCase& c = GetParam();
    Survey survey;
    survey.add(c.file());
    const RunResult result = survey.run();
    EXPECT_EQ(result.status, 0);
    for (const std::string& piece : c.pieces) EXPECT_PIECE(result.out, piece);
    // Counts records by walking through the output, so empty traces are counted as well.
    EXPECT_EQ(harness::recordOffsets(survey.output()).size(), c.records);
}

INSTANTIATE_TEST_SUITE_P(Passes, FileBlockPasses, testing::ValuesIn(passCases()),
                         [](const testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });

TEST(FileBlock, LongStringsAreInterpretedWhole) {
    Survey survey;
    // 113 characters and a zero byte: L = 116, the value past byte 100.
    const std::string interval = "SAMPLE_INTERVAL" + std::string(92, ' ') + "0.0005";
    // 14 + 120 + 2 = 136 characters, with the value at the very end. A string cut at 100
    // characters would lose it.
    const std::string channel = "CHANNEL_NUMBER" + std::string(120, ' ') + "77";
    survey.add(fileOf({trace({1}, 1, {seg2w::text(channel)})}, {seg2w::text(interval)}));
    const RunResult result = survey.run();
    EXPECT_EQ(result.status, 0) << result.out;
    const std::string out = survey.output();
    // 0.0005 * 1000000 is 500.
    EXPECT_EQ(harness::headerWord(out, 0, 59), 500);
    EXPECT_EQ(harness::headerWord(out, 0, 8), 77);
}

// Header word 92 carries the SSN. It starts at the answer 40 and goes up by one for a converted
// file, but the file without traces must not use up a number, so the third file gets 41.
TEST(FileBlock, NoTracesLeavesTheSsnWhereItWas) {
    Survey survey;
    survey.add(fileOf({trace({1})}));
    survey.add(fileOf({}));
    survey.add(fileOf({trace({2})}));
    survey.answers.ssn = "40";
    ASSERT_EQ(survey.run().status, 0);
    const std::string out = survey.output();
    const auto records = harness::recordOffsets(out);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(harness::headerWord(out, records[0], 92), 40);
    EXPECT_EQ(harness::headerWord(out, records[1], 92), 41);
    // Word 6 follows the file number, so it still counts the empty second file.
    EXPECT_EQ(harness::headerWord(out, records[1], 6), 3);
}

// ---- Trace descriptor blocks ----

// Every r-th of the first ns / r values.
std::vector<float> decimated(const std::vector<double>& values, std::size_t factor) {
    std::vector<float> kept;
    // The integer division drops an incomplete last step: 7 values with factor 2 give 3, taken
    // from positions 0, 2 and 4, and the seventh value is left out.
    for (std::size_t j = 0; j < values.size() / factor; ++j) kept.push_back(static_cast<float>(values[j * factor]));
    return kept;
}

class DeadSecondTrace : public testing::TestWithParam<int> {};

// A wrong block id in the middle of a file costs only that trace. Its strings and samples are
// ignored, and the trace behind it is found through its own pointer.
TEST_P(DeadSecondTrace, IsZeroesOfThePreviousLengthAndTheThirdIsRead) {
    const int factor = GetParam();
    // The lengths 7, 2 and 5 all differ, so a record that took its count from the wrong trace
    // would be noticed.
    const std::vector<double> first = {1, 2, 3, 4, 5, 6, 7}, third = {-1, -2, -3, -4, -5};
    Survey survey;
    survey.answers.sampling = std::to_string(factor);
    FileSpec spec = fileOf({trace(first, 1, {seg2w::text("CHANNEL_NUMBER 31"), seg2w::text("SAMPLE_INTERVAL 0.00025")}),
                            trace({9, 9}, 1, {seg2w::text("CHANNEL_NUMBER 32")}), trace(third, 1)});
    spec.traces[1].blockId = 0x3A55;
    survey.add(spec);
    const RunResult result = survey.run();
    EXPECT_EQ(result.status, 0);
    EXPECT_PIECE(result.out,
                 "trace-2-  \nNot SEG-2 data. Marking trace as dead. Block id = 3a55\n"
                 "\nZeroing 7 numsamples trace-3-  ");
    const std::string out = survey.output();
    const auto records = harness::recordOffsets(out);
    ASSERT_EQ(records.size(), 3u);
    const std::size_t r = static_cast<std::size_t>(factor);
    // With factor 2 this is 720 + 4 * (3 + 3 + 2) = 752, and with factor 4 it is 720 + 4 * (1 + 1
    // + 1) = 732. The dead trace counts with the length of the first one, 7, and not with its own
    // 2.
    EXPECT_EQ(out.size(), 3 * 240u + 4 * (7 / r + 7 / r + 5 / r));
    EXPECT_EQ(samplesOf(out, records[0]), decimated(first, r));
    EXPECT_EQ(samplesOf(out, records[1]), std::vector<float>(7 / r, 0.0f));
    EXPECT_EQ(samplesOf(out, records[2]), decimated(third, r));
    // The dead trace has 2 in word 8 and not 32, because its strings must not be interpreted. The
    // third trace has no channel string and must not show the first one's 31. Word 15 is 2 for the
    // dead trace and 1 for the others, and word 14 counts the traces, the dead one included.
    const int expectedWords[3][4] = {{31, 1, 1, 0}, {2, 2, 2, 0}, {2, 1, 3, 1}};  // words 8, 15, 14, 88
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(harness::headerWord(out, records[k], 8), expectedWords[k][0]) << "record " << k;
        EXPECT_EQ(harness::headerWord(out, records[k], 15), expectedWords[k][1]) << "record " << k;
        EXPECT_EQ(harness::headerWord(out, records[k], 14), expectedWords[k][2]) << "record " << k;
        EXPECT_EQ(harness::headerWord(out, records[k], 88), expectedWords[k][3]) << "record " << k;
        // The interval was given once, by the first trace.
        EXPECT_EQ(harness::headerWord(out, records[k], 59), 250 * factor) << "record " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Factors, DeadSecondTrace, testing::Values(1, 2, 4),
                         [](const testing::TestParamInfo<int>& info) { return "OneTo" + std::to_string(info.param); });

class BadFormatCode : public testing::TestWithParam<int> {};

// Unlike a wrong block id, a wrong format code gives up the remaining traces of the file, but the
// run goes on with the next file and ends with status 0.
TEST_P(BadFormatCode, AbandonsTheRestOfTheFile) {
    const int code = GetParam();
    Survey survey;
    // The second trace's strings would leave marks in the output or on stdout if they were
    // interpreted before the format code is checked.
    FileSpec spec =
        fileOf({trace({1, 2}), trace({3, 4, 5}, 1, {seg2w::text("CHANNEL_NUMBER 55"), seg2w::text("NOT INTERPRETED")}),
                trace({6, 7})});
    spec.traces[1].formatCode = static_cast<std::uint8_t>(code);
    survey.add(spec);
    survey.add(fileOf({trace({8, 9})}));
    survey.answers.ssn = "5";
    const RunResult result = survey.run();
    EXPECT_EQ(result.status, 0);
    // The next file's line follows the message directly, so nothing else may be printed for the
    // abandoned file.
    EXPECT_PIECE(result.out,
                 "trace-2-  Data type " + std::to_string(code) + " not available/valid\n\nWorking on SEG00002.DAT\n");
    EXPECT_EQ(result.out.find("trace-3-"), std::string::npos);
    EXPECT_EQ(result.out.find("NOT INTERPRETED"), std::string::npos);
    const std::string out = survey.output();
    const auto records = harness::recordOffsets(out);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(samplesOf(out, records[0]), floats({1, 2}));
    // The third trace's values 6 and 7 are absent: the second record already belongs to the next
    // file.
    EXPECT_EQ(samplesOf(out, records[1]), floats({8, 9}));
    // The channel number of the abandoned trace must not leak into the next file either.
    EXPECT_NE(harness::headerWord(out, records[1], 8), 55);
    EXPECT_EQ(harness::headerWord(out, records[0], 92), 5);
    EXPECT_EQ(harness::headerWord(out, records[1], 92), 5) << "an abandoned file does not advance the SSN";
}

// 0 and 6 lie right beside the valid codes 1 to 5, and 255 is the largest value of the byte.
INSTANTIATE_TEST_SUITE_P(Codes, BadFormatCode, testing::Values(0, 6, 255),
                         [](const testing::TestParamInfo<int>& info) { return "Code" + std::to_string(info.param); });

class BadTraceStringLength : public testing::TestWithParam<std::int32_t> {};

// In a trace block a bad string length is no reason to stop, as it is in the file block. The text
// BAD TRACE DESCRIPTOR is interpreted in place of the bad string, the list ends there, and the
// samples are still found because their place comes from the block size and not from the end of
// the list.
TEST_P(BadTraceStringLength, InterpretsTheMarkOnceAndReadsTheSamplesAtX) {
    Survey survey;
    survey.add(fileOf(
        {trace({11, 12, 13}, 1,
               {seg2w::text("CHANNEL_NUMBER 3"), {"CHANNEL_NUMBER 9", GetParam()}, seg2w::text("CHANNEL_NUMBER 44")}),
         trace({14}, 1, {seg2w::text("SAMPLE_INTERVAL 0.002")})}));
    const RunResult result = survey.run();
    EXPECT_EQ(result.status, 0);
    EXPECT_PIECE(result.out,
                 "Bad ASCII string length in trace descriptor block\nNo match found for BAD TRACE DESCRIPTOR\n"
                 "trace-2-  ");
    EXPECT_EQ(countOf(result.out, "BAD TRACE DESCRIPTOR"), 1u);
    const std::string out = survey.output();
    const auto records = harness::recordOffsets(out);
    ASSERT_EQ(records.size(), 2u);
    // Neither the 9 with the bad length nor the 44 behind it may replace the 3 that was read
    // first.
    EXPECT_EQ(harness::headerWord(out, records[0], 8), 3) << "the strings behind the bad length were read";
    EXPECT_EQ(samplesOf(out, records[0]), floats({11, 12, 13}));
    EXPECT_EQ(samplesOf(out, records[1]), floats({14}));
    // The second trace's strings must be read normally again: 0.002 * 1000000 is 2000.
    EXPECT_EQ(harness::headerWord(out, records[1], 59), 2000);
}

INSTANTIATE_TEST_SUITE_P(Lengths, BadTraceStringLength, testing::Values(1, -1, -32768),
                         [](const testing::TestParamInfo<std::int32_t>& info) {
                             // Test names may not contain a minus sign, so -1 becomes
                             // LengthMinus1.
                             const std::int64_t length = info.param;
                             return (length < 0 ? "LengthMinus" : "Length") + std::to_string(length < 0 ? -length : length);
                         });

TEST(TraceBlock, StringListShorterThanXStillReadsTheSamplesAtX) {
    FileSpec spec = fileOf({trace({21, 22, 23}, 1, {seg2w::text("CHANNEL_NUMBER 6")}), trace({24})});
    const std::uint16_t natural = seg2w::blockSizeOf(spec.traces[0]);
    // The block now claims 16 bytes more than its strings need, which moves the samples back by
    // that much.
    spec.traces[0].blockSize = static_cast<std::uint16_t>(natural + 16);
    std::string bytes = seg2w::buildSeg2(spec);
    // Fill the gap between the list's end and X with bytes that would decode as samples.
    const std::uint32_t p = seg2w::traceOffsets(spec)[0];
    // Replaces 16 bytes by 16 bytes, so the offsets and the file length stay as they were. Samples
    // read from here would come out as 0x7F7F, 32639, instead of 21.
    bytes.replace(p + natural, 16, std::string(16, '\x7F'));
    Survey survey;
    survey.add(bytes);
    ASSERT_EQ(survey.run().status, 0);
    const std::string out = survey.output();
    EXPECT_EQ(samplesOf(out, 0), floats({21, 22, 23}));
    EXPECT_EQ(harness::headerWord(out, 0, 8), 6);
    // The first record takes 240 + 3 * 4 = 252 bytes.
    EXPECT_EQ(samplesOf(out, 252), floats({24}));
}

TEST(TraceBlock, StringListRunningPastXStillReadsTheSamplesAtX) {
    // X = 36: the data begins inside the first string, whose 18 bytes run on
    // over the samples; the list's zero length lies right behind them.
    std::vector<double> values = {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000};
    // The string has no zero byte, so it takes 2 + 18 bytes from byte 32 on and ends at 52. The
    // eight 2-byte samples run from 36 to 52 as well, so reading the strings moves past all of the
    // samples before they are read.
    TraceSpec first = trace(values, 1, {{std::string(18, 'S'), std::nullopt}});
    first.blockSize = 36;
    Survey survey;
    survey.add(fileOf({first, trace({-9})}));
    const RunResult result = survey.run();
    ASSERT_EQ(result.status, 0);
    const std::string out = survey.output();
    std::vector<float> expected(values.begin(), values.end());
    EXPECT_EQ(samplesOf(out, 0), expected);
    // The first record holds eight 4-byte floats, 32 bytes, behind its header.
    EXPECT_EQ(samplesOf(out, 240 + 32), floats({-9}));
}

// Strings given as plain text with no length have no zero byte at the end, unlike those made with
// seg2w::text. A short one that follows a longer one shows whether its end comes from its length
// or from old bytes.
TEST(DescriptorStrings, NeverBorrowBytesFromAnEarlierLongerString) {
    Survey survey;
    survey.add(
        fileOf({trace({1}, 1, {seg2w::text("SAMPLE_INTERVAL 0.00025"), {"SAMPLE_INTERVAL 0.001", std::nullopt}})},
               {seg2w::text("CHANNEL_NUMBER 1234"),
                {"CHANNEL_NUMBER 5", std::nullopt},
                {"", std::nullopt},
                seg2w::text("A LONGER STRING THAN ANY BEFORE IT"),
                {"SHORT", std::nullopt}}));
    const RunResult result = survey.run();
    ASSERT_EQ(result.status, 0);
    EXPECT_PIECE(result.out,
                 "No match found for \nNo match found for A LONGER STRING THAN ANY BEFORE IT\n"
                 "No match found for SHORT\n");
    const std::string out = survey.output();
    // Leftovers of the longer 1234 would turn the 5 into 5234.
    EXPECT_EQ(harness::headerWord(out, 0, 8), 5);
    // Leftovers of 0.00025 would turn 0.001 into 0.00125, which gives 1250.
    EXPECT_EQ(harness::headerWord(out, 0, 59), 1000);
}

// ---- Samples through whole runs ----

TEST(Samples, EveryFormatBitForBit) {
    const float nan = std::bit_cast<float>(0x7FC00001u);
    const float subnormal = std::bit_cast<float>(0x00000001u);
    const float inf = std::numeric_limits<float>::infinity();
    // The single zeroes in traces 2 to 5 are placeholders. Their data is replaced below by encoded
    // bytes, and sampleCount has to be set along with it.
    FileSpec spec = fileOf({trace({-32768, 32767, 0}, 1), trace({0}, 2), trace({0}, 3), trace({0}, 4), trace({0}, 5)});
    spec.traces[1].data = seg2w::encodeFormat2({(1 << 24) + 1, (1 << 24) + 3, std::numeric_limits<std::int32_t>::min(),
                                                std::numeric_limits<std::int32_t>::max()});
    spec.traces[1].sampleCount = 4;
    // Two groups for five samples; the fifth has its own exponent.
    spec.traces[2].data = seg2w::encodeFormat3({{1, 0}, {-1, 1}, {2, 2}, {-32768, 3}, {-32768, 15}});
    spec.traces[2].sampleCount = 5;
    spec.traces[3].data = seg2w::encodeFormat4({nan, subnormal, -inf, -0.0f});
    spec.traces[3].sampleCount = 4;
    // 1e300 and -1e39 are beyond the float range and become infinities with a warning, while 1e-50
    // becomes 0 without one.
    spec.traces[4].data = seg2w::encodeFormat5({0.1, 1e-50, 1e300, -1e39});
    spec.traces[4].sampleCount = 4;
    Survey survey;
    survey.add(spec);
    // These values fit a float, so the second file must not repeat the warning caused by the
    // first.
    survey.add(fileOf({trace({1e30, -2.5}, 5)}));
    const RunResult result = survey.run();
    EXPECT_EQ(result.status, 0);
    EXPECT_PIECE(result.out, "\aWARNING  Data value under/overflow in file SEG00001.DAT\n");
    EXPECT_EQ(countOf(result.out, "WARNING"), 1u) << "the flag holds for one file";
    const std::string out = survey.output();
    const auto records = harness::recordOffsets(out);
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(bitsOf(samplesOf(out, records[0])), bitsOf(floats({-32768, 32767, 0})));
    EXPECT_EQ(bitsOf(samplesOf(out, records[1])), bitsOf(floats({16777216, 16777220, -2147483648.0, 2147483648.0})));
    EXPECT_EQ(bitsOf(samplesOf(out, records[2])), bitsOf(floats({1, -2, 8, -262144, -1073741824})));
    // NaN, the smallest subnormal, minus infinity and -0.0 must come through with their bits
    // unchanged, which only a comparison of bits can show.
    EXPECT_EQ(bitsOf(samplesOf(out, records[3])),
              (std::vector<std::uint32_t>{0x7FC00001u, 1u, 0xFF800000u, 0x80000000u}));
    EXPECT_EQ(bitsOf(samplesOf(out, records[4])),
              (std::vector<std::uint32_t>{0x3DCCCCCDu, 0u, 0x7F800000u, 0xFF800000u}));
}

// 1e-50 becomes 0 and 1e-40 a subnormal float. The message speaks of under/overflow, but only
// overflow sets it off.
TEST(Samples, UnderflowAloneGivesNoWarning) {
    Survey survey;
    survey.add(fileOf({trace({1e-50, 1e-40}, 5)}));
    const RunResult result = survey.run();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.find("WARNING"), std::string::npos) << result.out;
}

// Files of equal and unequal trace and sample counts in one run: every
// record must hold its own trace, whatever the earlier files left behind.
TEST(Samples, RightAcrossFilesOfEqualAndUnequalCounts) {
    const std::vector<std::vector<std::vector<double>>> files = {
        {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}},
        {{13, 14, 15, 16, 17, 18}, {19, 20, 21, 22, 23, 24}},
        {{25, 26, 27, 28}, {29, 30, 31, 32, 33, 34, 35, 36, 37}, {38, 39, 40, 41}},
        {{42, 43, 44, 45, 46, 47}},
        {{48, 49}, {50, 51, 52}},
    };
    // One format per file, matched by position, so a new file in the table needs an entry here
    // too.
    const int formats[] = {1, 3, 2, 5, 4};
    Survey survey;
    for (std::size_t f = 0; f < files.size(); ++f) {
        std::vector<TraceSpec> traces;
        for (const auto& values : files[f]) traces.push_back(trace(values, formats[f]));
        survey.add(fileOf(traces));
    }
    // A sixth file whose second trace is cut by the end of the file after a
    // trace of the same length left its bytes in the buffer.
    std::string cut =
        seg2w::buildSeg2(fileOf({trace({60, 61, 62, 63, 64, 65}, 2), trace({66, 67, 68, 69, 70, 71}, 2)}));
    // Of the 24 sample bytes 13 are left: three whole 4-byte samples and one byte of the fourth,
    // so three samples are missing.
    cut.resize(cut.size() - 11);
    survey.add(cut);
    // Asks for the input files to be removed after conversion. The cut file must be kept, because
    // its missing samples were replaced by zeroes.
    survey.answers.remove = "y";
    const RunResult result = survey.run();
    EXPECT_EQ(result.status, 0);
    EXPECT_PIECE(result.out,
                 "Trace 2 of SEG00006.DAT: 3 of its 6 samples lie past the end of the file; written as 0.0\n");
    EXPECT_PIECE(result.out, "Keeping SEG00006.DAT: it was not converted in full.\n");
    EXPECT_TRUE(survey.dir.exists("SEG00006.DAT"));
    EXPECT_FALSE(survey.dir.exists("SEG00005.DAT"));

    const std::string out = survey.output();
    const auto records = harness::recordOffsets(out);
    std::vector<std::vector<float>> expected;
    for (const auto& file : files)
        for (const auto& values : file) expected.emplace_back(values.begin(), values.end());
    // The first trace of the cut file is whole, because the cut is in the last bytes of the file.
    expected.push_back(floats({60, 61, 62, 63, 64, 65}));
    // The zeroes must replace the 63, 64 and 65 that the trace before left in the same places.
    expected.push_back(floats({66, 67, 68, 0, 0, 0}));
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t r = 0; r < records.size(); ++r)
        EXPECT_EQ(samplesOf(out, records[r]), expected[r]) << "record " << r;
    // The last record has six samples, 24 bytes, and must end exactly at the end of the output,
    // with nothing behind it.
    EXPECT_EQ(records.back() + 240 + 24, out.size());
}

// ---- A file cut at every byte ----

TEST(TruncatedFile, EveryCutEndsCleanlyAndKeepsWhatWasWhole) {
    const FileSpec spec = fileOf({trace({1, 2, 3, 4}, 2, {seg2w::text("CHANNEL_NUMBER 1")}),
                                  trace({5, 6, 7, 8}, 2, {seg2w::text("CHANNEL_NUMBER 2")})},
                                 {seg2w::text("UNITS METERS")});
    const std::string whole = seg2w::buildSeg2(spec);
    const std::vector<std::uint32_t> at = seg2w::traceOffsets(spec);
    // The samples start where the pointer and the block size of their trace put them.
    const std::size_t data1 = at[0] + seg2w::blockSizeOf(spec.traces[0]);
    const std::size_t data2 = at[1] + seg2w::blockSizeOf(spec.traces[1]);
    TempDir dir;
    dir.write("tavKEYWO.RD", KEYWORDS);
    // The upper limit is included, so the last round converts the uncut file.
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE("cut at " + std::to_string(length));
        dir.write("SEG00001.DAT", whole.substr(0, length));
        // The directory is used again for each length. Without this, a run that writes no output
        // would be judged by the file of the round before.
        std::filesystem::remove(dir / "out.tav");
        const RunResult result = harness::runInProcess(dir.path, Answers{});
        const std::string out = dir.read("out.tav");
        // Once a trace's format code is in, the trace is good and its
        // samples are whole ones from the file or 0.0.
        const auto wholeSamples = [&](std::size_t dataAt) { return length > dataAt ? (length - dataAt) / 4 : 0; };
        // The records are 240 + 4 * 4 = 256 bytes long. Samples before the cut count up from
        // first, and the rest must be 0.0. An ASSERT in here leaves only the lambda, and the test
        // goes on.
        const auto expectTrace = [&](std::size_t record, std::size_t whole, float first) {
            for (std::size_t j = 0; j < 4; ++j)
                ASSERT_EQ(harness::sampleAt(out, record * 256, j), j < whole ? first + float(j) : 0.0f)
                    << "sample " << j;
        };
        // 13 bytes of the trace block include the format code, its last byte needed for a good
        // trace. From there on both records are written in full length, however few samples are
        // left.
        if (length >= at[1] + 13) {
            ASSERT_EQ(result.status, 0);
            ASSERT_EQ(out.size(), 2 * 256u);
            expectTrace(0, 4, 1.0f);
            expectTrace(1, wholeSamples(data2), 5.0f);
            // The message is expected only if samples are missing; in the last round nothing is.
            if (wholeSamples(data2) < 4) {
                EXPECT_PIECE(result.out, "SEG00001.DAT: " + std::to_string(4 - wholeSamples(data2)) +
                                             " of its 4 samples lie past the end of the file");
            }
        } else if (length >= at[1]) {
            // The second pointer is still valid here, even if it equals the file length. What is
            // left of the trace head decides between a dead trace, which adds a record, and an
            // abandoned file, which does not, so the size is only checked from below.
            ASSERT_EQ(result.status, 0) << "a cut trace head is dead or abandoned";
            ASSERT_GE(out.size(), 256u);
            expectTrace(0, 4, 1.0f);
        } else if (length >= at[0] + 13) {
            // The first trace is written before the second pointer is judged, so its record must
            // be there although the run stops.
            ASSERT_EQ(result.status, 255) << "the second pointer lies past the end";
            ASSERT_EQ(out.size(), 256u);
            expectTrace(0, wholeSamples(data1), 1.0f);
        } else {
            // The cut lies in the file block or in the first trace's head, where the outcome
            // depends on the exact byte. It is enough that the run ends with one of the three
            // regular statuses.
            ASSERT_TRUE(result.status == 0 || result.status == 1 || result.status == 255) << result.status;
        }
    }
}

}  // namespace
