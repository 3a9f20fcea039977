// seg2sgy's side inputs and the values it refuses, run as a user runs it:
// the keyword map and the station tables as text files (a directory, a
// byte order mark, UTF-16), the bytes a map may not write, station values
// and positions that are not finite, and intervals no field can hold. Each
// refusal comes in the plan pass, before OUT exists, and --check ends as
// the run would. Under the sanitizer build the program runs sanitized too.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../harness.h"
#include "seg2sgy_runs.h"
#include "seg2_writer.h"
#include "segy/segy_fields.h"
#include "segy_test_file.h"

namespace {

using seg2sgytest::runSeg2sgy;

namespace fs = std::filesystem;
using harness::TempDir;
using segytest::SegyFile;

using ProgramRun = harness::RunResult;

// A SEG-2 file of two traces of two samples, with these strings in each.
std::string seg2File(const std::vector<std::string>& traceStrings, const std::vector<std::string>& fileStrings = {}) {
    seg2w::FileSpec spec;
    for (int channel = 1; channel <= 2; ++channel) {
        std::vector<seg2w::DescriptorEntry> entries{seg2w::text("CHANNEL_NUMBER " + std::to_string(channel))};
        for (const std::string& text : traceStrings) entries.push_back(seg2w::text(text));
        spec.traces.push_back(seg2w::makeTrace(2, {1, 2}, entries));
    }
    for (const std::string& text : fileStrings) spec.strings.push_back(seg2w::text(text));
    return seg2w::buildSeg2(spec);
}

const std::vector<std::string> PLAIN = {"SAMPLE_INTERVAL 0.001"};

// Its lines but the warnings.
std::string withoutWarnings(const std::string& text) {
    std::string kept;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, end - at);
        if (line.rfind("seg2sgy: warning: ", 0) != 0) kept += line;
        at = end;
    }
    return kept;
}

// The run is refused with exactly these lines (and any warnings), OUT is
// as it was and no temporary file is left; --check in place of -o ends the
// same way.
void expectRefused(const TempDir& dir, std::vector<std::string> args, const std::string& lines,
                   const std::string& label) {
    dir.write("out.sgy", "before");
    std::vector<std::string> run = args;
    run.insert(run.end(), {"-o", "out.sgy"});
    const ProgramRun refused = runSeg2sgy(dir, run);
    EXPECT_EQ(refused.status, 1) << label << ": " << refused.err;
    EXPECT_EQ(withoutWarnings(refused.err), lines) << label;
    EXPECT_EQ(dir.read("out.sgy"), "before") << label;
    for (const auto& entry : fs::directory_iterator(dir.path))
        EXPECT_EQ(entry.path().filename().string().find(".out.sgy."), std::string::npos) << label << ": " << entry.path();
    args.insert(args.begin(), "--check");
    const ProgramRun check = runSeg2sgy(dir, args);
    EXPECT_EQ(check.status, 1) << label << " --check: " << check.err;
    EXPECT_EQ(withoutWarnings(check.err), lines) << label << " --check";
}

// --- text files ----------------------------------------------------------------

TEST(Seg2sgyTextFiles, ADirectoryIsRefusedAsAnyOfThem) {
    for (const char* option : {"--map", "--sources", "--receivers"}) {
        TempDir dir;
        dir.write("a7.dat", seg2File(PLAIN));
        fs::create_directory(dir / "DIR");
        expectRefused(dir, {option, "DIR", "a7.dat"}, "seg2sgy: DIR: is a directory\n", option);
    }
}

