// seg2sgy --stack, run as a user runs it: the consecutive files of one
// source summed trace by trace into one record, read back from OUT; what
// cannot be summed is refused in the plan pass, before OUT exists.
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
using seg2sgytest::seg2File;

namespace fs = std::filesystem;
using harness::TempDir;
using segytest::SegyFile;

using ProgramRun = harness::RunResult;

// Three channels of four float samples that no float sum holds exactly:
// file f, channel c, sample i is (f + 0.1 c) / (i + 3).
std::vector<std::vector<double>> channelsOf(int file, int count = 3) {
    std::vector<std::vector<double>> channels;
    for (int c = 1; c <= count; ++c) {
        std::vector<double> samples;
        for (int i = 0; i < 4; ++i)
            samples.push_back(static_cast<double>(static_cast<float>((file + 0.1 * c) / (i + 3))));
        channels.push_back(samples);
    }
    return channels;
}

// A shot at source station `station`, its traces saying STACK `stack`.
std::string shot(int file, int station, int stack, int count = 3) {
    return seg2File(4, channelsOf(file, count),
                    {"SAMPLE_INTERVAL 0.001", "SOURCE_STATION_NUMBER " + std::to_string(station),
                     "STACK " + std::to_string(stack)});
}

// The run is refused with exactly these lines, OUT is as it was and no
// temporary file is left; --check in place of -o ends the same way.
void expectRefused(const TempDir& dir, std::vector<std::string> args, const std::string& lines,
                   const std::string& label) {
    dir.write("out.sgy", "before");
    std::vector<std::string> run = args;
    run.insert(run.end(), {"-o", "out.sgy"});
    const ProgramRun refused = runSeg2sgy(dir, run);
    EXPECT_EQ(refused.status, 1) << label << ": " << refused.err;
    EXPECT_EQ(refused.err, lines) << label;
    EXPECT_EQ(dir.read("out.sgy"), "before") << label;
    for (const auto& entry : fs::directory_iterator(dir.path))
        EXPECT_EQ(entry.path().filename().string().find(".out.sgy."), std::string::npos) << label << ": " << entry.path();
    args.insert(args.begin(), "--check");
    const ProgramRun check = runSeg2sgy(dir, args);
    EXPECT_EQ(check.status, 1) << label << " --check: " << check.err;
    EXPECT_EQ(check.err, lines) << label << " --check";
}

