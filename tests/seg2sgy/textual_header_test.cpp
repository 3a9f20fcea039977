// seg2sgy's textual header as a reader of it meets it: the trace bytes that
// hold the source station, the shot sequence number, the CDP and the
// transduction constant (where the run fills them, and where a --map puts
// them), the run's scalars, the delay rule, the corrections file and the
// line; no line for a blank CLIENT or COMPANY; 40 lines of 80 characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

using ProgramRun = harness::RunResult;

// Two traces with these strings, and these in the file's block.
std::string seg2File(const std::vector<std::string>& fileStrings, const std::vector<std::string>& traceStrings) {
    seg2w::FileSpec spec;
    for (const std::string& text : fileStrings) spec.strings.push_back(seg2w::text(text));
    for (int c = 1; c <= 2; ++c) {
        std::vector<seg2w::DescriptorEntry> entries{seg2w::text("CHANNEL_NUMBER " + std::to_string(c)),
                                                    seg2w::text("SAMPLE_INTERVAL 0.001")};
        for (const std::string& text : traceStrings) entries.push_back(seg2w::text(text));
        spec.traces.push_back(seg2w::makeTrace(2, {1, 2, 3}, entries));
    }
    return seg2w::buildSeg2(spec);
}

// The header's 40 lines without their "C N " and the blanks that end them.
std::vector<std::string> headerLines(const std::string& bytes) {
    std::vector<std::string> lines;
    for (int line = 1; line <= 40; ++line) {
        const std::string text = segytest::textualLine(bytes, line);
        char number[8];
        std::snprintf(number, sizeof number, "C%2d ", line);
        EXPECT_EQ(text.substr(0, 4), text.size() > 3 ? std::string(number) : std::string(number).substr(0, 3)) << line;
        EXPECT_EQ(text.find('~'), std::string::npos) << text;
        lines.push_back(text.size() > 4 ? text.substr(4) : "");
    }
    return lines;
}

const std::vector<std::string> TRACE_STRINGS = {"SOURCE_STATION_NUMBER 12", "SHOT_SEQUENCE_NUMBER 3", "CDP_NUMBER 40",
                                                "DESCALING_FACTOR 0.25", "SOURCE_LOCATION 1.5 0 0", "DELAY 0.01",
                                                "LINE_ID 7"};

TEST(Seg2sgyTextualHeader, NamesTheBytesTheScalarsTheRulesAndTheLine) {
    TempDir dir;
    dir.write("a1.dat", seg2File({"CLIENT  ", "COMPANY", "OBSERVER J. Smith", "INSTRUMENT R24"}, TRACE_STRINGS));
    dir.write("a2.dat", seg2File({"CLIENT Acme Seismic"}, TRACE_STRINGS));
    dir.write("c.txt", "2 kill 1\n");
    const ProgramRun run = runSeg2sgy(dir, {"-q", "--delay-as", "pretrigger", "--corrections", "c.txt", "a1.dat",
                                            "a2.dat", "-o", "out.sgy"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> expected = {
        "SEG-Y REV 1 WRITTEN BY SEG2SGY " SEG2TAV_VERSION " (SEG2TAV) FROM SEG-2 FILES",
        "FILES 2, TRACES 4",
        "FIRST FILE a1.dat",
        "LAST FILE a2.dat",
        "INSTRUMENT R24",
        "CLIENT ACME SEISMIC",
        "LINE_ID 7",
        "OBSERVER J. SMITH",
        "UNITS METRES (NO UNITS STRING: ASSUMED)",
        "SAMPLES 3 PER TRACE, INTERVAL 1000 US, FORMAT CODE 2",
        "TRACE BYTES: SOURCE STATION 17-20, SHOT SEQUENCE NUMBER 197-200, CDP 21-24",
        "TRACE BYTES: TRANSDUCTION CONSTANT 205-210",
        "SCALARS: COORDINATE -10 (71-72), ELEVATION 1 (69-70), TIME 1 (215-216)",
        "DELAY RULE PRETRIGGER: POSITIVE DELAY WRITTEN NEGATIVE (BEFORE THE SHOT)",
        "CORRECTIONS FROM c.txt",
    };
    expected.resize(38);
    expected.insert(expected.end(), {"SEG Y REV1", "END TEXTUAL HEADER"});
    EXPECT_EQ(headerLines(dir.read("out.sgy")), expected);
}

// A --map entry that takes a keyword elsewhere moves its bytes in the
// header; a field no trace fills, and a source station only a correction
// gives, are named as they are written.
TEST(Seg2sgyTextualHeader, TheBytesAreWhereTheRunWroteThem) {
    TempDir dir;
    dir.write("a1.dat", seg2File({}, {"SOURCE_STATION_NUMBER 12", "DESCALING_FACTOR 0.25"}));
    dir.write("a2.dat", seg2File({}, {}));
    dir.write("map.txt", "SOURCE_STATION_NUMBER 189-192\n");
    dir.write("c.txt", "2 source 5\n");
    const struct {
        std::vector<std::string> options;
        const char* line;
    } cases[] = {
        {{}, "TRACE BYTES: SOURCE STATION 17-20, TRANSDUCTION CONSTANT 205-210"},
        {{"--map", "map.txt"}, "TRACE BYTES: SOURCE STATION 189-192, TRANSDUCTION CONSTANT 205-210"},
        {{"--map", "map.txt", "--corrections", "c.txt"},
         "TRACE BYTES: SOURCE STATION 17-20 OR 189-192, TRANSDUCTION CONSTANT 205-210"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-q", "a1.dat", "a2.dat", "-o", "out.sgy"});
        const ProgramRun run = runSeg2sgy(dir, args);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> lines = headerLines(dir.read("out.sgy"));
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.line;
    }
    // A run that fills none of them has no such line, and still its scalars.
    const ProgramRun run = runSeg2sgy(dir, {"-q", "a2.dat", "-o", "out.sgy"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = headerLines(dir.read("out.sgy"));
    for (const std::string& line : lines) EXPECT_EQ(line.find("TRACE BYTES"), std::string::npos) << line;
    EXPECT_EQ(lines[6], "SCALARS: COORDINATE 1 (71-72), ELEVATION 1 (69-70), TIME 1 (215-216)");
}

// Notes fill what is left and are cut there: the last two lines stay.
TEST(Seg2sgyTextualHeader, ManyNotesKeepTheHeaderAtFortyLines) {
    TempDir dir;
    std::string note = "NOTE";
    for (int i = 1; i <= 50; ++i) note += " line " + std::to_string(i) + "\n";
    dir.write("a1.dat", seg2File({note}, TRACE_STRINGS));
    const ProgramRun run = runSeg2sgy(dir, {"-q", "--rev", "2", "a1.dat", "-o", "out.sgy"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = headerLines(dir.read("out.sgy"));
    EXPECT_EQ(lines[37].rfind("NOTE LINE ", 0), 0u) << lines[37];
    EXPECT_EQ(lines[38], "SEG-Y_REV2.0");
    EXPECT_EQ(lines[39], "END TEXTUAL HEADER");
}

}  // namespace
