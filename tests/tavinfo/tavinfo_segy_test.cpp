// SEG-Y and Seismic Unix input: every sample format and byte order, header
// extensions, the walk's verdict and the fields by name, run in-process.
#include <gtest/gtest.h>

#include "segy_file_builder.h"
#include "segy/sample_conversion.h"
#include "tavinfo/segy_input.h"
#include "tavinfo_fixture.h"

namespace {

using segytest::segyFile;
using segytest::SegyShape;
using segytest::SegyTrace;
using tavinfotest::field;
using tavinfotest::fields;
using tavinfotest::Outcome;
using tavinfotest::run;
using tavinfotest::TavinfoTest;

// Values every format holds exactly.
const std::vector<double> VALUES = {2, -4, 8, 16};

// The two traces share field record and delay but differ in trace number and offset, so output
// that mixed them up would show. Four samples make a trace of 256 bytes in the four-byte formats:
// a 240-byte header and 16 bytes of data.
std::vector<SegyTrace> twoTraces() {
    return {{.fieldRecord = 7, .traceNumber = 1, .offset = -15, .delay = -20, .samples = VALUES},
            {.fieldRecord = 7, .traceNumber = 2, .offset = 25, .delay = -20, .samples = VALUES}};
}

TEST_F(TavinfoTest, SegyOfEveryFormatAndByteOrderReadsAlike) {
    const struct {
        const char* name;
        SegyShape shape;
        const char* kind;
    } cases[] = {
        {"IEEE", {.format = 5}, "SEG-Y rev 1.0, big-endian, IEEE float samples (format 5)"},
        {"IBM", {.format = 1}, "SEG-Y rev 1.0, big-endian, IBM float samples (format 1)"},
        {"int32", {.format = 2}, "SEG-Y rev 1.0, big-endian, 32-bit integer samples (format 2)"},
        {"int16", {.format = 3}, "SEG-Y rev 1.0, big-endian, 16-bit integer samples (format 3)"},
        {"double, rev 2", {.format = 6, .revision = 0x0200}, "SEG-Y rev 2.0, big-endian, IEEE double samples (format 6)"},
        {"little-endian rev 2", {.format = 5, .littleEndian = true, .revision = 0x0200},
         "SEG-Y rev 2.0, little-endian, IEEE float samples (format 5)"},
        {"ASCII text, extended textual headers",
         {.format = 5, .ascii = true, .extendedTextHeaders = 2}, "SEG-Y rev 1.0, big-endian, IEEE float samples (format 5)"},
        {"trace header extensions", {.format = 2, .revision = 0x0200, .traceExtensions = 2},
         "SEG-Y rev 2.0, big-endian, 32-bit integer samples (format 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sgy = file("f.sgy", segyFile(c.shape, twoTraces()));
        const Outcome summary = run({sgy});
        ASSERT_EQ(summary.status, 0) << summary.err;
        EXPECT_EQ(field(summary.out, "Kind"), c.kind);
        EXPECT_NE(summary.out.find("\n  C 1 MADE BY THE TEST\n"), std::string::npos);
        EXPECT_EQ(field(summary.out, "Traces"), "2");
        EXPECT_EQ(field(summary.out, "Delays"), "-20 ms (2 traces)");
        EXPECT_EQ(field(summary.out, "Walk").rfind("clean: 2 traces end at byte ", 0), 0u);

        const Outcome headers = run({"--headers", "--csv", sgy, "--fields", "FieldRecord,tracenumber,37-40,109"});
        ASSERT_EQ(headers.status, 0) << headers.err;
        const std::int64_t first = 3600 + 3200 * c.shape.extendedTextHeaders;
        const std::int64_t second = first + 240 * (1 + c.shape.traceExtensions) +
                                    4 * (c.shape.format == 3 ? 2 : c.shape.format == 6 ? 8 : 4);
        // The time scalar beside the delay it scales.
        EXPECT_EQ(headers.out, "trace,byte,FieldRecord,TraceNumber,offset,DelayRecordingTime,ScalarTraceHeader\n1," +
                                   std::to_string(first) + ",7,1,-15,-20,0\n2," + std::to_string(second) +
                                   ",7,2,25,-20,0\n");

        // RMS sqrt(85) and peak 16: the samples, not the header extensions.
        const Outcome qc = run({"--qc", sgy});
        ASSERT_EQ(qc.status, 0) << qc.err;
        EXPECT_NE(qc.out.find("\n      1        1        4       9.21954            16    0.00%\n"), std::string::npos)
            << qc.out;
    }
}

// Trace 1 under a coordinate scalar of -10, an elevation scalar of 100 and a
// time scalar of -10: --headers applies them, --raw and --csv do not.
TEST_F(TavinfoTest, SegyHeadersShowScaledValues) {
    std::string bytes = segyFile({}, twoTraces());
    auto put = [&](int byte, std::int64_t value, int width) {
        segytest::put(bytes, 3600 + static_cast<std::size_t>(byte - 1), static_cast<std::uint64_t>(value), width, false);
    };
    put(41, 12, 4);     // ReceiverGroupElevation
    put(69, 100, 2);    // ElevationScalar
    put(71, -10, 2);    // SourceGroupScalar
    put(73, -15, 4);    // SourceX
    put(81, 2550, 4);   // GroupX
    put(215, -10, 2);   // ScalarTraceHeader
    const std::string sgy = file("s.sgy", bytes);
    const std::string fields = "SourceX,GroupX,ReceiverGroupElevation,DelayRecordingTime,FieldRecord";
    const Outcome scaled = run({"--headers", sgy, "--fields", fields, "--records", "1"});
    ASSERT_EQ(scaled.status, 0) << scaled.err;
    EXPECT_EQ(scaled.out,
              "  trace         byte     SourceX      GroupX ReceiverGroupElevation DelayRecordingTime FieldRecord\n"
              "      1         3600        -1.5         255                   1200                 -2           7\n");
    const Outcome raw = run({"--headers", "--raw", sgy, "--fields", fields, "--records", "1"});
    EXPECT_EQ(raw.out,
              "  trace         byte     SourceX      GroupX ReceiverGroupElevation DelayRecordingTime FieldRecord\n"
              "      1         3600         -15        2550                     12                -20           7\n");
    const Outcome csv = run({"--headers", "--csv", sgy, "--fields", "SourceX,GroupX,SourceGroupScalar,DelayRecordingTime",
                             "--records", "1"});
    EXPECT_EQ(csv.out,
              "trace,byte,SourceX,GroupX,SourceGroupScalar,DelayRecordingTime,ScalarTraceHeader\n"
              "1,3600,-15,2550,-10,-20,-10\n");
    EXPECT_EQ(run({sgy, "--raw"}).status, 2);
}

TEST_F(TavinfoTest, SeismicUnixIsReadWithSu) {
    // SU: little-endian trace headers and float samples, no file headers.
    std::string su = segyFile({.format = 5, .littleEndian = true}, twoTraces()).substr(3600);
    const std::string path = file("f.su", su);
    EXPECT_EQ(run({path}).status, 1);  // not told by its contents
    const Outcome summary = run({"--su", path});
    ASSERT_EQ(summary.status, 0) << summary.err;
    EXPECT_EQ(field(summary.out, "Kind"), "Seismic Unix: no file headers, little-endian IEEE float samples");
    EXPECT_EQ(field(summary.out, "Field records"), "7 (1 distinct)");
    EXPECT_EQ(summary.out.find("Binary header"), std::string::npos);
    const Outcome headers = run({"--headers", "--su", path, "--fields", "offset", "--records", "2"});
    // With the 3600 bytes of file headers cut off, trace 1 starts at byte 0 and trace 2 at 240 +
    // 16 = 256. --records 2 leaves only the second.
    EXPECT_EQ(headers.out, "  trace         byte      offset\n      2          256          25\n");
}

TEST_F(TavinfoTest, SegyWalkVerdicts) {
    // The whole file is 3600 + 2 * 256 = 4112 bytes long, with trace 2 at 3856; the offsets and
    // counts in the cases below follow from this.
    const std::string whole = segyFile({}, twoTraces());
    std::string firstPastEnd = segyFile({.revision = 0x0200}, twoTraces());
    // The offset counts from 0, so 3520 is byte 3521 in the message. The constant must be 64 bits
    // wide: shifting a plain int by 62 is undefined.
    segytest::put(firstPastEnd, 3520, std::uint64_t{1} << 62, 8, false);
    std::string manyTextHeaders = whole;
    // Two extended textual headers would put trace 1 at 3600 + 6400 = 10000, past the 4112 bytes
    // there are.
    segytest::put(manyTextHeaders, 3504, 2, 2, false);
    std::vector<SegyTrace> shorter = twoTraces();
    // Trace 2 now has three samples, so the file ends at 3856 + 240 + 12 = 4108.
    shorter[1].samples.pop_back();
    // The walk member is the summary's Walk line, and error is what follows the path on standard
    // error; when empty, nothing may be printed there. A walk can be clean and the status still 1,
    // as when a trace differs from a length the binary header calls fixed.
    const struct {
        const char* name;
        std::string bytes;
        int status;
        std::string walk;
        std::string error;
    } cases[] = {
        {"cut in the samples", whole.substr(0, whole.size() - 3), 1,
         "stopped at trace 2 at byte offset 3856: the trace needs 256 bytes (4 samples) but the file ends after 253",
         "trace 2 at byte offset 3856: the trace needs 256 bytes (4 samples) but the file ends after 253"},
        {"cut in a header", whole.substr(0, 3856 + 100), 1,
         "stopped at trace 2 at byte offset 3856: the file ends inside the 240-byte trace header, after 100 bytes",
         "trace 2 at byte offset 3856: the file ends inside the 240-byte trace header, after 100 bytes"},
        {"a count against a fixed length", segyFile({.fixedLength = true}, shorter), 1,
         "clean: 2 traces end at byte 4108, the end of the file",
         "the binary header says every trace holds 4 samples at 500 us, but not every trace does"},
        {"the first trace past the end", firstPastEnd, 1,
         "stopped at trace 1: the binary header puts it (bytes 3521-3528) past the end of the file, after 4112 bytes",
         "trace 1: the binary header puts it (bytes 3521-3528) past the end of the file, after 4112 bytes"},
        {"extended textual headers past the end", manyTextHeaders, 1,
         "stopped at trace 1: the file ends after 4112 bytes, inside the 2 extended textual headers the binary header "
         "names",
         "trace 1: the file ends after 4112 bytes, inside the 2 extended textual headers the binary header names"},
        {"a count the binary header need not hold", segyFile({.fixedLength = false}, shorter), 0,
         "clean: 2 traces end at byte 4108, the end of the file", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file("v.sgy", c.bytes);
        const Outcome summary = run({path});
        EXPECT_EQ(summary.status, c.status);
        EXPECT_EQ(field(summary.out, "Walk"), c.walk);
        EXPECT_EQ(summary.err, c.error.empty() ? "" : "tavinfo: " + path + ": " + c.error + "\n");
    }
    // Without the fixed-length flag the differing count is told in the summary only, and is no
    // error.
    const Outcome against = run({file("n.sgy", segyFile({.fixedLength = false}, shorter))});
    EXPECT_EQ(field(against.out, "Against binary"),
              "1 trace with a sample count other than the binary header's 4 (first: trace 2)");
}

// Traces as recorded (sorting code 1, or none given) keep a field record's
// traces together: one in two runs is named. A file sorted otherwise holds
// them apart by design and is not judged.
TEST_F(TavinfoTest, SegyFieldRecordInSeparateRunsIsNamedWhenSortedAsRecorded) {
    std::vector<SegyTrace> traces;
    for (const std::int32_t record : {7, 7, 8, 8, 7, 7}) {
        traces.push_back({.fieldRecord = record, .traceNumber = static_cast<std::int32_t>(traces.size() % 2 + 1),
                          .samples = VALUES});
    }
    const std::vector<std::string> split = {"field record 7 appears in 2 separate runs of traces (1-2, 5-6)"};
    const struct {
        const char* name;
        int sortingCode;  // -1: Seismic Unix, no binary header
        std::vector<std::string> lines;
    } cases[] = {
        {"no sorting code", 0, split},
        {"as recorded", 1, split},
        {"CDP gather", 2, {}},
        {"common receiver", 6, {}},
        {"Seismic Unix", -1, split},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = segyFile({.littleEndian = c.sortingCode < 0}, traces);
        if (c.sortingCode < 0) {
            bytes = bytes.substr(3600);
        } else {
            segytest::put(bytes, 3228, static_cast<std::uint16_t>(c.sortingCode), 2, false);
        }
        const std::string path = file("runs.sgy", bytes);
        const Outcome summary = c.sortingCode < 0 ? run({"--su", path}) : run({path});
        EXPECT_EQ(summary.status, 0) << summary.err;
        EXPECT_EQ(fields(summary.out, "Split record"), c.lines);
        EXPECT_EQ(field(summary.out, "Traces per record"), "2 in 1 record; 4 in 1 record");
    }
}

TEST_F(TavinfoTest, SegyFieldListsAndOptions) {
    const std::string sgy = file("f.sgy", segyFile({}, twoTraces()));
    for (const std::vector<std::string>& args : {
             std::vector<std::string>{"--headers", sgy, "--fields", "Offsets"},
             std::vector<std::string>{"--headers", sgy, "--fields", "38-40"},  // not a field's bytes
             std::vector<std::string>{"--headers", sgy, "--words", "2"},
             std::vector<std::string>{"--headers", file("t.tav", tavinfotest::twoShots()), "--fields", "offset"},
         }) {
        const Outcome result = run(args);
        EXPECT_EQ(result.status, 2) << args.back();
        EXPECT_NE(result.err.find("; try 'tavinfo --help'\n"), std::string::npos) << result.err;
    }
    std::string error;
    const auto parsed = tavinfo::parseFieldList("SourceX,GROUPX,181-184,9", error);
    ASSERT_TRUE(parsed) << error;
    ASSERT_EQ(parsed->size(), 4u);
    EXPECT_STREQ((*parsed)[1].key, "GroupX");
    EXPECT_STREQ((*parsed)[2].key, "CDP_X");
    EXPECT_EQ((*parsed)[3].start, 9);
    EXPECT_EQ(segy::ibmToDouble(0xC276A000), -118.625);  // the classic example
    EXPECT_EQ(segy::ibmToDouble(0x00000000), 0.0);
}

}  // namespace