// The lines of standard output that begin with prefix.
std::string linesOf(const std::string& text, const std::string& prefix) {
    std::string lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
        if (line.rfind(prefix, 0) == 0) lines += line;
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// Files 1-2 at station 5, 3-5 at station 6, 6 at station 5 again (a roll
// along): three records, numbered 1, 3 and 6, each sample the sum of its
// files' in double, STACK the sum of theirs.
TEST(Seg2sgyStack, ConsecutiveShotsOfOneSourceAreSummed) {
    TempDir dir;
    const int stations[] = {5, 5, 6, 6, 6, 5};
    const int stacks[] = {1, 2, 1, 3, 4, 1};
    std::vector<std::string> files;
    for (int f = 1; f <= 6; ++f) {
        files.push_back("a" + std::to_string(f) + ".dat");
        dir.write(files.back(), shot(f, stations[f - 1], stacks[f - 1]));
    }
    const struct {
        std::vector<std::string> files;  // of each record, from 1
        std::int64_t record, stack;
    } records[] = {{{"1", "2"}, 1, 3}, {{"3", "4", "5"}, 3, 8}, {{"6"}, 6, 1}};
    // The sums a float cannot hold, as the run counts them.
    int inexact = 0;
    for (const auto& record : records)
        for (std::size_t c = 0; c < 3; ++c)
            for (std::size_t i = 0; i < 4; ++i) {
                double sum = 0;
                for (const std::string& f : record.files) sum += channelsOf(std::stoi(f))[c][i];
                inexact += static_cast<double>(static_cast<float>(sum)) != sum;
            }
    ASSERT_GT(inexact, 0);
    for (const int revision : {1, 2}) {
        std::vector<std::string> args{"--stack", "-q", "--rev", std::to_string(revision)};
        args.insert(args.end(), files.begin(), files.end());
        const std::string label = "rev " + std::to_string(revision);
        args.insert(args.end(), {"-o", "out.sgy"});
        const ProgramRun run = runSeg2sgy(dir, args);
        ASSERT_EQ(run.status, 0) << label << ": " << run.err;
        EXPECT_EQ(run.err, revision == 1 ? "seg2sgy: " + std::to_string(inexact) +
                                               " samples could not be held exactly in 32-bit floats\n"
                                         : "")
            << label;
        const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
        EXPECT_EQ(segy.binary(3225, 2), revision == 2 ? 6 : 5) << label;
        ASSERT_EQ(segy.traceCount(), 9u) << label;
        for (std::size_t r = 0; r < 3; ++r) {
            for (std::size_t c = 0; c < 3; ++c) {
                const std::size_t t = 3 * r + c;
                EXPECT_EQ(segy.field(t, 1, 4), static_cast<std::int64_t>(t + 1)) << label;
                EXPECT_EQ(segy.field(t, 9, 4), records[r].record) << label;
                EXPECT_EQ(segy.field(t, 13, 4), static_cast<std::int64_t>(c + 1)) << label;
                EXPECT_EQ(segy.field(t, 29, 2), 1) << label;
                EXPECT_EQ(segy.field(t, 31, 2), records[r].stack) << label << " record " << r;
                for (std::size_t i = 0; i < 4; ++i) {
                    double sum = 0;
                    for (const std::string& f : records[r].files) sum += channelsOf(std::stoi(f))[c][i];
                    const double want = revision == 2 ? sum : static_cast<double>(static_cast<float>(sum));
                    EXPECT_EQ(segy.sample(t, i), want) << label << " trace " << t + 1 << " sample " << i;
                }
            }
        }
    }
    std::vector<std::string> args{"--stack", "--check"};
    args.insert(args.end(), files.begin(), files.end());
    const ProgramRun check = runSeg2sgy(dir, args);
    ASSERT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(linesOf(check.out, "stack:"),
              "stack: source station 5: files 1, 2 -> record 1\n"
              "stack: source station 6: files 3, 4, 5 -> record 3\n"
              "stack: source station 5: file 6 -> record 6\n");
    EXPECT_NE(check.out.find("format code 5 (32-bit IEEE float), 9 traces"), std::string::npos) << check.out;
}

// --check's arrow is ASCII unless a file name is not.
TEST(Seg2sgyStack, CheckListsEachGroup) {
    TempDir dir;
    dir.write("b1.dat", shot(1, 5, 1));
    const std::string second = "\xC3\xA4" "2.dat";
    dir.write(second, shot(2, 5, 1));
    const ProgramRun check = runSeg2sgy(dir, {"--stack", "--check", "b1.dat", second});
    ASSERT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(linesOf(check.out, "stack:"), "stack: source station 5: files 1, 2 \xE2\x86\x92 record 1\n");
}

// A killed trace stays out of its channel's sum and its STACK; a channel
// killed in every file keeps the first file's samples and stays dead. A
// whole-sample shift moves a file's samples and a flip negates them before
// the sum.
TEST(Seg2sgyStack, KilledTracesAreLeftOutAndShiftsMoveSamples) {
    TempDir dir;
    dir.write("a1.dat", shot(1, 5, 1));
    dir.write("a2.dat", shot(2, 5, 2));
    dir.write("c.txt", "1 kill 2\n* kill 3\n2 shift 0.002\n2 flip 1\n");
    const ProgramRun run =
        runSeg2sgy(dir, {"--stack", "--rev", "2", "--corrections", "c.txt", "a1.dat", "a2.dat", "-o", "out.sgy"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err,
              "seg2sgy: a1.dat, a2.dat: 3 traces stacked\n"
              "seg2sgy: wrote out.sgy: 3 traces of 4 samples, SEG-Y rev 2, format code 6\n");
    const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
    ASSERT_EQ(segy.traceCount(), 3u);
    const auto one = channelsOf(1), two = channelsOf(2);
    // File 2 starts 2 ms (2 samples) late: its sample i is the record's i + 2.
    const auto moved = [&](std::size_t c, std::size_t i) { return i >= 2 ? two[c][i - 2] : 0.0; };
    const struct {
        std::int64_t identification, stack;
    } traces[] = {{1, 3}, {1, 2}, {2, 1}};
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_EQ(segy.field(c, 29, 2), traces[c].identification) << c;
        EXPECT_EQ(segy.field(c, 31, 2), traces[c].stack) << c;
        EXPECT_EQ(segy.field(c, 109, 2), 0) << c;
        for (std::size_t i = 0; i < 4; ++i) {
            const double want = c == 0 ? one[c][i] - moved(c, i) : c == 1 ? moved(c, i) : one[c][i];
            EXPECT_EQ(segy.sample(c, i), want) << "channel " << c + 1 << " sample " << i;
        }
    }
}

// A dead trace (a sample code no reader decodes) stays out of its sum too.
TEST(Seg2sgyStack, DeadTracesAreLeftOut) {
    TempDir dir;
    dir.write("a1.dat", shot(1, 5, 1));
    seg2w::FileSpec spec;
    const auto two = channelsOf(2);
    for (std::size_t c = 0; c < 3; ++c) {
        spec.traces.push_back(seg2w::makeTrace(4, two[c], {seg2w::text("CHANNEL_NUMBER " + std::to_string(c + 1)),
                                                           seg2w::text("SAMPLE_INTERVAL 0.001"),
                                                           seg2w::text("SOURCE_STATION_NUMBER 5"), seg2w::text("STACK 2")}));
    }
    spec.traces[1].formatCode = 9;
    dir.write("a2.dat", seg2w::buildSeg2(spec));
    const ProgramRun run = runSeg2sgy(dir, {"-q", "--stack", "--rev", "2", "a1.dat", "a2.dat", "-o", "out.sgy"});
    ASSERT_NE(run.status, 1) << run.err;
    const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
    ASSERT_EQ(segy.traceCount(), 3u);
    const auto one = channelsOf(1);
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_EQ(segy.field(c, 29, 2), 1) << c;
        EXPECT_EQ(segy.field(c, 31, 2), c == 1 ? 1 : 3) << c;
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(segy.sample(c, i), c == 1 ? one[c][i] : one[c][i] + two[c][i]) << "channel " << c + 1;
    }
}