TEST(Seg2sgyTextFiles, AUtf8MarkIsSkippedAndUtf16Refused) {
    const std::string mark = "\xEF\xBB\xBF";
    TempDir dir;
    dir.write("a7.dat", seg2File({"SAMPLE_INTERVAL 0.001", "RECEIVER_LINE_NUMBER 12"}));
    // The first entry and the first row are data, not a lost keyword or a heading.
    dir.write("m.map", mark + "RECEIVER_LINE_NUMBER 189-192\n");
    dir.write("s.txt", mark + "7 100.5 0\n");
    dir.write("r.txt", mark + "1 110 0\r\n2 120 0\r\n");
    const ProgramRun run = runSeg2sgy(dir, {"--map", "m.map", "--sources", "s.txt", "--receivers", "r.txt", "a7.dat", "-o", "out.sgy"});
    ASSERT_EQ(run.status, 0) << run.err;
    const SegyFile segy = SegyFile::read(dir.read("out.sgy"));
    EXPECT_EQ(segy.field(0, 189, 4), 12);
    // The midpoint 105.25 takes the run's one scalar to -100.
    EXPECT_EQ(segy.field(0, 71, 2), -100);
    EXPECT_EQ(segy.field(0, 73, 4), 10050);
    EXPECT_EQ(segy.field(1, 81, 4), 12000);
    EXPECT_EQ(segy.field(1, 37, 4), 20);

    const struct {
        const char* option;
        const char* name;
        std::string bytes;
    } utf16[] = {
        {"--map", "m16.map", std::string("\xFF\xFE" "R\0E\0C\0", 8)},
        {"--sources", "s16.txt", std::string("\xFF\xFE" "7\0 \0" "1\0", 8)},
        {"--receivers", "r16.txt", std::string("\xFE\xFF\0" "1\0 \0" "1", 8)},
    };
    for (const auto& c : utf16) {
        dir.write(c.name, c.bytes);
        expectRefused(dir, {c.option, c.name, "a7.dat"},
                      "seg2sgy: " + std::string(c.name) + " is UTF-16 text: save it as UTF-8 or ANSI\n", c.name);
    }
}

// --- station tables ----------------------------------------------------------------

