// tavinfo's texts, run in-process: the summary, the header listing, the
// faults and the usage errors. Built for Windows too.
#include <gtest/gtest.h>

#include <optional>

#include "cli/option_scanner.h"
#include "tavinfo/header_listing.h"
#include "tavinfo_fixture.h"

namespace {

using tavinfotest::field;
using tavinfotest::fields;
using tavinfotest::Outcome;
using tavinfotest::run;
using tavinfotest::TavinfoTest;
using tavinfotest::tavRecord;
using tavinfotest::twoShots;

// Writes small survey files built in memory, runs tavinfo on them, and pins the exit status and
// the wording of both output streams. A typical test passes bytes to the fixture's file, hands the
// returned path to run, and picks summary lines out of Outcome's text with field. Status 0 goes
// with a clean result, 1 with a file that cannot be read, recognised or walked to its end, 2 with
// a bad command line. The last two tests call the parsers behind the command line directly,
// without run. PLOTS is false on Windows, where a well-formed --plot may be refused with a
// different message.
constexpr bool PLOTS = !platform::WINDOWS;

// The expected figures follow from twoShots: five records of 240 header bytes plus 4 samples of 4
// bytes, so 5 * 256 = 1280 bytes and 20 values. One NaN and one infinity are counted apart,
// leaving 18 finite values for the RMS. Changing the fixture's data changes nearly every line
// here.
TEST_F(TavinfoTest, SummaryOfACleanFile) {
    const Outcome result = run({file("two.tav", twoShots())});
    // ASSERT stops the test on a failed run and prints its error text, since the field checks
    // below would only add noise.
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string& s = result.out;
    // Only the size is searched for, because the line holds more text than that.
    EXPECT_NE(field(s, "File").find("(1280 bytes)"), std::string::npos);
    EXPECT_EQ(field(s, "Records"), "5");
    EXPECT_EQ(field(s, "File numbers"), "3-4 (2 distinct)");
    EXPECT_EQ(field(s, "SSNs"), "7-8 (2 distinct)");
    // The groups run by rising trace count, not by SSN, so SSN 8 with 2 traces comes before SSN 7
    // with 3.
    EXPECT_EQ(field(s, "Traces per shot"), "2 in 1 shot (SSN 8); 3 in 1 shot (SSN 7)");
    EXPECT_EQ(field(s, "Channels"), "1-3");
    EXPECT_EQ(field(s, "Sample counts"), "4 (5 records)");
    EXPECT_EQ(field(s, "Sample intervals"), "250 us (5 records)");
    EXPECT_EQ(field(s, "Trace kinds"), "1 live (3 records), 2 dead (1 record), 5 (1 record)");
    EXPECT_EQ(field(s, "Last-trace flag"), "word 88 = 1 in 2 records; the final record has it");
    // RMS over the 18 finite values.
    EXPECT_EQ(field(s, "Samples"),
              "20 values: min -4, max 3, RMS 1.30703; NaN 1 (first in record 1), infinite 1 (first in record 3)");
    EXPECT_EQ(field(s, "Float mark"), "0x55AA in all 5 records");
    EXPECT_EQ(field(s, "Walk"), "clean");
}

// Zero bytes count as a valid file of zero records, unlike a 100-byte fragment, which is refused
// as no known kind.
TEST_F(TavinfoTest, EmptyFileHasNoRecordsAndWalksCleanly) {
    const Outcome result = run({file("empty.tav", "")});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(field(result.out, "Records"), "0");
    EXPECT_EQ(field(result.out, "Walk"), "clean");
}

// A shot whose SSN stands in two runs of records (a survey converted twice
// onto one file, two shots given one SSN) is named; the walk and the status
// stay about the bytes.
TEST_F(TavinfoTest, AnSsnInSeparateRunsOfRecordsIsNamed) {
    auto records = [](const std::vector<std::int16_t>& ssns) {
        std::string bytes;
        for (const std::int16_t ssn : ssns) bytes += tavRecord({.ssn = ssn, .samples = {1, -1}});
        return bytes;
    };
    std::vector<std::int16_t> twiceTen;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::int16_t ssn = 1; ssn <= 10; ++ssn) twiceTen.push_back(ssn);
    }
    const std::string doubled = records({7, 7, 8, 8, 7, 7, 8, 8});
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
        const char* walk;
    } cases[] = {
        {"every SSN in one run", records({7, 7, 8, 8, 9}), {}, "clean"},
        {"shots in a new order, each whole", records({9, 9, 7, 7, 8}), {}, "clean"},
        {"the survey twice",
         doubled,
         {"SSN 7 appears in 2 separate runs of records (1-2, 5-6)",
          "SSN 8 appears in 2 separate runs of records (3-4, 7-8)"},
         "clean"},
        {"one SSN between two others", records({7, 8, 7, 9}), {"SSN 7 appears in 2 separate runs of records (1, 3)"},
         "clean"},
        {"more runs than a line lists",
         records({7, 8, 7, 8, 7, 8, 7, 8, 7, 8, 7}),
         {"SSN 7 appears in 6 separate runs of records (1, 3, 5, 7, ...)",
          "SSN 8 appears in 5 separate runs of records (2, 4, 6, 8, ...)"},
         "clean"},
        {"more SSNs than are listed",
         records(twiceTen),
         {"SSN 1 appears in 2 separate runs of records (1, 11)", "SSN 2 appears in 2 separate runs of records (2, 12)",
          "SSN 3 appears in 2 separate runs of records (3, 13)", "SSN 4 appears in 2 separate runs of records (4, 14)",
          "SSN 5 appears in 2 separate runs of records (5, 15)", "SSN 6 appears in 2 separate runs of records (6, 16)",
          "SSN 7 appears in 2 separate runs of records (7, 17)", "SSN 8 appears in 2 separate runs of records (8, 18)",
          "and 2 more SSNs in separate runs"},
         "clean"},
        {"the second copy cut short",
         doubled.substr(0, doubled.size() - 3),
         {"SSN 7 appears in 2 separate runs of records (1-2, 5-6)",
          "SSN 8 appears in 2 separate runs of records (3-4, 7)"},
         "stopped: record 8 at byte 1736 is cut short: it needs 248 bytes (2 samples) but the file ends at byte 1981"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome result = run({file("runs.tav", c.bytes)});
        EXPECT_EQ(result.status, std::string(c.walk) == "clean" ? 0 : 1) << result.err;
        EXPECT_EQ(fields(result.out, "Split shot"), c.lines);
        EXPECT_EQ(field(result.out, "Walk"), c.walk);
    }
}

