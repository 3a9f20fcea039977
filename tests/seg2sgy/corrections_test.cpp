// seg2sgy's survey corrections, run as a user runs it: a positive DELAY
// read by the standard's sign or as a pre-trigger, and the --corrections
// table (shift, source, kill, flip, receiver), read back from OUT; its
// refusals come in the plan pass, before OUT exists, and --check ends as
// the run would.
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

// Four channels of three samples, channel c holding c, -c and its extreme.
std::vector<std::vector<double>> fourChannels(double extreme) {
    std::vector<std::vector<double>> channels;
    for (int c = 1; c <= 4; ++c) channels.push_back({static_cast<double>(c), -static_cast<double>(c), extreme});
    return channels;
}

bool hasLine(const std::string& bytes, const std::string& text) {
    for (int line = 1; line <= 40; ++line)
        if (segytest::textualLine(bytes, line).find(text) != std::string::npos) return true;
    return false;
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

const std::string POSITIVE_DELAY_LINE =
    "seg2sgy: DELAY is +0.2 s in 2 traces, the first a1.dat trace 1: recording began 0.2 s after the shot; if the "
    "shot lies inside the record (a pre-trigger), give --delay-as pretrigger\n";

// --- a positive DELAY -------------------------------------------------------------

// The recorder's 0.2 s pre-trigger: the first break at sample 800 of 1000 at
// 250 us is the shot's own time (0 ms) only when DELAY is read as a pre-trigger.
TEST(Seg2sgyDelayAs, APreTriggerPutsTheShotInsideTheRecord) {
    TempDir dir;
    std::vector<double> trace(1000, 0.0);
    trace[800] = 1000;
    dir.write("a1.dat", seg2File(2, {trace, trace}, {"SAMPLE_INTERVAL 0.00025", "DELAY 0.2"}));
    const struct {
        std::vector<std::string> option;
        std::int64_t delay;        // bytes 109-110
        std::int64_t firstBreak;   // ms, from the delay and the sample
        bool told;
        const char* rule;
    } cases[] = {
        {{}, 200, 400, true, "DELAY RULE STANDARD"},
        {{"--delay-as", "standard"}, 200, 400, false, "DELAY RULE STANDARD"},
        {{"--delay-as", "pretrigger"}, -200, 0, false, "DELAY RULE PRETRIGGER"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.option;
        args.insert(args.end(), {"-q", "a1.dat", "-o", "out.sgy"});
        const ProgramRun run = runSeg2sgy(dir, args);
        const std::string label = c.option.empty() ? "no option" : c.option[1];
        ASSERT_EQ(run.status, 0) << label << ": " << run.err;
        EXPECT_EQ(run.err, c.told ? POSITIVE_DELAY_LINE : "") << label;
        const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
        for (std::size_t t = 0; t < 2; ++t) {
            EXPECT_EQ(segy.field(t, 109, 2), c.delay) << label;
            EXPECT_EQ(segy.field(t, 215, 2), 1) << label;
            EXPECT_EQ(segy.sample(t, 800), 1000) << label;
            EXPECT_EQ(segy.field(t, 109, 2) + 800 * segy.field(t, 117, 2) / 1000, c.firstBreak) << label;
        }
        EXPECT_TRUE(hasLine(segy.bytes, c.rule)) << label;
        // --check tells the same, once.
        args.resize(args.size() - 2);
        args.insert(args.begin(), "--check");
        const ProgramRun check = runSeg2sgy(dir, args);
        EXPECT_EQ(check.status, 0) << label;
        EXPECT_EQ(check.err, c.told ? POSITIVE_DELAY_LINE : "") << label << " --check";
    }
}

// A negative or zero DELAY is the same under either rule, told by no line
// and named in the textual header only where --delay-as is given.
TEST(Seg2sgyDelayAs, ANegativeDelayIsReadAlikeByBothRules) {
    TempDir dir;
    dir.write("a1.dat", seg2File(2, fourChannels(7), {"SAMPLE_INTERVAL 0.001", "DELAY -0.500"}));
    for (const char* rule : {"", "standard", "pretrigger"}) {
        std::vector<std::string> args{"-q", "a1.dat", "-o", "out.sgy"};
        if (*rule != '\0') args.insert(args.begin(), {"--delay-as", rule});
        const ProgramRun run = runSeg2sgy(dir, args);
        ASSERT_EQ(run.status, 0) << rule << ": " << run.err;
        EXPECT_EQ(run.err, "") << rule;
        const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
        EXPECT_EQ(segy.field(0, 109, 2), -500) << rule;
        EXPECT_EQ(hasLine(segy.bytes, "DELAY RULE"), *rule != '\0') << rule;
    }
    const ProgramRun bad = runSeg2sgy(dir, {"--delay-as", "before", "a1.dat", "-o", "out.sgy"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "seg2sgy: --delay-as takes standard or pretrigger, not 'before'; try 'seg2sgy --help'\n");
}

// --- corrections applied -------------------------------------------------------------

// Every kind at once, in a table with a byte order mark, comments, tabs and
// commas: each reaches its bytes, and no other byte of OUT changes but the
// format, which a flip of 16-bit integers makes 32-bit floats.
TEST(Seg2sgyCorrections, EveryKindReachesItsBytes) {
    TempDir dir;
    for (int f = 1; f <= 3; ++f) dir.write("a" + std::to_string(f) + ".dat", seg2File(1, fourChannels(-32768)));
    dir.write("shots.txt", "1 10 0\n2 20 0\n3 30 0\n21 210 0\n");
    dir.write("geo.txt", "1 1 0\n2 2 0\n3 3 0\n4 4 0\n7 70 0\n");
    dir.write("corr.txt",
              "\xEF\xBB\xBF# file  what     value\n"
              "1\tshift\t-0.0125   # trigger early\n"
              "2, source, 21\n"
              "*       kill     4           # dead\n"
              "1       flip     2-3\n"
              "3       receiver 2 7\n"
              "\n");
    const std::vector<std::string> inputs{"--sources", "shots.txt", "--sources-by", "file", "--receivers", "geo.txt",
                                          "a1.dat", "a2.dat", "a3.dat"};
    std::vector<std::string> args = inputs;
    args.insert(args.begin(), {"-q", "--corrections", "corr.txt"});
    args.insert(args.end(), {"-o", "out.sgy"});
    const ProgramRun run = runSeg2sgy(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
    ASSERT_EQ(segy.traceCount(), 12u);
    EXPECT_EQ(segy.binary(3225, 2), 5);
    EXPECT_TRUE(hasLine(segy.bytes, "CORRECTIONS FROM corr.txt"));
    EXPECT_FALSE(hasLine(segy.bytes, "DELAY RULE"));
    for (std::size_t t = 0; t < 12; ++t) {
        const std::size_t file = t / 4 + 1, channel = t % 4 + 1;
        const std::string at = "file " + std::to_string(file) + " channel " + std::to_string(channel);
        // shift: file 1 only, exact under the run's one times scalar.
        EXPECT_EQ(segy.field(t, 109, 2), file == 1 ? -125 : 0) << at;
        EXPECT_EQ(segy.field(t, 215, 2), -10) << at;
        // source: bytes 17-20 and the row by that station, whatever --sources-by says.
        EXPECT_EQ(segy.field(t, 17, 4), file == 2 ? 21 : 0) << at;
        // Positions under -10, which the midpoints (5.5 and the like) need.
        EXPECT_EQ(segy.field(t, 71, 2), -10) << at;
        EXPECT_EQ(segy.field(t, 73, 4), file == 2 ? 2100 : 100 * static_cast<std::int64_t>(file)) << at;
        // receiver: file 3 channel 2 at station 7.
        EXPECT_EQ(segy.field(t, 81, 4), file == 3 && channel == 2 ? 700 : 10 * static_cast<std::int64_t>(channel)) << at;
        // kill: dead, samples as recorded; flip: negated exactly, -32768 too.
        EXPECT_EQ(segy.field(t, 29, 2), channel == 4 ? 2 : 1) << at;
        const double sign = file == 1 && (channel == 2 || channel == 3) ? -1.0 : 1.0;
        EXPECT_EQ(segy.sample(t, 0), sign * static_cast<double>(channel)) << at;
        EXPECT_EQ(segy.sample(t, 1), -sign * static_cast<double>(channel)) << at;
        EXPECT_EQ(segy.sample(t, 2), sign * -32768.0) << at;
    }

    // --check lists what each file took.
    args.resize(args.size() - 2);
    args.insert(args.begin(), "--check");
    const ProgramRun check = runSeg2sgy(dir, args);
    ASSERT_EQ(check.status, 0) << check.err;
    const std::string lines[] = {
        "a1.dat: 4 traces", "\n  corrections: shift -0.0125 s (line 2), kill channel 4 (line 4), flip channels 2-3 (line 5)\n",
        "a2.dat: 4 traces", "\n  corrections: source station 21 (line 3), kill channel 4 (line 4)\n",
        "a3.dat: 4 traces", "\n  corrections: kill channel 4 (line 4), receiver channel 2 at station 7 (line 6)\nfields:",
    };
    std::size_t at = 0;
    for (const std::string& line : lines) {
        const std::size_t found = check.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << check.out;
        at = found + line.size();
    }
}

// A shift adds to the delay the strings give; a kill or shift alone leaves
// every sample byte as the run without corrections writes it.
TEST(Seg2sgyCorrections, AShiftAddsToTheDelayAndLeavesTheSamples) {
    TempDir dir;
    dir.write("a1.dat", seg2File(2, fourChannels(-2147483648.0), {"SAMPLE_INTERVAL 0.001", "DELAY -0.5"}));
    dir.write("corr.txt", "1 shift 0.0125\n* kill 1-2\n");
    ASSERT_EQ(runSeg2sgy(dir, {"-q", "a1.dat", "-o", "plain.sgy"}).status, 0);
    const ProgramRun run = runSeg2sgy(dir, {"-q", "--corrections", "corr.txt", "a1.dat", "-o", "out.sgy"});
    ASSERT_EQ(run.status, 0) << run.err;
    const SegyFile plain = SegyFile::read(dir.read("plain.sgy")), segy = SegyFile::read(dir.read("out.sgy"));
    EXPECT_EQ(segy.binary(3225, 2), 2);
    for (std::size_t t = 0; t < 4; ++t) {
        EXPECT_EQ(segy.field(t, 109, 2), -4875) << t;
        EXPECT_EQ(segy.field(t, 215, 2), -10) << t;
        EXPECT_EQ(segy.field(t, 29, 2), t < 2 ? 2 : 1) << t;
        const std::size_t samples = segy.traceAt(t) + 240;
        EXPECT_EQ(segy.bytes.substr(samples, 12), plain.bytes.substr(samples, 12)) << t;
    }
}

// A flip of 32-bit integers: -2147483648 has no negation in int32, so the
// run writes floats, exactly in rev 2's doubles; 32-bit floats hold what
// they can and count the rest, as for any conversion.
TEST(Seg2sgyCorrections, AFlipOfInt32WritesFloats) {
    TempDir dir;
    dir.write("a1.dat", seg2File(2, {{1, -2147483648.0, 2147483647.0}, {5, 6, 7}}));
    dir.write("corr.txt", "1 flip 1\n");
    const struct {
        const char* revision;
        int format;
        std::string err;
        double lowest, highest;
    } cases[] = {
        {"2", 6, "", 2147483648.0, -2147483647.0},
        {"1", 5, "seg2sgy: 1 samples could not be held exactly in 32-bit floats\n", 2147483648.0, -2147483648.0},
    };
    for (const auto& c : cases) {
        const ProgramRun run =
            runSeg2sgy(dir, {"-q", "--rev", c.revision, "--corrections", "corr.txt", "a1.dat", "-o", "out.sgy"});
        ASSERT_EQ(run.status, 0) << c.revision << ": " << run.err;
        EXPECT_EQ(run.err, c.err) << c.revision;
        const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
        EXPECT_EQ(segy.binary(3225, 2), c.format) << c.revision;
        EXPECT_EQ(segy.sample(0, 0), -1.0) << c.revision;
        EXPECT_EQ(segy.sample(0, 1), c.lowest) << c.revision;
        EXPECT_EQ(segy.sample(0, 2), c.highest) << c.revision;
        EXPECT_EQ(segy.sample(1, 0), 5.0) << c.revision;
        EXPECT_EQ(segy.sample(1, 2), 7.0) << c.revision;
    }
}

// Floats are negated on their way through, the unflipped ones copied.
TEST(Seg2sgyCorrections, AFlipOfFloatsNegatesThem) {
    TempDir dir;
    dir.write("a1.dat", seg2File(4, {{0.1f, -3.5f, 1e30f}, {0.1f, -3.5f, 1e30f}}));
    dir.write("corr.txt", "* flip 2\n");
    const ProgramRun run = runSeg2sgy(dir, {"-q", "--corrections", "corr.txt", "a1.dat", "-o", "out.sgy"});
    ASSERT_EQ(run.status, 0) << run.err;
    const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
    EXPECT_EQ(segy.binary(3225, 2), 5);
    const double values[] = {0.1f, -3.5f, 1e30f};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(segy.sample(0, i), values[i]) << i;
        EXPECT_EQ(segy.sample(1, i), -values[i]) << i;
    }
}

// --- refusals ---------------------------------------------------------------------

TEST(Seg2sgyCorrections, WhatNamesNothingOrTwiceIsRefused) {
    TempDir dir;
    dir.write("a1.dat", seg2File(2, fourChannels(7)));
    dir.write("a2.dat", seg2File(2, {{1, 2, 3}, {3, 4, 5}}));
    dir.write("geo.txt", "1 1 0\n2 2 0\n3 3 0\n4 4 0\n");
    const struct {
        const char* table;
        std::string lines;
    } cases[] = {
        {"9 kill 1\n", "seg2sgy: c.txt: line 1: the run has no file numbered 9 (--check shows the numbers)\n"},
        {"2 flip 3\n", "seg2sgy: c.txt: line 1: file 2 has no channel 3\n"},
        {"2 kill 1-4\n", "seg2sgy: c.txt: line 1: file 2 has no channels 3, 4\n"},
        {"* kill 5\n1 shift 0.1\n* flip 4-5\n",
         "seg2sgy: c.txt: line 1: no file has channel 5\nseg2sgy: c.txt: line 3: no file has channel 5\n"},
        {"* kill 4\n1 kill 3-4\n", "seg2sgy: c.txt: line 2: a second kill for file 1, channels 3-4, also on line 1\n"},
        {"1 shift 0.1\n1 shift 0.2\n", "seg2sgy: c.txt: line 2: a second shift for file 1, also on line 1\n"},
        {"1 flip 1-2\n* flip 2\n", "seg2sgy: c.txt: line 2: a second flip for every file, channel 2, also on line 1\n"},
        // Kinds of their own, and a `*` row that only some files meet, pass.
        {"1 source 3\n1 kill 1\n1 flip 1\n", ""},
        {"* kill 3-4\n2 kill 1\n", ""},
        {"1 receiver 1 4\n", "seg2sgy: c.txt: line 1: a receiver correction picks a --receivers row, and no"
                             " --receivers is given\n"},
        {"1 move 3\n", "seg2sgy: c.txt: line 1: 'move' is no correction (shift, source, kill, flip or receiver)\n"},
        {"x kill 3\n", "seg2sgy: c.txt: line 1: 'x' is no file number (a number as --check shows it, or *)\n"},
        {"1 kill 3-1\n", "seg2sgy: c.txt: line 1: '3-1' is no channel (N or N-M, at most 65536 channels)\n"},
        {"1 shift nan\n", "seg2sgy: c.txt: line 1: 'nan' is not a finite number\n"},
        {"1 shift\n", "seg2sgy: c.txt: line 1: a shift is FILE shift SECONDS\n"},
        {"1 receiver 2\n", "seg2sgy: c.txt: line 1: a receiver correction is FILE receiver CHANNEL STATION\n"},
    };
    for (const auto& c : cases) {
        dir.write("c.txt", c.table);
        if (c.lines.empty()) {
            const ProgramRun run = runSeg2sgy(dir, {"-q", "--corrections", "c.txt", "a1.dat", "a2.dat", "-o", "out.sgy"});
            EXPECT_EQ(run.status, 0) << c.table << run.err;
            continue;
        }
        expectRefused(dir, {"--corrections", "c.txt", "a1.dat", "a2.dat"}, c.lines, c.table);
    }
    // With --receivers, a receiver row that finds no station row is the trace's refusal.
    dir.write("c.txt", "1 receiver 2 8\n");
    expectRefused(dir, {"--receivers", "geo.txt", "--corrections", "c.txt", "a1.dat", "a2.dat"},
                  "seg2sgy: receiver station 8 (by its correction) has no row in geo.txt: a1.dat trace 2\n", "receiver 8");
}

TEST(Seg2sgyCorrections, TheTableIsATextFileAsTheOthers) {
    TempDir dir;
    dir.write("a1.dat", seg2File(2, fourChannels(7)));
    fs::create_directory(dir / "DIR");
    expectRefused(dir, {"--corrections", "DIR", "a1.dat"}, "seg2sgy: DIR: is a directory\n", "directory");
    dir.write("c16.txt", std::string("\xFF\xFE" "1\0 \0k\0", 8));
    expectRefused(dir, {"--corrections", "c16.txt", "a1.dat"},
                  "seg2sgy: c16.txt is UTF-16 text: save it as UTF-8 or ANSI\n", "UTF-16");
    expectRefused(dir, {"--corrections", "none.txt", "a1.dat"}, "seg2sgy: cannot read none.txt: No such file or directory\n",
                  "missing");
}

}  // namespace