TEST(Seg2sgyStationTables, AHeadingIsAWordFirstAndValuesAreFinite) {
    const struct {
        const char* table;
        const char* says;  // nullptr: accepted, station 7 at x 5
    } cases[] = {
        {"station x y\n7 5 0\n", nullptr},
        {"# surveyed\n\nNUMBER,X\n7,5\n", nullptr},
        {"\xEF\xBB\xBF" "7 5 0\n", nullptr},
        {"7 x y\n", "s.txt: line 1: 'x' is not a number"},
        {"7 nan 0\n", "s.txt: line 1: 'nan' is not a finite number"},
        {"nan 5 0\n", "s.txt: line 1: 'nan' is not a finite number"},
        {"station x y\n7 5 -INF\n", "s.txt: line 2: '-INF' is not a finite number"},
        {"7 +Infinity 0\n", "s.txt: line 1: '+Infinity' is not a finite number"},
        {"7 1e400 0\n", "s.txt: line 1: '1e400' is beyond the range of a double"},
        {"6 0 0\n7 5 -2e308\n", "s.txt: line 2: '-2e308' is beyond the range of a double"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("a7.dat", seg2File(PLAIN));
        dir.write("s.txt", c.table);
        if (c.says == nullptr) {
            const ProgramRun run = runSeg2sgy(dir, {"--sources", "s.txt", "a7.dat", "-o", "out.sgy"});
            ASSERT_EQ(run.status, 0) << c.table << run.err;
            EXPECT_EQ(SegyFile::read(dir.read("out.sgy")).field(0, 73, 4), 5) << c.table;
        } else {
            expectRefused(dir, {"--sources", "s.txt", "a7.dat"}, "seg2sgy: " + std::string(c.says) + "\n", c.table);
        }
    }
}

// --- the map and the program's own bytes ---------------------------------------------

TEST(SegyFieldTables, Revision2OwnsTheHeaderNameBytes) {
    int owned = 0;
    for (const segy::SegyField& field : segy::segyFields()) {
        if (segy::isRev2OwnField(field)) {
            ++owned;
            EXPECT_GE(field.start, 233) << field.name;
        }
    }
    EXPECT_EQ(owned, 2);  // rev 1's two unassigned words
    EXPECT_TRUE(segy::isRev2OwnField(segy::SegyField{240, 1}));
    EXPECT_FALSE(segy::isRev2OwnField(segy::SegyField{231, 2}));
}

TEST(Seg2sgyMap, Rev2sHeaderNameIsTheProgramsOwn) {
    TempDir dir;
    dir.write("a.dat", seg2File({"SAMPLE_INTERVAL 0.001", "SKEW 7"}));
    const struct {
        const char* bytes;
        const char* says;
    } rev2[] = {
        {"233", "bytes 233-236"},
        {"237-240", "bytes 237-240"},
        {"233-240", "bytes 233-240"},
        {"235", "bytes 235"},
    };
    for (const auto& c : rev2) {
        dir.write("m.map", "# the header name\nSKEW " + std::string(c.bytes) + "\n");
        expectRefused(dir, {"--rev", "2", "--map", "m.map", "a.dat"},
                      "seg2sgy: m.map: line 2: " + std::string(c.says) +
                          " hold revision 2's header name (bytes 233-240) with --rev 2\n",
                      c.bytes);
    }
    // Rev 1 leaves those bytes unassigned: the map's to fill.
    dir.write("m.map", "SKEW 233\n");
    const ProgramRun rev1 = runSeg2sgy(dir, {"--map", "m.map", "a.dat", "-o", "out.sgy"});
    ASSERT_EQ(rev1.status, 0) << rev1.err;
    EXPECT_EQ(SegyFile::read(dir.read("out.sgy")).field(1, 233, 4), 7);
    // With --su they are Seismic Unix's, as before.
    expectRefused(dir, {"--su", "--map", "m.map", "a.dat"},
                  "seg2sgy: m.map: line 1: bytes 233-236 hold Seismic Unix's own fields with --su\n", "--su");
    // And in every layout the sample count and interval.
    dir.write("m.map", "SKEW 115\n");
    for (const char* rev : {"1", "2"}) {
        expectRefused(dir, {"--rev", rev, "--map", "m.map", "a.dat"},
                      "seg2sgy: m.map: line 1: bytes 115-116 are the program's own (sequence numbers, sample count "
                      "and interval)\n",
                      rev);
    }
}

// --- intervals -----------------------------------------------------------------

TEST(Seg2sgyIntervals, NoneThatNoFieldHoldsInAnyRevision) {
    const struct {
        const char* interval;
        const char* says;  // after "a.dat trace N", told for each trace
    } cases[] = {
        {"0", ": SAMPLE_INTERVAL '0' is no interval"},
        {"-0.001", ": SAMPLE_INTERVAL '-0.001' is no interval"},
        {"nan", ": SAMPLE_INTERVAL 'nan' is no interval"},
        {"inf", ": SAMPLE_INTERVAL 'inf' is no interval"},
        {"1e-400", ": SAMPLE_INTERVAL '1e-400' is below 1 ns"},
        {"0.0000000009", ": SAMPLE_INTERVAL '0.0000000009' is below 1 ns"},
    };
    const std::vector<std::vector<std::string>> layouts = {{"--rev", "1"}, {"--rev", "2"}, {"--su"}};
    for (const auto& c : cases) {
        for (const auto& layout : layouts) {
            TempDir dir;
            dir.write("a.dat", seg2File({"SAMPLE_INTERVAL " + std::string(c.interval)}));
            std::vector<std::string> args = layout;
            args.push_back("a.dat");
            expectRefused(dir, args,
                          "seg2sgy: a.dat trace 1" + std::string(c.says) + "\nseg2sgy: a.dat trace 2" + c.says + "\n",
                          std::string(c.interval) + " " + layout.back());
        }
    }
    // Beyond a double: too long in rev 2, and rev 1 names no rev 2 that would refuse it too.
    TempDir dir;
    dir.write("a.dat", seg2File({"SAMPLE_INTERVAL 1e400"}));
    expectRefused(dir, {"--rev", "2", "a.dat"}, "seg2sgy: a.dat trace 1: SAMPLE_INTERVAL 1e400 is too long\n", "1e400 rev 2");
    expectRefused(dir, {"a.dat"}, "seg2sgy: a.dat trace 1: SAMPLE_INTERVAL 1e400 rounds to more than 32767 us\n",
                  "1e400 rev 1");
    // A nanosecond itself is held exactly by rev 2: in the binary header,
    // and in every extension when they are written.
    dir.write("a.dat", seg2File({"SAMPLE_INTERVAL 1e-9"}));
    const ProgramRun run = runSeg2sgy(dir, {"--rev", "2", "-q", "a.dat", "-o", "out.sgy"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(SegyFile::read(dir.read("out.sgy")).doubleAt(3272), 0.001);
    const ProgramRun forced = runSeg2sgy(dir, {"--rev", "2", "-q", "--extensions", "a.dat", "-o", "forced.sgy"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(SegyFile::read(dir.read("forced.sgy")).extensionDouble(0, 145), 0.001);
}

// --- positions -----------------------------------------------------------------

// An infinity in a position would reach the offset as inf - inf: a NaN
// made an integer, which the sanitizer build stops at.
TEST(Seg2sgyPositions, NotFiniteOnesAreRefusedNamingTheTraceAndKeyword) {
    const struct {
        std::vector<std::string> strings;
        std::vector<std::string> says;  // each line after "seg2sgy: a.dat trace N"
    } cases[] = {
        {{"SOURCE_LOCATION 1e400", "RECEIVER_LOCATION 1e400"},
         {"1: SOURCE_LOCATION '1e400' is beyond the range of a double",
          "1: RECEIVER_LOCATION '1e400' is beyond the range of a double",
          "2: SOURCE_LOCATION '1e400' is beyond the range of a double",
          "2: RECEIVER_LOCATION '1e400' is beyond the range of a double"}},
        {{"SOURCE_LOCATION 0 0 0", "RECEIVER_LOCATION 5 NaN"},
         {"1: RECEIVER_LOCATION 'NaN' is not a finite number", "2: RECEIVER_LOCATION 'NaN' is not a finite number"}},
        {{"SOURCE_LOCATION 0 0 -inf"},
         {"1: SOURCE_LOCATION '-inf' is not a finite number", "2: SOURCE_LOCATION '-inf' is not a finite number"}},
        {{"DATUM 1e999"},
         {"1: DATUM '1e999' is beyond the range of a double", "2: DATUM '1e999' is beyond the range of a double"}},
        {{"SOURCE_LOCATION -1e308", "RECEIVER_LOCATION 1e308"},
         {"1: offset: the distance from SOURCE_LOCATION to RECEIVER_LOCATION is beyond the range of a double",
          "2: offset: the distance from SOURCE_LOCATION to RECEIVER_LOCATION is beyond the range of a double"}},
    };
    for (const auto& c : cases) {
        for (const char* rev : {"1", "2"}) {
            TempDir dir;
            std::vector<std::string> strings = PLAIN;
            strings.insert(strings.end(), c.strings.begin(), c.strings.end());
            dir.write("a.dat", seg2File(strings));
            std::string lines;
            for (const std::string& line : c.says) lines += "seg2sgy: a.dat trace " + line + "\n";
            expectRefused(dir, {"--rev", rev, "a.dat"}, lines, c.strings.back() + " rev " + rev);
        }
    }
    // A station table's row replaces the strings' position: the string is not used, so not refused.
    TempDir dir;
    dir.write("a7.dat", seg2File({"SAMPLE_INTERVAL 0.001", "SOURCE_LOCATION 1e400", "RECEIVER_LOCATION 3"}));
    dir.write("s.txt", "7 -1e308\n");
    const ProgramRun run = runSeg2sgy(dir, {"--rev", "2", "-q", "--sources", "s.txt", "a7.dat", "-o", "out.sgy"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(SegyFile::read(dir.read("out.sgy")).extensionDouble(0, 97), -1e308);
    dir.write("r.txt", "1 1e308\n2 1e308\n");
    expectRefused(dir, {"--sources", "s.txt", "--receivers", "r.txt", "a7.dat"},
                  "seg2sgy: a7.dat trace 1: offset: the distance from --sources to --receivers is beyond the range of a double\n"
                  "seg2sgy: a7.dat trace 2: offset: the distance from --sources to --receivers is beyond the range of a double\n",
                  "tables");
}

}  // namespace