TEST_F(TavinfoTest, FaultsNameTheRecordAndOffsetAndKeepWhatWalked) {
    const std::string good = tavRecord({.samples = {1, 2, 3, 4}});
    struct Case {
        const char* name;
        std::string bytes;
        const char* recordsWalked;
        std::string fault;
    };
    const std::vector<Case> cases = {
        {"cut in the samples", good + good.substr(0, 250), "1",
         "record 2 at byte 256 is cut short: it needs 256 bytes (4 samples) but the file ends at byte 506"},
        {"cut in the header", good + good + good.substr(0, 100), "2",
         "record 3 at byte 512 is cut short: the file ends at byte 612, inside its 240-byte header"},
        // Word 58 says 2 samples for a record of 4: the next header is read 8 bytes early.
        {"word 58 too small", tavRecord({.samples = {1, 2, 3, 4}, .overrides = {{58, 2}}}) + good, "1",
         "record 2 at byte 248: float mark (word 60) is 0x0000, not 0x55AA; the record before may hold a "
         "wrong word 58"},
        {"word 58 too large", tavRecord({.samples = {1, 2, 3, 4}, .overrides = {{58, 100}}}) + good, "0",
         "record 1 at byte 0 is cut short: it needs 640 bytes (100 samples) but the file ends at byte 512"},
        {"negative word 58", good + tavRecord({.samples = {1}, .overrides = {{58, -3}}}), "1",
         "record 2 at byte 256: sample count (word 58) is negative: -3"},
        {"missing float mark", good + tavRecord({.samples = {1, 2, 3, 4}, .overrides = {{60, 0x1234}}}), "1",
         "record 2 at byte 256: float mark (word 60) is 0x1234, not 0x55AA; the record before may hold a "
         "wrong word 58"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tav = file("bad.tav", c.bytes);
        const Outcome summary = run({tav});
        EXPECT_EQ(summary.status, 1);
        EXPECT_EQ(field(summary.out, "Records"), c.recordsWalked);
        EXPECT_EQ(field(summary.out, "Walk"), "stopped: " + c.fault);
        EXPECT_EQ(summary.err, "tavinfo: " + tav + ": " + c.fault + "\n");

        const Outcome headers = run({"--headers", tav, "--csv", "--words", "58"});
        EXPECT_EQ(headers.status, 1);
        EXPECT_EQ(headers.err, summary.err);
    }
}

// The figures the converter's refusal gives: where the whole records end and
// where the last whole shot (the last whole record with word 88 = 1) ends.
TEST_F(TavinfoTest, AStoppedWalkSaysWhereTheWholeRecordsAndTheLastWholeShotEnd) {
    // Records 3 and 5 carry word 88 = 1, so the two shots end at 3 * 256 = 768 and 5 * 256 = 1280.
    const std::string shots = twoShots();
    // Cutting at 4 * 256 + 10 leaves four whole records ending at 1024, but the fourth belongs to
    // an unfinished shot, so the last whole shot still ends at 768. With 2 * 256 + 10 no record
    // with the flag survives, hence no whole shot. Trailing junk moves neither figure.
    const struct {
        const char* name;
        std::string bytes;
        const char* whole;
    } cases[] = {
        {"cut in the second shot", shots.substr(0, 4 * 256 + 10), "4 end at byte 1024; the last whole shot at byte 768"},
        {"cut in the first record", shots.substr(0, 200), "none; no whole shot"},
        {"junk behind two shots", shots + std::string(300, 'x'), "5 end at byte 1280; the last whole shot at byte 1280"},
        {"cut before the first shot ends", shots.substr(0, 2 * 256 + 10), "2 end at byte 512; no whole shot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome result = run({file("cut.tav", c.bytes)});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(field(result.out, "Whole records"), c.whole);
    }
    // A clean walk leaves this line out altogether; the expected text is what field returns when
    // it finds no such line.
    EXPECT_EQ(field(run({file("two.tav", shots)}).out, "Whole records"), "<no line Whole records>");
}

// A file that is none of the three is refused by name before any walk.
TEST_F(TavinfoTest, AFileOfNoKnownKindIsRefusedNamingIt) {
    const std::string refusal = ": not a SEG-2, TAV or SEG-Y file (no SEG-2 block id, no TAV float mark in word 60, "
                                "no SEG-Y textual header with a known sample format)\n";
    // 3600 bytes are the 3200-byte textual header plus the 400-byte binary header of SEG-Y. The
    // filler 0x40 is an EBCDIC space and the first byte, 0xC3, an EBCDIC 'C', which lets the text
    // be recognised.
    std::string segyWithUnknownFormat(3600, '\x40');
    segyWithUnknownFormat[0] = '\xC3';
    // The format code is a big-endian 16-bit number at offset 3224, so both bytes must be set: 0
    // and 4 give 4, while leaving the filler in the high byte would give 0x4004.
    segyWithUnknownFormat[3224] = 0;
    segyWithUnknownFormat[3225] = 4;  // fixed point with gain: not read
    // The explicit length 8 is needed because the literal holds zero bytes, at which a plain
    // conversion would stop. Read as little-endian, it gives a pointer table of 0x1000 = 4096
    // bytes and 2 traces, in a file of only 8 + 100 = 108 bytes.
    std::string seg2PointersPastTheEnd = std::string("\x55\x3A\x01\x00\x00\x10\x02\x00", 8) + std::string(100, '\0');
    const struct {
        const char* name;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"text.tav", std::string(300, 'x'), refusal},
        {"short.tav", tavRecord({.samples = {1, 2}}).substr(0, 100), refusal},
        {"format4.sgy", segyWithUnknownFormat,
         ": has a SEG-Y textual header, but the sample format code 4, which tavinfo does not read (it reads 1, 2, 3, "
         "5 and 6)\n"},
        {"textonly.sgy", segyWithUnknownFormat.substr(0, 3200),
         ": has a SEG-Y textual header, but the file ends after 3200 bytes, before the end of its binary header\n"},
        {"cut.sg2", seg2PointersPastTheEnd,
         ": has the SEG-2 block id, but its trace pointer table (4096 bytes for 2 traces) does not fit the file of "
         "108 bytes\n"},
    };
    for (const auto& [name, bytes, reason] : cases) {
        SCOPED_TRACE(name);
        const std::string input = file(name, bytes);
        // Summary, header listing and --qc must refuse in the same words and print nothing to
        // standard output, so recognition has to come before any mode writes.
        for (const std::vector<std::string>& args : {std::vector<std::string>{input},
                                                     std::vector<std::string>{"--headers", input},
                                                     std::vector<std::string>{"--qc", input}}) {
            const Outcome result = run(args);
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, "tavinfo: " + input + reason);
        }
    }
}

