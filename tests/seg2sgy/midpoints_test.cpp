// seg2sgy's midpoints, run as a user runs it: halfway from source to
// receiver into the ensemble X and Y (bytes 181-188) under the run's one
// coordinate scalar, the extension's doubles with rev 2, nothing where a
// position is missing or with --su, and a --map into those bytes refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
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

// One file, a trace a list of strings (SAMPLE_INTERVAL added), two samples each.
std::string seg2File(const std::vector<std::vector<std::string>>& traces) {
    seg2w::FileSpec spec;
    int channel = 0;
    for (const auto& strings : traces) {
        std::vector<seg2w::DescriptorEntry> entries{seg2w::text("SAMPLE_INTERVAL 0.001"),
                                                    seg2w::text("CHANNEL_NUMBER " + std::to_string(++channel))};
        for (const std::string& text : strings) entries.push_back(seg2w::text(text));
        spec.traces.push_back(seg2w::makeTrace(2, {1, -1}, entries));
    }
    return seg2w::buildSeg2(spec);
}

// Source at x 0, receivers at 1, 2 and 3.5 (y 10, 20, 30), and one
// without a receiver: midpoints 0.5, 1 and 1.75, none on the last.
std::string survey() {
    return seg2File({{"SOURCE_LOCATION 0 0", "RECEIVER_LOCATION 1 10"},
                     {"SOURCE_LOCATION 0 0", "RECEIVER_LOCATION 2 20"},
                     {"SOURCE_LOCATION 0 0", "RECEIVER_LOCATION 3.5 30"},
                     {"SOURCE_LOCATION 0 0"}});
}

TEST(Seg2sgyMidpoints, HalfwayUnderTheRunsOneScalar) {
    TempDir dir;
    seg2w::writeFile((dir / "s1.dat").string(), survey());
    const struct {
        std::vector<std::string> options;
        bool extension;
    } cases[] = {{{}, false}, {{"--rev", "2"}, false}, {{"--rev", "2", "--extensions"}, true}};
    for (const auto& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"s1.dat", "-o", "out.sgy"});
        const ProgramRun run = runSeg2sgy(dir, args);
        ASSERT_EQ(run.status, 0) << run.err;
        const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
        ASSERT_EQ(segy.traceCount(), 4u);
        // 1.75 needs -100, though every position holds at -10.
        const std::int64_t x[] = {50, 100, 175, 0}, y[] = {500, 1000, 1500, 0};
        for (std::size_t t = 0; t < 4; ++t) {
            const std::string at = (c.extension ? "with extensions, trace " : "trace ") + std::to_string(t + 1);
            EXPECT_EQ(segy.field(t, 71, 2), -100) << at;
            EXPECT_EQ(segy.field(t, 181, 4), x[t]) << at;
            EXPECT_EQ(segy.field(t, 185, 4), y[t]) << at;
            EXPECT_EQ(segy.field(t, 81, 4), t < 3 ? x[t] * 2 : 0) << at;
            if (!c.extension) continue;
            EXPECT_EQ(segy.extensionDouble(t, 161), static_cast<double>(x[t]) / 100) << at;
            EXPECT_EQ(segy.extensionDouble(t, 169), static_cast<double>(y[t]) / 100) << at;
        }
    }
    const ProgramRun check = runSeg2sgy(dir, {"--check", "s1.dat"});
    EXPECT_NE(check.out.find("  midpoint                 181-184        3 traces, first 50\n"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("coordinate scalar -100"), std::string::npos) << check.out;
}

// SU keeps its own fields in 181-188: no midpoint, and the scalar is the
// positions' own.
TEST(Seg2sgyMidpoints, NoneWithSu) {
    TempDir dir;
    seg2w::writeFile((dir / "s1.dat").string(), survey());
    const ProgramRun run = runSeg2sgy(dir, {"--su", "s1.dat", "-o", "out.su"});
    ASSERT_EQ(run.status, 0) << run.err;
    const SegyFile su = SegyFile::read(dir.read("out.su"), true);
    for (std::size_t t = 0; t < 4; ++t) {
        EXPECT_EQ(su.field(t, 71, 2), -10) << t;
        EXPECT_EQ(su.field(t, 181, 4), 0) << t;
        EXPECT_EQ(su.field(t, 185, 4), 0) << t;
    }
}

