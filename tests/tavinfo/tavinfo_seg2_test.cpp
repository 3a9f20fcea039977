// tavinfo's SEG-2 input: recognition, the summary, listings, the survey and
// the loaded traces, on small files made here and on the real recordings.
#include "tavinfo/seg2_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "seg2writer/seg2_writer.h"

namespace {

namespace fs = std::filesystem;
using harness::TempDir;
using seg2w::FileSpec;
using seg2w::text;
using tavinfo::Seg2Description;

FileSpec smallShot() {
    FileSpec spec;
    spec.strings = {text("ACQUISITION_DATE 12/JAN/2024"), text("ACQUISITION_TIME 09:30:20"),
                    text("UNITS METERS"), text("NOTE \n line one \n\n line two \n")};
    const std::vector<double> values = {1, -2, 3, -4, 5};
    for (int t = 0; t < 3; ++t) {
        spec.traces.push_back(seg2w::makeTrace(
            2, values,
            {text("CHANNEL_NUMBER " + std::to_string(t + 7)), text("SAMPLE_INTERVAL 0.0000625"),
             text("DELAY -0.010"), text("RECEIVER_LOCATION " + std::to_string(5 * t) + ".5 10 -1.25"),
             text("SOURCE_LOCATION -2.50"), text("SHOT_SEQUENCE_NUMBER 31")}));
    }
    spec.traces[1].strings.push_back(text("RAW_RECORD C:\\data\\1.dat, copy \"b\""));
    return spec;
}

std::string describeText(const std::string& bytes, const std::string& name = "SHOT0031.DAT") {
    TempDir dir;
    dir.write(name, bytes);
    Seg2Description d;
    std::string error;
    if (!tavinfo::describeSeg2File((dir / name).string(), d, error)) return "error: " + error;
    d.path = name;
    std::ostringstream out;
    tavinfo::printSeg2Summary(out, d);
    out << "--\n";
    tavinfo::printSeg2Warnings(out, d);
    return out.str();
}

TEST(Seg2Input, RecognisesSeg2ByItsBlockIdAndPointerTable) {
    struct Case {
        const char* name;
        std::string head;
        std::int64_t length;
        bool seg2;
    };
    const Case cases[] = {
        {"little_endian", harness::hex("55 3A 01 00 0C 00 03 00"), 44, true},
        {"big_endian", harness::hex("3A 55 00 01 00 0C 00 03"), 44, true},
        {"no_traces", harness::hex("55 3A 01 00 00 00 00 00"), 32, true},
        {"other_id", harness::hex("55 3B 01 00 0C 00 03 00"), 44, false},
        {"more_traces_than_pointers", harness::hex("55 3A 01 00 08 00 03 00"), 4000, false},
        {"pointers_past_the_end", harness::hex("55 3A 01 00 0C 00 03 00"), 43, false},
        {"head_too_short", harness::hex("55 3A 01 00 0C 00"), 44, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tavinfo::looksLikeSeg2(reinterpret_cast<const unsigned char*>(c.head.data()), c.head.size(), c.length),
                  c.seg2)
            << c.name;
    }
}

TEST(Seg2Input, SummaryGivesTheStringsAndOneLinePerTrace) {
    FileSpec spec = smallShot();
    spec.traces[2].blockId = 0x0BAD;
    const std::string summary = describeText(seg2w::buildSeg2(spec));
    const std::string expected =
        "File              SHOT0031.DAT (" + std::to_string(seg2w::buildSeg2(spec).size()) + " bytes)\n"
        "Format            SEG-2 revision 1, little-endian\n"
        "Traces            3, 1 dead\n"
        "Sample codes      2 (32-bit integer)\n"
        "Sample counts     5\n"
        "Sample intervals  0.0000625 s\n"
        "Warnings          1\n"
        "File strings      4\n"
        "  ACQUISITION_DATE 12/JAN/2024\n"
        "  ACQUISITION_TIME 09:30:20\n"
        "  UNITS           METERS\n"
        "  NOTE            line one\n"
        "                  line two\n"
        "\n"
        "trace  channel  code  samples  interval_s  delay_s  source_xyz  receiver_xyz\n"
        "    1        7     2        5   0.0000625    -0.01  -2.5 0 0    0.5 10 -1.25\n"
        "    2        8     2        5   0.0000625    -0.01  -2.5 0 0    5.5 10 -1.25\n"
        "    3        3  dead        -           -        -  -           -\n"
        "--\n"
        "tavinfo: SHOT0031.DAT: warning: trace 3 (channel 3): block id 0x0bad at byte " +
        std::to_string(seg2w::traceOffsets(spec)[2]) + " is not a trace descriptor block\n";
    EXPECT_EQ(summary, expected);
}

TEST(Seg2Input, ListingHasAColumnPerKeywordSeen) {
    TempDir dir;
    dir.write("shot.sg2", seg2w::buildSeg2(smallShot()));
    Seg2Description d;
    std::string error;
    ASSERT_TRUE(tavinfo::describeSeg2File((dir / "shot.sg2").string(), d, error)) << error;
    std::ostringstream csv, aligned, some;
    tavinfo::listSeg2Traces(csv, d, tavinfo::Seg2ListingStyle::CSV);
    EXPECT_EQ(csv.str(),
              "trace,channel,code,samples,interval_s,delay_s,CHANNEL_NUMBER,SAMPLE_INTERVAL,DELAY,RECEIVER_LOCATION,"
              "SOURCE_LOCATION,SHOT_SEQUENCE_NUMBER,RAW_RECORD\n"
              "1,7,2,5,0.0000625,-0.01,7,0.0000625,-0.010,0.5 10 -1.25,-2.50,31,\n"
              "2,8,2,5,0.0000625,-0.01,8,0.0000625,-0.010,5.5 10 -1.25,-2.50,31,\"C:\\data\\1.dat, copy \"\"b\"\"\"\n"
              "3,9,2,5,0.0000625,-0.01,9,0.0000625,-0.010,10.5 10 -1.25,-2.50,31,\n");
    tavinfo::listSeg2Traces(aligned, d, tavinfo::Seg2ListingStyle::ALIGNED, tavfile::RecordRange{2, 2});
    EXPECT_EQ(aligned.str(),
              "trace  channel  code  samples  interval_s  delay_s  CHANNEL_NUMBER  SAMPLE_INTERVAL  DELAY   "
              "RECEIVER_LOCATION  SOURCE_LOCATION  SHOT_SEQUENCE_NUMBER  RAW_RECORD\n"
              "    2        8     2        5   0.0000625    -0.01  8               0.0000625        -0.010  "
              "5.5 10 -1.25       -2.50            31                    C:\\data\\1.dat, copy \"b\"\n");
}

TEST(Seg2Input, SurveyGivesOneLinePerFile) {
    TempDir dir;
    seg2w::SurveySpec spec;
    spec.channels = 4;
    spec.samples = 100;
    spec.fileCount = 2;
    spec.firstNumber = 11;
    spec.prefix = "Rec_";
    spec.extension = ".seg2";
    spec.format = 3;
    const std::vector<std::string> paths = seg2w::writeSurvey(dir.path.string(), spec);
    FileSpec odd = smallShot();
    odd.bigEndian = true;
    odd.traces[1].formatCode = 4;
    odd.traces[1].data = seg2w::encodeFormat4({1, 2, 3});
    odd.traces[1].sampleCount = 3;
    odd.traces[2].data.resize(8);  // two of five samples in the file
    dir.write("no-digits.sg2", seg2w::buildSeg2(odd));
    std::vector<Seg2Description> descriptions;
    for (const std::string& path : {paths[0], paths[1], (dir / "no-digits.sg2").string()}) {
        Seg2Description d;
        std::string error;
        ASSERT_TRUE(tavinfo::describeSeg2File(path, d, error)) << error;
        d.path = fs::path(path).filename().string();
        descriptions.push_back(d);
    }
    std::ostringstream out;
    tavinfo::printSeg2Survey(out, descriptions);
    EXPECT_EQ(out.str(),
              "number  traces  code  samples  interval_s         date      time  shot  source_xyz  warnings  file\n"
              "    11       4     3      100     0.00025  12/JAN/2024  09:30:00    11    47.5 0 0         0  Rec_00011.seg2\n"
              "    12       4     3      100     0.00025  12/JAN/2024  09:30:20    12    52.5 0 0         0  Rec_00012.seg2\n"
              "     3       3   2,4      3,5   0.0000625  12/JAN/2024  09:30:20    31    -2.5 0 0         1  no-digits.sg2\n");
}

TEST(Seg2Input, LoadedTracesHoldEverySampleAsFloats) {
    TempDir dir;
    FileSpec spec = smallShot();
    spec.bigEndian = true;
    spec.traces[0].formatCode = 3;
    spec.traces[0].data = seg2w::encodeFormat3({{1, 0}, {-3, 2}, {-1, 0}, {7, 1}, {-32768, 15}});
    spec.traces[1].blockId = 0x0BAD;
    spec.traces[2].sampleCount = 4000000000u;  // far more than the file holds
    dir.write("shot.sg2", seg2w::buildSeg2(spec));
    std::vector<tavinfo::Seg2LoadedTrace> traces;
    std::string error;
    ASSERT_TRUE(tavinfo::loadSeg2Traces((dir / "shot.sg2").string(), traces, error)) << error;
    ASSERT_EQ(traces.size(), 3u);
    // One's complement for negative mantissas.
    EXPECT_EQ(traces[0].samples, (std::vector<float>{1, -8, 0, 14, -32767.0f * 32768}));
    EXPECT_EQ(traces[0].formatCode, 3);
    EXPECT_EQ(traces[0].channel, 7);
    EXPECT_EQ(traces[0].interval, 0.0000625);
    EXPECT_EQ(traces[0].delay, -0.010);
    EXPECT_TRUE(traces[0].receiver.known);
    EXPECT_EQ(traces[0].receiver.x, 0.5);
    EXPECT_EQ(traces[0].receiver.z, -1.25);
    EXPECT_EQ(traces[0].source.x, -2.5);
    EXPECT_EQ(traces[0].missingSamples, 0u);
    // A dead trace: zeros, as many as the trace before it.
    EXPECT_TRUE(traces[1].dead);
    EXPECT_EQ(traces[1].samples, std::vector<float>(5, 0.0f));
    // A count the file cannot hold takes no more than the file's size.
    EXPECT_LE(traces[2].samples.size(), fs::file_size(dir / "shot.sg2") / 4);
    EXPECT_EQ(traces[2].samples.at(0), 1.0f);
    EXPECT_EQ(traces[2].samples.at(4), 5.0f);
    EXPECT_EQ(traces[2].missingSamples, 4000000000u - 5u);
}

TEST(Seg2Input, FilesThatCannotBeReadAreRefusedNamingThem) {
    TempDir dir;
    dir.write("notes.txt", "these are field notes, not a recording");
    Seg2Description d;
    std::string error;
    EXPECT_FALSE(tavinfo::describeSeg2File((dir / "notes.txt").string(), d, error));
    EXPECT_EQ(error, (dir / "notes.txt").string() + ": not a SEG-2 file: block id 0x6874 is not a SEG-2 file descriptor block");
    std::vector<tavinfo::Seg2LoadedTrace> traces;
    EXPECT_FALSE(tavinfo::loadSeg2Traces((dir / "missing.sg2").string(), traces, error));
    EXPECT_EQ(error.rfind("cannot open " + (dir / "missing.sg2").string() + ": ", 0), 0u) << error;
    EXPECT_FALSE(tavinfo::describeSeg2File(dir.path.string(), d, error));
    EXPECT_EQ(error, "cannot open " + dir.path.string() + ": not a regular file");
}

TEST(Seg2Input, RealRecordingsSummariseTheirStrings) {
    const fs::path folder = fs::path(SEG2TAV_SHARED_DIR) / "real-seg2";
    if (!fs::is_directory(folder)) GTEST_SKIP() << "no real recordings at " << folder.string();
    std::vector<Seg2Description> all;
    for (const char* name : {"obspy_20130107_103041000.CET.3c.cont.0.seg2", "graphseg2_102.dat", "refrapy_fe02_1.dat"}) {
        SCOPED_TRACE(name);
        const std::string bytes = harness::readFile(folder / name);
        ASSERT_TRUE(tavinfo::looksLikeSeg2(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                           static_cast<std::int64_t>(bytes.size())));
        Seg2Description d;
        std::string error;
        ASSERT_TRUE(tavinfo::describeSeg2File((folder / name).string(), d, error)) << error;
        std::ostringstream summary, warnings;
        tavinfo::printSeg2Summary(summary, d);
        EXPECT_EQ(tavinfo::printSeg2Warnings(warnings, d), 0u) << warnings.str();
        // Every file string, keyword and value, in the summary.
        for (const seg2::Seg2String& string : d.file.strings) {
            EXPECT_NE(summary.str().find("  " + string.keyword), std::string::npos) << string.keyword;
            const std::string firstLine = string.value.substr(0, string.value.find('\n'));
            EXPECT_NE(summary.str().find(firstLine), std::string::npos) << string.keyword;
        }
        std::vector<tavinfo::Seg2LoadedTrace> traces;
        ASSERT_TRUE(tavinfo::loadSeg2Traces((folder / name).string(), traces, error)) << error;
        ASSERT_EQ(traces.size(), d.traces.size());
        for (const auto& trace : traces) {
            EXPECT_EQ(trace.samples.size(), d.traces[trace.index].trace.sampleCount);
            EXPECT_EQ(trace.missingSamples, 0u);
            EXPECT_EQ(trace.channel, static_cast<std::int64_t>(trace.index + 1));
        }
        d.path = name;
        all.push_back(d);
    }
    std::ostringstream survey;
    tavinfo::printSeg2Survey(survey, all);
    EXPECT_EQ(survey.str(),
              "number  traces  code  samples  interval_s         date      time  shot  source_xyz  warnings  file\n"
              "     0       3     2     2000       0.001  07/JAN/2013  10:30:41     -           -         0  "
              "obspy_20130107_103041000.CET.3c.cont.0.seg2\n"
              "   102      24     4     4000    0.000125  10/Jul/2018  13:32:48   102    -1.5 0 0         0  graphseg2_102.dat\n"
              "     1      24     4     4000     0.00025  22/Mar/2022  13:58:30     1    -2.5 0 0         0  refrapy_fe02_1.dat\n");
}
}  // namespace