TEST_F(TavinfoTest, UnreadableFileIsStatusOne) {
    const Outcome missing = run({path("missing.tav")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos);

    // A directory needs its own message, because the path exists and "cannot open" would mislead.
    const Outcome directory = run({dir_.string()});
    EXPECT_EQ(directory.status, 1);
    EXPECT_NE(directory.err.find("is a directory"), std::string::npos);
}

TEST_F(TavinfoTest, UsageErrorsAreStatusTwo) {
    const std::string tav = file("two.tav", twoShots());
    const std::vector<std::vector<std::string>> cases = {
        {},
        {tav, tav},
        {"--bogus", tav},
        {"--words", "2", tav},
        {"--csv", tav},
        {"--ssn", "7", tav},
        {"--headers", "--plot", path("x.png"), tav},
        {"--headers", "--words", "0", tav},
        {"--headers", "--records", "3-2", tav},
        {"--plot", path("x.png"), "--ssn", "7", "--file", "3", tav},
        {"--plot", path("x.png"), "--ssn", "40000", tav},
        {"--plot", path("x.png"), "--normalize", "rms", tav},
        {"--plot", path("x.png"), "--width", "10", tav},
        {"--plot", path("x.png"), "--height", "12x", tav},
        {"--plot"},
        {"--csv=yes", "--headers", tav},
        {"--plot", path("x.png"), "--width", "300", "--width", "400", tav},
        {"--plot", path("x.png"), "--width", " 300", tav},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& arg : args) joined += arg + " ";
        SCOPED_TRACE(joined);
        const Outcome result = run(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        // A build without plots (Windows) refuses a well-formed --plot in one line.
        const bool refusedAsNoPlots =
            !PLOTS && result.err == "tavinfo: this build has no plots: --plot needs cairo, which it was built without\n";
        EXPECT_TRUE(refusedAsNoPlots || result.err.find("; try 'tavinfo --help'\n") != std::string::npos) << result.err;
    }
    EXPECT_FALSE(std::filesystem::exists(path("x.png")));
}

TEST_F(TavinfoTest, HelpAndVersion) {
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 matches only at the start, so this is a prefix test; the rest of the
    // help text is free to change.
    EXPECT_EQ(help.out.rfind("Usage: tavinfo", 0), 0u);
    EXPECT_TRUE(help.out.ends_with(platform::WINDOWS ? "\nSee the manual tavinfo.txt beside tavinfo.exe.\n"
                                                     : "\nSee the manual page tavinfo(1).\n"))
        << help.out;
    const Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("tavinfo (seg2tav) ", 0), 0u);
}

