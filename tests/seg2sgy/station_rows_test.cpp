// seg2sgy's station rows as a user meets them: --check names the row each
// file's source took and by which key, lists the rows no trace took in the
// order of their numbers, and a table that lacks a station refuses the run
// with one line a station (with the traces it leaves without a row), not
// one a trace, in the run and in --check alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../harness.h"
#include "seg2sgy_runs.h"
#include "seg2_writer.h"

namespace {

using seg2sgytest::runSeg2sgy;

namespace fs = std::filesystem;
using harness::TempDir;

using ProgramRun = harness::RunResult;

// A SEG-2 file of `channels` traces, channels 1, 2, ..., with these strings
// in every trace.
std::string seg2File(int channels, const std::vector<std::string>& traceStrings) {
    seg2w::FileSpec spec;
    for (int c = 1; c <= channels; ++c) {
        std::vector<seg2w::DescriptorEntry> entries{seg2w::text("CHANNEL_NUMBER " + std::to_string(c)),
                                                    seg2w::text("SAMPLE_INTERVAL 0.001")};
        for (const std::string& text : traceStrings) entries.push_back(seg2w::text(text));
        spec.traces.push_back(seg2w::makeTrace(2, {1, 2, 3}, entries));
    }
    return seg2w::buildSeg2(spec);
}

std::vector<std::string> linesWith(const std::string& text, const std::string& start) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.rfind(start, 0) == 0) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// Each file's source row, by SOURCE_STATION_NUMBER where the file has one
// (the row's station and values as the table writes them), by the file's
// number where not, by a correction over both; the rows no trace took in
// the order of their numbers (100 after 30 after 9), not of their texts.
TEST(Seg2sgyStationRows, CheckNamesEachFilesSourceRowAndTheUnmatchedInNumericOrder) {
    TempDir dir;
    dir.write("a1.dat", seg2File(2, {"SOURCE_STATION_NUMBER 10"}));
    dir.write("a2.dat", seg2File(2, {}));
    dir.write("a3.dat", seg2File(2, {"SOURCE_STATION_NUMBER 10"}));
    dir.write("shots.geo", "station x y z\n100 1 1 1\n2 5\n10.0 18.00 0 0\n30 7 0 0\n9 3 0 0\n21 4.5 2 1\n");
    dir.write("c.txt", "3 source 21\n");
    const ProgramRun check = runSeg2sgy(dir, {"--check", "--sources", "shots.geo", "--corrections", "c.txt", "a1.dat",
                                              "a2.dat", "a3.dat"});
    ASSERT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.err, "");
    const std::vector<std::string> expected = {
        "  source: station 10 by SOURCE_STATION_NUMBER -> row 10.0 of shots.geo (line 4): 18.00 0 0",
        "  source: station 2 by file number -> row 2 of shots.geo (line 3): 5 0 0",
        "  source: station 21 by correction -> row 21 of shots.geo (line 7): 4.5 2 1",
    };
    EXPECT_EQ(linesWith(check.out, "  source: "), expected) << check.out;
    EXPECT_EQ(linesWith(check.out, "sources "),
              std::vector<std::string>{"sources shots.geo: 6 rows, 3 matched, 3 unmatched: 9 30 100"})
        << check.out;
    // --sources-by station finds no row for a file without the string.
    const ProgramRun byStation =
        runSeg2sgy(dir, {"--check", "--sources", "shots.geo", "--sources-by", "station", "a2.dat"});
    EXPECT_EQ(byStation.status, 1);
    EXPECT_EQ(linesWith(byStation.out, "  source: "),
              std::vector<std::string>{"  source: no SOURCE_STATION_NUMBER to find its row in shots.geo"});
}

// Three shot points of 24 traces whose rows the table lacks are three
// lines, each counting its traces, not 72; a receiver station missing from
// every file is one line for all of them; the lines come in file order, in a
// file the sources' before the receivers', each in the order of the numbers.
TEST(Seg2sgyStationRows, AMissingStationIsOneLineWithTheTracesItAffects) {
    TempDir dir;
    dir.write("s5.dat", seg2File(24, {}));
    dir.write("s6.dat", seg2File(24, {}));
    dir.write("s10.dat", seg2File(24, {}));
    dir.write("t1.dat", seg2File(1, {"SOURCE_STATION_NUMBER 4"}));
    std::string receivers;
    for (int c = 1; c <= 24; ++c)
        if (c != 3 && c != 12) receivers += std::to_string(c) + " " + std::to_string(c * 5) + "\n";
    dir.write("geo.txt", receivers);
    dir.write("shots.txt", "1 0 0\n");
    dir.write("out.sgy", "before");
    const std::vector<std::string> files = {"s5.dat", "s6.dat", "s10.dat", "t1.dat"};
    const std::string lines =
        "seg2sgy: source station 5 (by its file number) has no row in shots.txt: 24 traces, the first s5.dat trace 1\n"
        "seg2sgy: receiver station 3 (by its CHANNEL_NUMBER) has no row in geo.txt: 3 traces, the first s5.dat trace 3\n"
        "seg2sgy: receiver station 12 (by its CHANNEL_NUMBER) has no row in geo.txt: 3 traces, the first s5.dat trace 12\n"
        "seg2sgy: source station 6 (by its file number) has no row in shots.txt: 24 traces, the first s6.dat trace 1\n"
        "seg2sgy: source station 10 (by its file number) has no row in shots.txt: 24 traces, the first s10.dat trace 1\n"
        "seg2sgy: source station 4 (by its SOURCE_STATION_NUMBER) has no row in shots.txt: t1.dat trace 1\n";
    for (const bool check : {false, true}) {
        std::vector<std::string> args = {"--sources", "shots.txt", "--receivers", "geo.txt"};
        if (check) args.insert(args.begin(), "--check");
        args.insert(args.end(), files.begin(), files.end());
        if (!check) args.insert(args.end(), {"-o", "out.sgy"});
        const ProgramRun run = runSeg2sgy(dir, args);
        EXPECT_EQ(run.status, 1) << check;
        EXPECT_EQ(run.err, lines) << (check ? "--check" : "the run");
        EXPECT_EQ(dir.read("out.sgy"), "before");
    }
    // --check's own line for the file shows the station it looked for.
    const ProgramRun check = runSeg2sgy(dir, {"--check", "--sources", "shots.txt", "s6.dat"});
    EXPECT_EQ(linesWith(check.out, "  source: "),
              std::vector<std::string>{"  source: station 6 by file number: no row in shots.txt"});
    // Traces with no key to look by are one line too.
    const ProgramRun byStation =
        runSeg2sgy(dir, {"--sources", "shots.txt", "--sources-by", "station", "s5.dat", "s6.dat", "-o", "out.sgy"});
    EXPECT_EQ(byStation.err,
              "seg2sgy: 48 traces have no SOURCE_STATION_NUMBER to find their source row in shots.txt, the first "
              "s5.dat trace 1\n");
}

}  // namespace