// What cannot be summed is refused, naming the files.
TEST(Seg2sgyStack, WhatCannotBeSummedIsRefused) {
    TempDir dir;
    dir.write("a1.dat", shot(1, 5, 1));
    dir.write("a2.dat", shot(2, 5, 1, 2));
    expectRefused(dir, {"--stack", "a1.dat", "a2.dat"},
                  "seg2sgy: --stack: a2.dat does not agree with a1.dat, the first of its source station 5: a different "
                  "number of traces\n",
                  "two channels");
    dir.write("a2.dat", seg2File(4, channelsOf(2), {"SAMPLE_INTERVAL 0.001", "SOURCE_STATION_NUMBER 5", "RECEIVER_LOCATION 7"}));
    expectRefused(dir, {"--stack", "a1.dat", "a2.dat"},
                  "seg2sgy: --stack: a2.dat does not agree with a1.dat, the first of its source station 5: trace 1 has "
                  "its receiver elsewhere\n",
                  "receivers");
    dir.write("a2.dat", shot(2, 5, 1));
    dir.write("c.txt", "2 shift 0.0005\n");
    expectRefused(dir, {"--stack", "--corrections", "c.txt", "a1.dat", "a2.dat"},
                  "seg2sgy: a2.dat: shift 0.0005 s is not a whole number of samples of 1000 us; --stack moves samples "
                  "only by whole samples\n",
                  "half a sample");
}

}  // namespace