TEST_F(TavinfoTest, HeaderListingCsv) {
    const std::string tav = file("two.tav", twoShots());
    const Outcome result = run({"--headers", tav, "--words", "2,58-60,92", "--records", "2-3", "--csv"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out,
              "record,byte,w2,w58,w59,w60,w92\n"
              "2,256,24,4,250,21930,7\n"
              "3,512,24,4,250,21930,7\n");

    EXPECT_EQ(run({"--headers", tav, "--words=15", "--records=5-", "--csv"}).out, "record,byte,w15\n5,1024,5\n");
    EXPECT_EQ(run({"--headers", tav, "--records", "9-", "--csv"}).out,
              "record,byte,w2,w6,w8,w14,w15,w58,w59,w88,w92\n");
}

TEST_F(TavinfoTest, HeaderListingAlignedWithDefaultWords) {
    const Outcome result = run({"--headers", file("two.tav", twoShots())});
    ASSERT_EQ(result.status, 0);
    std::istringstream lines(result.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    ASSERT_EQ(rows.size(), 6u);
    for (const auto& row : rows) EXPECT_EQ(row.size(), rows[0].size()) << row;

    auto tokens = [](const std::string& row) {
        std::istringstream in(row);
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(w);
        return words;
    };
    EXPECT_EQ(tokens(rows[0]),
              (std::vector<std::string>{"record", "byte", "w2", "w6", "w8", "w14", "w15", "w58", "w59", "w88", "w92"}));
    EXPECT_EQ(tokens(rows[3]),
              (std::vector<std::string>{"3", "512", "24", "3", "3", "3", "1", "4", "250", "1", "7"}));

    // The float mark in hex, as the summary shows it; the CSV form stays decimal (above).
    EXPECT_EQ(run({"--headers", file("two.tav", twoShots()), "--words", "59-61", "--records", "1"}).out,
              " record        byte    w59    w60    w61\n"
              "      1           0    250 0x55AA      0\n");
}

// Words run from 1 to 120, the 16-bit words of a 240-byte header. A list keeps the order given, so
// "120,1" is not sorted; empty items, backward or open ranges and spaces are refused.
TEST(WordListAndRange, ParseGoodAndRefuseBad) {
    std::string error;
    EXPECT_EQ(tavinfo::parseWordList("2,6,58-60", error), (std::vector<int>{2, 6, 58, 59, 60}));
    EXPECT_EQ(tavinfo::parseWordList("120,1", error), (std::vector<int>{120, 1}));
    for (const char* bad : {"", "0", "121", "5-3", "2,,3", "a", "58-", "-4", "2 ,3"}) {
        EXPECT_FALSE(tavinfo::parseWordList(bad, error)) << bad;
    }

    struct Range {
        const char* text;
        std::int64_t first, last;
    };
    // A last of 0 stands for an open end. It cannot clash with a real record, since numbering
    // starts at 1 and "0" is refused.
    for (const Range& r : {Range{"1-10", 1, 10}, Range{"5", 5, 5}, Range{"5-", 5, 0}, Range{"7-7", 7, 7}}) {
        const auto parsed = tavinfo::parseRecordRange(r.text, error);
        ASSERT_TRUE(parsed) << r.text;
        EXPECT_EQ(parsed->first, r.first) << r.text;
        EXPECT_EQ(parsed->last, r.last) << r.text;
    }
    // The 20-digit number does not fit in 64 bits and must be refused, not wrapped around.
    for (const char* bad : {"", "0", "-5", "3-2", "x", "1-x", "0-3", "99999999999999999999"}) {
        EXPECT_FALSE(tavinfo::parseRecordRange(bad, error)) << bad;
    }
}

// The scanner both companions read their command lines with.
TEST(OptionScanner, SetsTargetsCollectsOperandsAndNamesTheFirstFault) {
    struct Case {
        std::vector<std::string> args;
        std::string error;  // empty: scanned
        std::vector<std::string> operands;
        bool flag;
        std::optional<std::string> value;
    };
    const std::vector<Case> cases = {
        {{"a", "-f", "b", "--value", "-x"}, "", {"a", "b"}, true, "-x"},
        {{"--value=", "--flag", "-", "--", "--flag", "-f"}, "", {"-", "--flag", "-f"}, true, ""},
        {{"--value=a=b"}, "", {}, false, "a=b"},
        {{"--flag=1"}, "option '--flag' takes no value", {}, false, {}},
        {{"-f=1"}, "unknown option '-f=1'", {}, false, {}},
        {{"--value"}, "option '--value' needs a value", {}, false, {}},
        {{"a", "--other=3", "--value"}, "unknown option '--other=3'", {"a"}, false, {}},
        {{"-x", "--flag=1"}, "unknown option '-x'", {}, false, {}},
        {{"--value", "a", "--value=b"}, "option '--value' given twice", {}, false, "a"},
        {{"-f", "--flag"}, "option '--flag' given twice", {}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        bool flag = false;
        std::optional<std::string> value;
        std::vector<std::string> operands;
        std::string error;
        const bool scanned = cli::scanOptions(
            c.args, {{"--flag", "-f", &flag, nullptr}, {"--value", nullptr, nullptr, &value}}, operands, error);
        EXPECT_EQ(scanned, c.error.empty());
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(operands, c.operands);
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(value, c.value);
    }

    std::string error;
    EXPECT_EQ(cli::parseOptionInteger("-32768", "--ssn", -32768, 32767, error), -32768);
    EXPECT_EQ(cli::parseOptionInteger("+7", "--ssn", -32768, 32767, error), 7);
    for (const char* bad : {"", "32768", "7x", " ", "99999999999999999999", " 7", "7 ", "+", "-", "0x1", "+-1"}) {
        EXPECT_FALSE(cli::parseOptionInteger(bad, "--ssn", -32768, 32767, error)) << bad;
        EXPECT_EQ(error, std::string("option '--ssn' needs a whole number from -32768 to 32767, not '") + bad + "'");
    }
}

}  // namespace