TEST(Seg2sgyMidpoints, AMapIntoTheMidpointIsRefused) {
    TempDir dir;
    seg2w::writeFile((dir / "s1.dat").string(), survey());
    const struct {
        const char* map;
        std::vector<std::string> options;
        const char* line;
    } cases[] = {
        {"X 181\n", {}, "seg2sgy: m.map: line 1: bytes 181-184 hold the midpoint of source and receiver (ensemble X and Y)\n"},
        {"# y\nY 185-188\n", {"--rev", "2"},
         "seg2sgy: m.map: line 2: bytes 185-188 hold the midpoint of source and receiver (ensemble X and Y)\n"},
        {"X 181\n", {"--su"}, "seg2sgy: m.map: line 1: bytes 181-184 hold Seismic Unix's own fields with --su\n"},
    };
    for (const auto& c : cases) {
        dir.write("m.map", c.map);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--map", "m.map", "s1.dat", "-o", "out.sgy"});
        const ProgramRun run = runSeg2sgy(dir, args);
        EXPECT_EQ(run.status, 1) << c.map;
        EXPECT_EQ(run.err, c.line);
        EXPECT_FALSE(fs::exists(dir / "out.sgy")) << c.map;
    }
}

// Two shots along y 0: sources at 0 and 6, receivers at 1, 2, 3.5 and 5,
// so midpoints 0.5 to 5.5; the line runs from the first receiver (1) to the
// last (5), so the distances are -0.5 to 4.5, less the smallest -0.5.
// CDP_NUMBER is taken over; a trace without a receiver keeps 0.
TEST(Seg2sgyMidpoints, CdpBinsAlongTheLine) {
    TempDir dir;
    for (const char* shot : {"0", "6"}) {
        std::vector<std::vector<std::string>> traces;
        for (const char* receiver : {"1", "2", "3.5", "5"})
            traces.push_back({std::string("SOURCE_LOCATION ") + shot, std::string("RECEIVER_LOCATION ") + receiver, "CDP_NUMBER 99"});
        traces.push_back({std::string("SOURCE_LOCATION ") + shot, "CDP_NUMBER 99"});
        seg2w::writeFile((dir / (std::string("s") + (shot[0] == '0' ? "1" : "2") + ".dat")).string(), seg2File(traces));
    }
    const struct {
        const char* bin;
        std::vector<std::int64_t> numbers;  // of the ten traces
    } cases[] = {
        {"0.5", {1, 2, 3, 5, 0, 7, 8, 9, 11, 0}},
        {"0.25", {1, 3, 6, 9, 0, 13, 15, 18, 21, 0}},
        {"100", {1, 1, 1, 1, 0, 1, 1, 1, 1, 0}},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runSeg2sgy(dir, {"--cdp-bin", c.bin, "s1.dat", "s2.dat", "-o", "out.sgy"});
        ASSERT_EQ(run.status, 0) << run.err;
        const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
        ASSERT_EQ(segy.traceCount(), 10u);
        for (std::size_t t = 0; t < 10; ++t) EXPECT_EQ(segy.field(t, 21, 4), c.numbers[t]) << "bin " << c.bin << " trace " << t + 1;
    }
    const ProgramRun check = runSeg2sgy(dir, {"--check", "--cdp-bin", "0.25", "s1.dat", "s2.dat"});
    EXPECT_NE(check.out.find("  --cdp-bin                 21-24         8 traces, first 1\n"), std::string::npos) << check.out;
    EXPECT_EQ(check.out.find("CDP_NUMBER"), std::string::npos) << check.out;
    // Without --cdp-bin, CDP_NUMBER as before.
    const ProgramRun plain = runSeg2sgy(dir, {"s1.dat", "-o", "out.sgy"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(SegyFile::read(dir.read("out.sgy")).field(0, 21, 4), 99);
}

// A hundred receivers out of order and off the line by up to 2, the line
// running against x, from the first receiver (63, 7) to the last (7, 0):
// the smallest distance is that of the receiver at 99, trace 31, which the
// midpoints' hull the plan makes at 64 of them must keep.
TEST(Seg2sgyMidpoints, CdpBinsOfManyTracesOutOfOrder) {
    TempDir dir;
    std::vector<std::vector<std::string>> traces;
    std::vector<double> xs, ys;
    for (int i = 0; i < 100; ++i) {
        const int x = i == 0 ? 63 : i == 99 ? 7 : i == 30 ? 99 : i * 37 % 99;
        const int y = i == 0 ? 7 : i == 99 ? 0 : i % 3;
        xs.push_back(x);
        ys.push_back(y);
        traces.push_back({"SOURCE_LOCATION 50 0", "RECEIVER_LOCATION " + std::to_string(x) + " " + std::to_string(y)});
    }
    seg2w::writeFile((dir / "s1.dat").string(), seg2File(traces));
    const ProgramRun run = runSeg2sgy(dir, {"--cdp-bin", "1", "s1.dat", "-o", "out.sgy"});
    ASSERT_EQ(run.status, 0) << run.err;
    const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
    ASSERT_EQ(segy.traceCount(), 100u);
    const double length = std::hypot(56.0, 7.0), ux = -56.0 / length, uy = -7.0 / length;
    std::vector<double> along;
    for (std::size_t i = 0; i < 100; ++i) along.push_back(((50.0 + xs[i]) / 2 - 63) * ux + (ys[i] / 2 - 7) * uy);
    const double smallest = *std::min_element(along.begin(), along.end());
    EXPECT_EQ(smallest, along[30]);
    for (std::size_t t = 0; t < 100; ++t) {
        EXPECT_EQ(segy.field(t, 21, 4), static_cast<std::int64_t>(std::floor(along[t] - smallest + 1e-9)) + 1)
            << "trace " << t + 1;
    }
}

// Exactly on a bin's edge as written: 0.3 / 0.1 is 3, not 2.999...
TEST(Seg2sgyMidpoints, CdpBinEdgesAsWritten) {
    TempDir dir;
    seg2w::writeFile((dir / "s1.dat").string(),
                     seg2File({{"SOURCE_LOCATION 0", "RECEIVER_LOCATION 0"}, {"SOURCE_LOCATION 0", "RECEIVER_LOCATION 0.6"}}));
    const ProgramRun run = runSeg2sgy(dir, {"--cdp-bin", "0.1", "s1.dat", "-o", "out.sgy"});
    ASSERT_EQ(run.status, 0) << run.err;
    const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
    EXPECT_EQ(segy.field(0, 21, 4), 1);
    EXPECT_EQ(segy.field(1, 21, 4), 4);
}

TEST(Seg2sgyMidpoints, CdpBinRefusals) {
    TempDir dir;
    seg2w::writeFile((dir / "one.dat").string(),
                     seg2File({{"SOURCE_LOCATION 0", "RECEIVER_LOCATION 1"}, {"SOURCE_LOCATION 2", "RECEIVER_LOCATION 1"}}));
    seg2w::writeFile((dir / "none.dat").string(), seg2File({{"RECEIVER_LOCATION 1"}, {"RECEIVER_LOCATION 2"}}));
    const struct {
        std::vector<std::string> args;
        int status;
        const char* err;
    } cases[] = {
        {{"--cdp-bin", "1", "one.dat", "-o", "out.sgy"}, 1,
         "seg2sgy: --cdp-bin: the run's first and last receivers stand at one place: there is no line to number the CDPs along\n"},
        {{"--cdp-bin", "1", "none.dat", "-o", "out.sgy"}, 1,
         "seg2sgy: --cdp-bin: no trace has both a source and a receiver position\n"},
        {{"--cdp-bin", "0", "one.dat", "-o", "out.sgy"}, 2,
         "seg2sgy: --cdp-bin takes a bin size above 0, not '0'; try 'seg2sgy --help'\n"},
        {{"--cdp-bin", "-2", "one.dat", "-o", "out.sgy"}, 2,
         "seg2sgy: --cdp-bin takes a bin size above 0, not '-2'; try 'seg2sgy --help'\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runSeg2sgy(dir, c.args);
        EXPECT_EQ(run.status, c.status) << c.err;
        EXPECT_EQ(run.err, c.err);
        EXPECT_FALSE(fs::exists(dir / "out.sgy")) << c.err;
    }
}

}  // namespace
