// seg2sgy's acquisition times as a user meets them: a file that gives its
// date and time in UTC (the _UTC strings, microseconds for the fraction) is
// written in UTC with time basis 4, any other in local time with basis 1,
// a TIME_ZONE alone changing nothing; read back from OUT.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../harness.h"
#include "seg2sgy_runs.h"
#include "seg2_writer.h"
#include "segy_test_file.h"

namespace {

using seg2sgytest::runSeg2sgy;

namespace fs = std::filesystem;
using harness::TempDir;
using segytest::SegyFile;

using ProgramRun = harness::RunResult;

// Two traces of three samples, with these strings in the file's block.
std::string seg2File(const std::vector<std::string>& fileStrings) {
    seg2w::FileSpec spec;
    for (const std::string& text : fileStrings) spec.strings.push_back(seg2w::text(text));
    for (int c = 1; c <= 2; ++c) {
        spec.traces.push_back(seg2w::makeTrace(
            2, {1, 2, 3}, {seg2w::text("CHANNEL_NUMBER " + std::to_string(c)), seg2w::text("SAMPLE_INTERVAL 0.001")}));
    }
    return seg2w::buildSeg2(spec);
}

const std::vector<std::string> LOCAL = {"ACQUISITION_DATE 31/DEC/2023", "ACQUISITION_TIME 23:30:41"};

std::vector<std::string> with(std::vector<std::string> strings, const std::vector<std::string>& more) {
    strings.insert(strings.end(), more.begin(), more.end());
    return strings;
}

TEST(Seg2sgyTimes, UtcStringsGiveUtcWithTimeBasis4AndOtherwiseLocalTime) {
    const struct {
        const char* name;
        std::vector<std::string> strings;
        int year, day, hour, basis;
        std::int64_t nanoseconds;  // rev 2's extension, when one is written
        const char* checkTime;     // --check's date and time
    } cases[] = {
        {"local", LOCAL, 2023, 365, 23, 1, 0, "2023-12-31 23:30:41"},
        {"a time zone alone", with(LOCAL, {"TIME_ZONE CET"}), 2023, 365, 23, 1, 0, "2023-12-31 23:30:41"},
        {"utc, the day after", with(LOCAL, {"ACQUISITION_DATE_UTC 01/JAN/2024", "ACQUISITION_TIME_UTC 00:30:41"}), 2024,
         1, 0, 4, 0, "2024-01-01 00:30:41 UTC"},
        {"utc without local", {"ACQUISITION_DATE_UTC 2024-01-01", "ACQUISITION_TIME_UTC 00:30:41"}, 2024, 1, 0, 4, 0,
         "2024-01-01 00:30:41 UTC"},
        {"utc with microseconds",
         with(LOCAL, {"ACQUISITION_DATE_UTC 01/JAN/2024", "ACQUISITION_TIME_UTC 00:30:41",
                      "ACQUISITION_TIME_MICROSECONDS_UTC 250000", "TIME_ZONE CET"}),
         2024, 1, 0, 4, 250000000, "2024-01-01 00:30:41 UTC"},
        // UTC needs both strings: one of them alone leaves the local time.
        {"a utc date alone", with(LOCAL, {"ACQUISITION_DATE_UTC 01/JAN/2024"}), 2023, 365, 23, 1, 0,
         "2023-12-31 23:30:41"},
        {"a utc time alone", with(LOCAL, {"ACQUISITION_TIME_UTC 00:30:41", "ACQUISITION_TIME_MICROSECONDS_UTC 5"}),
         2023, 365, 23, 1, 0, "2023-12-31 23:30:41"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("a1.dat", seg2File(c.strings));
        for (const int revision : {1, 2}) {
            const std::string label = std::string(c.name) + ", rev " + std::to_string(revision);
            const ProgramRun run = runSeg2sgy(dir, {"-q", "--rev", std::to_string(revision), "a1.dat", "-o", "out.sgy"});
            ASSERT_EQ(run.status, 0) << label << ": " << run.err;
            const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
            for (std::size_t t = 0; t < 2; ++t) {
                EXPECT_EQ(segy.field(t, 157, 2), c.year) << label;
                EXPECT_EQ(segy.field(t, 159, 2), c.day) << label;
                EXPECT_EQ(segy.field(t, 161, 2), c.hour) << label;
                EXPECT_EQ(segy.field(t, 163, 2), 30) << label;
                EXPECT_EQ(segy.field(t, 165, 2), 41) << label;
                EXPECT_EQ(segy.field(t, 167, 2), c.basis) << label;
            }
            if (revision == 2) {
                EXPECT_EQ(segy.binary(3511, 2), c.basis) << label;
                // The fraction alone needs an extension, and is in it.
                EXPECT_EQ(segy.binary(3507, 4), c.nanoseconds != 0 ? 1 : 0) << label;
                if (c.nanoseconds != 0) {
                    EXPECT_EQ(segy.extension(0, 141, 4), c.nanoseconds) << label;
                }
            }
        }
        const ProgramRun check = runSeg2sgy(dir, {"--check", "a1.dat"});
        EXPECT_NE(check.out.find(std::string(", ") + c.checkTime + ", number 1,"), std::string::npos)
            << c.name << ": " << check.out;
    }
}

// Each trace keeps its file's basis; the binary header says UTC only when
// every dated file does.
TEST(Seg2sgyTimes, ARunOfUtcAndLocalFilesKeepsEachFilesBasis) {
    TempDir dir;
    dir.write("a1.dat", seg2File(with(LOCAL, {"ACQUISITION_DATE_UTC 01/JAN/2024", "ACQUISITION_TIME_UTC 00:30:41"})));
    dir.write("a2.dat", seg2File(LOCAL));
    dir.write("a3.dat", seg2File({"ACQUISITION_DATE_UTC 01/JAN/2024", "ACQUISITION_TIME_UTC 00:31:00"}));
    dir.write("a4.dat", seg2File({}));
    const struct {
        std::vector<std::string> files;
        std::vector<int> bases;
        int binary;
    } cases[] = {
        {{"a1.dat", "a2.dat"}, {4, 4, 1, 1}, 1},
        {{"a1.dat", "a3.dat", "a4.dat"}, {4, 4, 4, 4, 0, 0}, 4},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-q", "--rev", "2"};
        args.insert(args.end(), c.files.begin(), c.files.end());
        args.insert(args.end(), {"-o", "out.sgy"});
        const ProgramRun run = runSeg2sgy(dir, args);
        ASSERT_EQ(run.status, 0) << run.err;
        const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
        for (std::size_t t = 0; t < c.bases.size(); ++t) EXPECT_EQ(segy.field(t, 167, 2), c.bases[t]) << t;
        EXPECT_EQ(segy.binary(3511, 2), c.binary);
    }
}

TEST(Seg2sgyTimes, UtcStringsThatAreNoTimeAreRefusedNamingTheKeyword) {
    const struct {
        std::string string;
        const char* says;
    } cases[] = {
        {"ACQUISITION_TIME_MICROSECONDS_UTC 1.5",
         "seg2sgy: a1.dat: ACQUISITION_TIME_MICROSECONDS_UTC '1.5' is no count of microseconds (0 to 999999)\n"},
        {"ACQUISITION_TIME_MICROSECONDS_UTC 1000000",
         "seg2sgy: a1.dat: ACQUISITION_TIME_MICROSECONDS_UTC '1000000' is no count of microseconds (0 to 999999)\n"},
        {"ACQUISITION_TIME_MICROSECONDS_UTC -1",
         "seg2sgy: a1.dat: ACQUISITION_TIME_MICROSECONDS_UTC '-1' is no count of microseconds (0 to 999999)\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("a1.dat", seg2File({"ACQUISITION_DATE_UTC 01/JAN/2024", "ACQUISITION_TIME_UTC 00:30:41", c.string}));
        dir.write("out.sgy", "before");
        const ProgramRun run = runSeg2sgy(dir, {"a1.dat", "-o", "out.sgy"});
        EXPECT_EQ(run.status, 1) << c.string;
        EXPECT_EQ(run.err, c.says);
        EXPECT_EQ(dir.read("out.sgy"), "before");
    }
    TempDir dir;
    dir.write("a1.dat", seg2File({"ACQUISITION_DATE_UTC 01/JAN/2024", "ACQUISITION_TIME_UTC 25:99"}));
    EXPECT_EQ(runSeg2sgy(dir, {"--check", "a1.dat"}).err,
              "seg2sgy: a1.dat: ACQUISITION_TIME_UTC '25:99' is no time (h:mm:ss)\n");
    dir.write("a1.dat", seg2File({"ACQUISITION_DATE_UTC 1/2", "ACQUISITION_TIME_UTC 00:30:41"}));
    EXPECT_EQ(runSeg2sgy(dir, {"--check", "a1.dat"}).err,
              "seg2sgy: a1.dat: ACQUISITION_DATE_UTC '1/2' is no date (d/MON/yyyy, yyyy-mm-dd, yyyy/mm/dd, d/m/yyyy or "
              "m/d/yyyy)\n");
}

// The vibration recorder writes its local time (CET) and UTC, an hour apart.
TEST(Seg2sgyTimes, TheRecordersUtcIsWritten) {
    const fs::path file = fs::path(SEG2TAV_SOURCE_DIR) / ".." / "shared" / "real-seg2" /
                          "obspy_20130107_103041000.CET.3c.cont.0.seg2";
    if (!fs::exists(file)) GTEST_SKIP() << "no " << file;
    TempDir dir;
    const ProgramRun run = runSeg2sgy(dir, {"-q", fs::absolute(file).string(), "-o", "out.sgy"});
    ASSERT_EQ(run.status, 0) << run.err;
    const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
    for (std::size_t t = 0; t < 3; ++t) {
        EXPECT_EQ(segy.field(t, 157, 2), 2013);
        EXPECT_EQ(segy.field(t, 159, 2), 7);
        EXPECT_EQ(segy.field(t, 161, 2), 9);
        EXPECT_EQ(segy.field(t, 163, 2), 30);
        EXPECT_EQ(segy.field(t, 165, 2), 41);
        EXPECT_EQ(segy.field(t, 167, 2), 4);
    }
}

}  // namespace
