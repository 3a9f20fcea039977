// The command line through the real program: the answer options and their
// refusals, runs equal to the dialogue's, an explicit keyword file, --quiet
// and the check run.
#include <gtest/gtest.h>


#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/platform.h"
#include "seg2writer/seg2_writer.h"

namespace {

using namespace harness;

// With these entries a SAMPLE_INTERVAL of 0.00025 becomes 250 in word 59 and CHANNEL_NUMBER goes
// to word 8. ACQUISITION_DATE falls under the shorter ACQUISITION entry, whose strings are
// ignored.
const std::string KEYWORDS =
    "SAMPLE_INTERVAL 1 59 1000000.001\n"
    "CHANNEL_NUMBER 1 8 1\n"
    "ACQUISITION 0 0\n";

// A file of `traces` traces of 6 samples; the traces carry a channel number,
// a sample interval and a serial string that KEYWORDS leaves unmatched.
std::string surveyFile(int traces, int fileNumber) {
    seg2w::FileSpec file;
    file.strings.push_back(seg2w::text("ACQUISITION_DATE 01/02/2024"));
    for (int t = 0; t < traces; ++t) {
        std::vector<double> values;
        // Each sample value tells where it came from: sample 3 of the second trace in file 2 is
        // 200 + 10 + 3 = 213. Records swapped between files or traces therefore differ in their
        // bytes.
        for (int s = 0; s < 6; ++s) values.push_back(100.0 * fileNumber + 10.0 * t + s);
        seg2w::TraceSpec trace = seg2w::makeTrace(2, values);
        trace.strings.push_back(seg2w::text("CHANNEL_NUMBER " + std::to_string(t + 1)));
        trace.strings.push_back(seg2w::text("SAMPLE_INTERVAL 0.00025"));
        trace.strings.push_back(seg2w::text("UNIT_UNIQUE_ID 7A0B3C11"));
        file.traces.push_back(trace);
    }
    return seg2w::buildSeg2(file);
}

// SEG00001.DAT to SEG00003.DAT of two traces each, and the keyword file.
void writeSurvey(const TempDir& dir) {
    // The numbers have five digits, so a range up to 00004 runs one past the last file; several
    // tests use that to get a skipped input.
    for (int n = 1; n <= 3; ++n) dir.write("SEG0000" + std::to_string(n) + ".DAT", surveyFile(2, n));
    dir.write("tavKEYWO.RD", KEYWORDS);
}

// The dialogue text is empty, so everything the run needs has to come from the arguments.
RunResult runOptions(const TempDir& dir, const std::vector<std::string>& arguments) {
    return runConverter(dir.path, "", std::string("/nonexistent-dir"), arguments);
}

// Every entry of the directory with the size and a digest of its bytes.
std::map<std::string, std::string> contents(const TempDir& dir) {
    // Two of these maps are compared to show that a run changed nothing, or that two runs left the
    // same files. std::hash is only sure to repeat within one execution of the program, so the
    // digests must not be stored as expected values.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir.path)) {
        if (!entry.is_regular_file()) {
            // A subdirectory is recorded by name alone; changes inside it do not show up in the
            // comparison.
            files[entry.path().filename().string()] = "<not a file>";
            continue;
        }
        const std::string bytes = readFile(entry.path());
        files[entry.path().filename().string()] =
            std::to_string(bytes.size()) + " bytes, digest " + std::to_string(std::hash<std::string>{}(bytes));
    }
    return files;
}

// Cuts each stretch from "trace-" to the next "-  " and joins what lies between, so "trace-1-
// trace-2-  No match" becomes "No match". It expects each progress mark to be complete.
std::string withoutProgress(std::string text) {
    std::string kept;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t next = text.find("trace-", at);
        if (next == std::string::npos) break;
        // The search starts after the six characters of "trace-", so that the dash belonging to
        // the mark's beginning is not taken for its end.
        const std::size_t end = text.find("-  ", next + 6);
        kept += text.substr(at, next - at);
        at = end + 3;
    }
    return kept + text.substr(std::min(at, text.size()));
}

// Standard output after the dialogue's last question.
std::string afterDialogue(const std::string& out) {
    // This is the prompt of the question about deleting the inputs. The text returned without it
    // matches no real output, so a missing dialogue shows up as a readable failure.
    const std::string lastPrompt = "([n]/y) -> ";
    const std::size_t at = out.find(lastPrompt);
    return at == std::string::npos ? "<no dialogue>" : out.substr(at + lastPrompt.size());
}

std::string closingLine(const std::string& out) {
    // Starting at the last character but one steps over the final newline, which would otherwise
    // be found first. The result keeps that newline, so callers can subtract its size from the
    // whole output to get everything before it.
    const std::size_t start = out.rfind('\n', out.size() - 2);
    return out.substr(start == std::string::npos ? 0 : start + 1);
}

// What a run printed before its check table, or all of it.
std::string beforeTable(const std::string& out) {
    // Without a table find gives npos, and the minimum turns that into the full length.
    return out.substr(0, std::min(out.size(), out.find("Descriptor string keywords met")));
}

// The empty test is essential: for an empty string find gives npos and size() - 1 wraps round to
// the same value, so the comparison alone would call it one line. Text without a final newline is
// refused as well.
bool isOneLine(const std::string& text) { return !text.empty() && text.find('\n') == text.size() - 1; }

using Arguments = std::vector<std::string>;

// A complete set of answers that converts all three survey files. Cases append to it, so that what
// they append is the only thing that can make a run differ.
const Arguments GOOD = {"--prefix", "SEG", "--extension", ".DAT", "--first", "00001", "--last", "00003",
                        "--output", "out.tav"};

// Takes the first list by value, so the shared GOOD is extended in a copy and stays as it is for
// the next case.
Arguments with(Arguments arguments, const Arguments& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// Status 2 is kept for arguments that are refused; the tests below expect status 1 when the
// arguments are well formed but a file cannot be used.
TEST(CommandLineOptions, RefusedValuesAreOneLineAndStatus2WithNothingTouched) {
    // The numbers 32768 and -32769 lie just outside the 16-bit range whose ends the next test
    // accepts. The pair 0001 and 003 is refused for its unequal digit counts, and 00003 to 00001
    // for running backwards. "--output=" followed by "--quiet" shows that an empty value after the
    // equals sign stays empty and does not take the next argument.
    const struct {
        Arguments arguments;
        std::string option;  // named in the line
    } cases[] = {
        {with(GOOD, {"--ssn", "abc"}), "--ssn"},
        {with(GOOD, {"--ssn", "12x"}), "--ssn"},
        {with(GOOD, {"--ssn", " 5"}), "--ssn"},
        {with(GOOD, {"--ssn", ""}), "--ssn"},
        {with(GOOD, {"--ssn", "-"}), "--ssn"},
        {with(GOOD, {"--ssn", "32768"}), "--ssn"},
        {with(GOOD, {"--ssn", "-32769"}), "--ssn"},
        {with(GOOD, {"--ssn", "99999999999999999999"}), "--ssn"},
        {with(GOOD, {"--sampling", "3"}), "--sampling"},
        {with(GOOD, {"--sampling", "0"}), "--sampling"},
        {with(GOOD, {"--sampling", "8"}), "--sampling"},
        {with(GOOD, {"--sampling", "2.0"}), "--sampling"},
        {with(GOOD, {"--first-channel", "1.5"}), "--first-channel"},
        {with(GOOD, {"--first-channel", "40000"}), "--first-channel"},
        {with(GOOD, {"--channels", "x"}), "--channels"},
        {with(GOOD, {"--channels", "-40000"}), "--channels"},
        {{"--prefix", "SEG", "--extension", ".DATA", "--output", "out.tav"}, "--extension"},
        {{"--prefix", "SEG", "--extension", "DAT", "--output", "out.tav"}, "--extension"},
        {{"--prefix", "SEG", "--first", "0001", "--last", "003", "--output", "out.tav"}, "--last"},
        {{"--prefix", "SEG", "--first", "00003", "--last", "00001", "--output", "out.tav"}, "--last"},
        {{"--prefix", "SEG", "--first", "00001", "--output", "out.tav"}, "--last"},
        {{"--prefix", "SEG", "--last", "00001", "--output", "out.tav"}, "--first"},
        {{"--prefix", "SEG", "--first", "0x01", "--last", "00003", "--output", "out.tav"}, "--first"},
        {{"--prefix", "SEG", "--first", "00001", "--last", "7E+02", "--output", "out.tav"}, "--last"},
        {{"--extension", ".DAT", "--output", "out.tav"}, "--prefix"},
        {{"--output", "out.tav"}, "--prefix"},
        {{"--prefix", "SEG"}, "--output"},
        {{"--prefix", "SEG", "--output", ""}, "--output"},
        {{"--prefix", "SEG", "--output=", "--quiet"}, "--output"},
        {with(GOOD, {"--ssn"}), "--ssn"},
        {with(GOOD, {"--delete=yes"}), "--delete"},
        {with(GOOD, {"--ssn", "1", "--ssn", "2"}), "--ssn"},
        {with(GOOD, {"--keywords", ""}), "--keywords"},
        {with(GOOD, {"--bogus", "1"}), "--bogus"},
        {with(GOOD, {"-x"}), "-x"},
        {with(GOOD, {"SEG00001.DAT"}), "SEG00001.DAT"},
        {{"--quiet", "extra"}, "extra"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& argument : c.arguments) shown += " '" + argument + "'";
        SCOPED_TRACE("arguments" + shown);
        // A fresh directory for each case keeps a file left by one wrongly accepted case from
        // disturbing the next.
        TempDir dir;
        writeSurvey(dir);
        const auto before = contents(dir);
        const RunResult run = runOptions(dir, c.arguments);
        EXPECT_EQ(run.status, 2);
        // The refusal goes to standard error alone, and the dialogue must not have begun.
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(isOneLine(run.err)) << run.err;
        // The line has to name the argument at fault, which also shows that the case was refused
        // for the intended reason.
        EXPECT_NE(run.err.find(c.option), std::string::npos) << run.err;
        EXPECT_EQ(contents(dir), before);
    }
}

// seg2tav's own wording of what the option scanner finds, line for line,
// each ending with the pointer to --help as every program's usage error does:
// every word is an option or an option's value, --help and --version are
// answered where they stand, and an option is named by its long name.
TEST(CommandLineOptions, ScannerFindingsKeepTheConvertersWording) {
    const struct {
        Arguments arguments;
        std::string line;
    } cases[] = {
        {{"--bogus", "1"}, "seg2tav: unknown option --bogus; try 'seg2tav --help'\n"},
        {{"--bogus=3"}, "seg2tav: unknown option --bogus; try 'seg2tav --help'\n"},
        {{"-x"}, "seg2tav: unknown option -x; try 'seg2tav --help'\n"},
        {{"---x"}, "seg2tav: unknown option ---x; try 'seg2tav --help'\n"},
        {{"--=x"}, "seg2tav: unknown option --; try 'seg2tav --help'\n"},
        {{"-xy"}, "seg2tav: unexpected argument \"-xy\" (every value follows its option); try 'seg2tav --help'\n"},
        {{"-"}, "seg2tav: unexpected argument \"-\" (every value follows its option); try 'seg2tav --help'\n"},
        {{"--"}, "seg2tav: unexpected argument \"--\" (every value follows its option); try 'seg2tav --help'\n"},
        {{"--quiet", "extra"}, "seg2tav: unexpected argument \"extra\" (every value follows its option); try 'seg2tav --help'\n"},
        {{"--ssn"}, "seg2tav: --ssn: a value is needed; try 'seg2tav --help'\n"},
        {{"-o"}, "seg2tav: --output: a value is needed; try 'seg2tav --help'\n"},
        {{"--ssn", "1", "--ssn", "2"}, "seg2tav: --ssn: given twice; try 'seg2tav --help'\n"},
        {{"-p", "a", "--prefix", "b"}, "seg2tav: --prefix: given twice; try 'seg2tav --help'\n"},
        {{"--quiet", "-q"}, "seg2tav: --quiet: given twice; try 'seg2tav --help'\n"},
        {{"--delete=yes"}, "seg2tav: --delete: takes no value; try 'seg2tav --help'\n"},
        {{"--bogus", "--help"}, "seg2tav: unknown option --bogus; try 'seg2tav --help'\n"},
        {{"--prefix", "SEG", "--output", "o", "--ssn", "99999999999999999999"},
         "seg2tav: --ssn: \"99999999999999999999\" lies outside -32768 to 32767; try 'seg2tav --help'\n"},
        {{"--prefix", "SEG", "--output", "o", "--ssn", "+32767x"}, "seg2tav: --ssn: \"+32767x\" is not a whole number; try 'seg2tav --help'\n"},
        {{"--prefix", "SEG", "--output", "o", "--ssn", "1."}, "seg2tav: --ssn: \"1.\" is not a whole number; try 'seg2tav --help'\n"},
        {{"--prefix", "SEG", "--output", "o", "--first", "+1", "--last", "-2"},
         "seg2tav: --last: \"-2\" is below --first \"+1\" (numbers ascend); try 'seg2tav --help'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        TempDir dir;
        const RunResult run = runOptions(dir, c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.line);
    }
    // Answered where they stand: whatever follows is not read.
    for (const Arguments& arguments : {Arguments{"--help=x"}, Arguments{"--help", "--bogus"}, Arguments{"-h", "extra"},
                                       Arguments{"--version", "--help"}}) {
        SCOPED_TRACE(arguments.front());
        TempDir dir;
        const RunResult run = runOptions(dir, arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out.rfind(arguments.front().rfind("--version", 0) == 0 ? "seg2tav " : "Usage: seg2tav", 0), 0u)
            << run.out;
    }
}

// Checks that each value arrives in the header of the first record written, not merely that the
// program accepts it.
TEST(CommandLineOptions, AcceptedValuesReachTheRecords) {
    // The words are keyed by header word number. The six samples at 250 become 3 at 500 with
    // --sampling 2, and 1 at 1000 with --sampling 4, where 6 / 4 is rounded down. "+0101" is read
    // as decimal 101 despite its leading zero. Zero for --first-channel and --channels gives the
    // same words 8 and 2 as leaving the options out.
    const struct {
        Arguments arguments;
        std::size_t records;
        std::map<int, int> firstRecordWords;
    } cases[] = {
        {GOOD, 6, {{92, 1}, {58, 6}, {8, 1}, {2, 2}, {6, 1}}},
        {with(GOOD, {"--ssn", "-32768"}), 6, {{92, -32768}}},
        {with(GOOD, {"--ssn", "32767"}), 6, {{92, 32767}}},
        {with(GOOD, {"--ssn", "+0101"}), 6, {{92, 101}}},
        {with(GOOD, {"--sampling", "2"}), 6, {{58, 3}, {59, 500}}},
        {with(GOOD, {"--sampling", "4"}), 6, {{58, 1}, {59, 1000}}},
        {with(GOOD, {"--first-channel", "-3", "--channels", "48"}), 6, {{8, -3}, {2, 48}}},
        {with(GOOD, {"--first-channel", "0", "--channels", "0"}), 6, {{8, 1}, {2, 2}}},
        {{"-p", "SEG", "-e", ".DAT", "--first=00002", "--last=00003", "-o", "out.tav"}, 4, {{6, 2}}},
        {{"--prefix=SEG0000", "--first", "2", "--last", "3", "--extension=.DAT", "--output=out.tav"}, 4, {{6, 2}}},
        {{"--prefix", "SEG00002.DAT", "--output", "out.tav"}, 2, {{6, 0}}},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& argument : c.arguments) shown += " '" + argument + "'";
        SCOPED_TRACE("arguments" + shown);
        TempDir dir;
        writeSurvey(dir);
        const RunResult run = runOptions(dir, c.arguments);
        // Stops the case here on failure, since the output read below may not exist.
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.err, "");
        // The word belongs to what the dialogue prints, as the --keywords test below shows by
        // running both ways; its absence means that no question was asked.
        EXPECT_EQ(run.out.find("MORVATEX"), std::string::npos);
        const std::string bytes = dir.read("out.tav");
        const std::vector<std::size_t> records = recordOffsets(bytes);
        ASSERT_EQ(records.size(), c.records);
        for (const auto& [word, value] : c.firstRecordWords) EXPECT_EQ(headerWord(bytes, 0, word), value) << "word " << word;
    }
}

// An empty prefix given on purpose: the names are the number and extension.
TEST(CommandLineOptions, EmptyPrefixIsAllowed) {
    // Leaving --prefix out is refused in the table above, so the program has to tell an empty
    // value from a missing one.
    TempDir dir;
    dir.write("tavKEYWO.RD", KEYWORDS);
    dir.write("7.DAT", surveyFile(2, 7));
    const RunResult run = runOptions(dir, {"--prefix", "", "--extension", ".DAT", "--first", "7", "--last", "7", "--output", "out.tav"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("\nWorking on 7.DAT\n"), std::string::npos) << run.out;
    EXPECT_EQ(recordOffsets(dir.read("out.tav")).size(), 2u);
}

TEST(CommandLineOptions, OutputThatCannotBeOpenedIsTheDialoguesStop) {
    TempDir dir;
    writeSurvey(dir);
    const auto before = contents(dir);
    // The directory in the output path does not exist, so the file cannot be created. No input is
    // reported before the stop, as the exact output below shows.
    const RunResult run = runOptions(dir, {"--prefix", "SEG", "--output", "no-such-dir/out.tav"});
    EXPECT_EQ(run.status, 1);
    // Unlike a refused option, this failure is reported on standard output with status 1.
    EXPECT_EQ(run.out, "**OUTPUT FILE OPEN FAILURE**\n     **ABORTING**\n");
    EXPECT_EQ(contents(dir), before);
}

// The same answers typed into the dialogue and given as options.
TEST(CommandLineOptions, OptionsAndDialogueGiveIdenticalRuns) {
    // The cases cover the plain values, every option with a range that runs past the last file,
    // short options with negative numbers, and a whole file name without a range. Two of them
    // delete the inputs.
    const struct {
        Answers answers;
        Arguments arguments;
    } cases[] = {
        {Answers{"", "SEG", ".DAT", "00001", "00003", "y", "out.tav", "1", "1", "0", "0", "n"},
         {"--prefix", "SEG", "--extension", ".DAT", "--first", "00001", "--last", "00003", "--output", "out.tav"}},
        {Answers{"", "SEG", ".DAT", "00002", "00004", "y", "out.tav", "101", "2", "5", "48", "y"},
         {"--prefix", "SEG", "--extension", ".DAT", "--first", "00002", "--last", "00004", "--output", "out.tav",
          "--ssn", "101", "--sampling", "2", "--first-channel", "5", "--channels", "48", "--delete"}},
        {Answers{"", "SEG0000", ".DAT", "1", "3", "y", "out.tav", "-7", "4", "-2", "-1", "n"},
         {"-p", "SEG0000", "-e", ".DAT", "--first", "1", "--last", "3", "-o", "out.tav", "--ssn", "-7",
          "--sampling", "4", "--first-channel", "-2", "--channels", "-1"}},
        {Answers{"", "SEG00001.DAT", "", "", "", "y", "out.tav", "1", "1", "0", "0", "y"},
         {"--prefix", "SEG00001.DAT", "--output", "out.tav", "--delete"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("answers " + c.answers.text());
        TempDir dialogueDir, optionsDir;
        writeSurvey(dialogueDir);
        writeSurvey(optionsDir);
        // Both directories start with the same existing TAV output, so the comparison also covers
        // how each run treats a file that is already there.
        dialogueDir.write("out.tav", tavRecord(3));
        optionsDir.write("out.tav", tavRecord(3));
        const RunResult dialogue = runConverter(dialogueDir.path, c.answers.text());
        const RunResult options = runOptions(optionsDir, c.arguments);
        ASSERT_EQ(dialogue.status, 0) << dialogue.out;
        EXPECT_EQ(options.status, 0) << options.out << options.err;
        // Apart from the dialogue itself, the two runs must print the same text to the last
        // character.
        EXPECT_EQ(options.out, afterDialogue(dialogue.out));
        // Compares the inputs as well as the output, so a file deleted in only one of the two runs
        // is noticed.
        EXPECT_EQ(contents(optionsDir), contents(dialogueDir));
        EXPECT_GT(optionsDir.read("out.tav").size(), 240u);
    }
}

// A name pasted with Explorer's "Copy as path" keeps its double quotes. On
// Windows no name holds a '"', so one pair around an answer or an option
// value comes off; elsewhere the quotes are part of the name.
TEST(CommandLineOptions, PastedQuotesComeOffOnWindowsOnly) {
    Answers quotedAnswers;
    quotedAnswers.prefix = "\"SEG\"";
    quotedAnswers.end = "00003";
    quotedAnswers.output = "\"out.tav\"";
    const struct {
        const char* how;
        std::string answers;
        Arguments arguments;
    } cases[] = {
        {"the dialogue", quotedAnswers.text(), {}},
        {"options", "", {"--prefix", "\"SEG\"", "--extension", ".DAT", "--first", "00001", "--last", "00003",
                         "--output", "\"out.tav\"", "--keywords", "\"kw.RD\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        TempDir dir;
        writeSurvey(dir);
        // Elsewhere the quoted prefix names files of its own.
        if (!platform::WINDOWS)
            for (int n = 1; n <= 3; ++n)
                dir.write("\"SEG\"0000" + std::to_string(n) + ".DAT", surveyFile(2, n));
        dir.write(platform::WINDOWS ? "kw.RD" : "\"kw.RD\"", KEYWORDS);
        const RunResult run = runConverter(dir.path, c.answers, std::string("/nonexistent-dir"), c.arguments);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        if (platform::WINDOWS) {
            EXPECT_EQ(recordOffsets(dir.read("out.tav")).size(), 6u);
        } else {
            // The quoted names are the inputs' and the output's.
            EXPECT_FALSE(fs::exists(dir.path / "out.tav"));
            EXPECT_EQ(recordOffsets(dir.read("\"out.tav\"")).size(), 6u);
        }
    }
}

// Covers the option in a dialogue run and in an options run, first with a usable file and then
// with two names that cannot be read as one.
TEST(CommandLineOptions, KeywordsOptionUsesExactlyThatFile) {
    TempDir dir;
    writeSurvey(dir);
    // A keyword file in the current directory that would write word 59 otherwise.
    dir.write("tavKEYWO.RD", "SAMPLE_INTERVAL 1 59 1\n");
    fs::create_directory(dir / "kw");
    dir.write("kw/mine.rd", KEYWORDS);

    Answers answers;
    answers.end = "00002";
    for (const bool useDialogue : {false, true}) {
        SCOPED_TRACE(useDialogue ? "dialogue" : "options");
        // Without this the second pass could find the records of the first, and header word checks
        // on record 0 would say nothing about the second run.
        fs::remove(dir / "out.tav");
        const RunResult run = useDialogue
                                  ? runConverter(dir.path, answers.text(), std::string("/nonexistent-dir"), {"--keywords", "kw/mine.rd"})
                                  : runOptions(dir, with(GOOD, {"-k", "kw/mine.rd"}));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        // The two sides are equal when the word is missing from an options run or present in a
        // dialogue run, so one line checks both passes.
        EXPECT_EQ(run.out.find("MORVATEX") == std::string::npos, !useDialogue);
        const std::string bytes = dir.read("out.tav");
        // 0.00025 times the factor in kw/mine.rd gives 250; the factor 1 of the file in the
        // current directory could not.
        EXPECT_EQ(headerWord(bytes, 0, 59), 250);
        EXPECT_EQ(headerWord(bytes, 0, 8), 1);
    }

    // Missing, or a directory: one line naming it, status 1, no input read
    // and no output created.
    for (const std::string& name : {std::string("kw/absent.rd"), std::string("kw")}) {
        SCOPED_TRACE(name);
        fs::remove(dir / "out.tav");
        // Taken after the output is removed, so an equal listing afterwards proves that none was
        // created.
        const auto before = contents(dir);
        const RunResult options = runOptions(dir, with(GOOD, {"--keywords", name}));
        EXPECT_EQ(options.status, 1);
        EXPECT_TRUE(isOneLine(options.out)) << options.out;
        EXPECT_NE(options.out.find("tav keyword file  " + name + "  "), std::string::npos) << options.out;
        EXPECT_EQ(options.out.find("Working on"), std::string::npos);
        EXPECT_EQ(contents(dir), before);

        const RunResult dialogue = runConverter(dir.path, answers.text(), std::string("/nonexistent-dir"), {"--keywords", name});
        EXPECT_EQ(dialogue.status, 1);
        // The message follows directly on the text "(SSN) ", so the dialogue stops at that
        // question and the remaining answers are not used.
        EXPECT_NE(dialogue.out.find("(SSN) tav keyword file  " + name + "  "), std::string::npos) << dialogue.out;
        EXPECT_EQ(dialogue.out.find("Working on"), std::string::npos);
    }
}

// The loud run serves as the reference: its text with the progress cut out must equal the quiet
// run's text, and both must write the same bytes.
TEST(CommandLineOptions, QuietLeavesOutOnlyTheProgress) {
    TempDir dir;
    writeSurvey(dir);
    // Damages the middle of the range, so that the messages about a bad file are also shown to
    // survive --quiet.
    dir.write("SEG00002.DAT", "not SEG-2 at all, and long enough to be read");
    const Arguments arguments = {"--prefix", "SEG", "--extension", ".DAT", "--first", "00001", "--last", "00004",
                                 "--output", "out.tav"};
    const RunResult loud = runOptions(dir, arguments);
    const std::string loudRecords = dir.read("out.tav");
    // The second run must start without an output, as the first did, or the two files could not be
    // compared.
    fs::remove(dir / "out.tav");
    const RunResult quiet = runOptions(dir, with(arguments, {"--quiet"}));
    EXPECT_EQ(quiet.status, loud.status);
    EXPECT_EQ(loud.status, 1);  // the second file is not SEG-2
    // Makes sure there was progress to remove; otherwise the comparison below could pass without
    // testing anything.
    EXPECT_NE(loud.out.find("trace-2-  "), std::string::npos);
    EXPECT_EQ(quiet.out, withoutProgress(loud.out));
    EXPECT_EQ(dir.read("out.tav"), loudRecords);

    // With the dialogue, and over a whole run with its closing line.
    Answers answers;
    // Ends the range before the damaged second file, so this run completes and prints its closing
    // line.
    answers.end = "00001";
    const RunResult dialogue = runConverter(dir.path, answers.text(), std::string("/nonexistent-dir"), {"-q"});
    EXPECT_EQ(dialogue.status, 0);
    // The keyword message appears twice because each of the two traces carries the serial string.
    EXPECT_EQ(afterDialogue(dialogue.out),
              "\nWorking on SEG00001.DAT\nData revision number =  1\nNumber of traces =  2\n"
              "No match found for UNIT_UNIQUE_ID 7A0B3C11\nNo match found for UNIT_UNIQUE_ID 7A0B3C11\n"
              "Run complete: 1 files converted, 0 skipped, 1 kept; 2 records written (0 dead traces).\n");
}

TEST(CheckRun, TablesTheKeywordsAndWritesNothing) {
    TempDir dir;
    writeSurvey(dir);
    // The range asks for four files and three exist, which accounts for the one skipped. No output
    // is named: a check does not need one.
    const Arguments range = {"--prefix", "SEG", "--extension", ".DAT", "--first", "00001", "--last", "00004", "--quiet"};
    const auto before = contents(dir);
    // With --delete the closing line reports 0 files kept, although the check itself removes
    // nothing. The string counts follow from the survey: one date in each of 3 files, and 3
    // strings in each of 6 traces.
    const RunResult check = runOptions(dir, with(range, {"--check", "--delete"}));
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_EQ(contents(dir), before);
    // The heading names the keyword file read, in full.
    const std::string table =
        "Descriptor string keywords met (keyword file " + (fs::canonical(dir.path) / "tavKEYWO.RD").string() + "):\n"
        "   strings  keyword           first value  header word\n"
        "         3  ACQUISITION_DATE  01/02/2024   ignored (entry ACQUISITION)\n"
        "         6  CHANNEL_NUMBER    1            word 8\n"
        "         6  SAMPLE_INTERVAL   0.00025      word 59\n"
        "         6  UNIT_UNIQUE_ID    7A0B3C11     no keyword entry\n"
        "Check complete: a conversion would convert 3 files, skip 1 and keep 0, and write 6 records (0 dead "
        "traces). Nothing was written or deleted.\n";
    // Guards the subtraction below, which would wrap round if the output were shorter than the
    // table.
    ASSERT_GE(check.out.size(), table.size());
    EXPECT_EQ(check.out.substr(check.out.size() - table.size()), table) << check.out;

    // Everything before the table is what the conversion prints (which
    // would say "Deleting" besides).
    const RunResult conversion = runOptions(dir, with(range, {"--output", "out.tav"}));
    EXPECT_EQ(conversion.status, 0);
    // The check's text without its table has to equal the conversion's text without its closing
    // line. The conversion runs without --delete, as its "3 kept" shows.
    EXPECT_EQ(check.out.substr(0, check.out.size() - table.size()),
              conversion.out.substr(0, conversion.out.size() - closingLine(conversion.out).size()));
    EXPECT_EQ(closingLine(conversion.out),
              "Run complete: 3 files converted, 1 skipped, 3 kept; 6 records written (0 dead traces).\n");
}

// Even the output name and the deletion question are answered here, and the directory must still
// be the same afterwards.
TEST(CheckRun, WithTheDialogueEveryQuestionIsAskedAndNoOutputOpened) {
    TempDir dir;
    writeSurvey(dir);
    const auto before = contents(dir);
    Answers answers;
    answers.end = "00003";
    // Asking for deletion makes the closing line say "keep 0", while the listing proves that the
    // files are still there.
    answers.remove = "y";
    const RunResult check = runConverter(dir.path, answers.text(), std::string("/nonexistent-dir"), {"--check"});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find("([n]/y) -> "), std::string::npos);
    EXPECT_NE(check.out.find("Check complete: a conversion would convert 3 files, skip 0 and keep 0"), std::string::npos);
    EXPECT_EQ(contents(dir), before);
}

// An input named like the output (a TAV file) is skipped by a conversion, so
// by a check too; one that is not TAV is refused by both.
TEST(CheckRun, TheOutputFileAmongTheInputsIsSkippedAsInAConversion) {
    TempDir dir;
    writeSurvey(dir);
    // The output name is one of the SEG-2 inputs, so opening it for writing would put a recording
    // at risk.
    const Arguments seg2Output = {"--prefix", "SEG", "--extension", ".DAT", "--first", "00001", "--last", "00003",
                                  "--output", "SEG00002.DAT"};
    const std::string refusal = "SEG00002.DAT is not a whole TAV file: record 1 is not a TAV record";
    const RunResult refusedCheck = runOptions(dir, with(seg2Output, {"--check"}));
    const RunResult refusedConversion = runOptions(dir, with(seg2Output, {"--delete"}));
    for (const RunResult* refused : {&refusedCheck, &refusedConversion}) {
        EXPECT_EQ(refused->status, 1);
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // output begins with the refusal.
        EXPECT_EQ(refused->out.rfind(refusal, 0), 0u) << refused->out;
    }
    // The conversion was asked to delete its inputs. That the first one is still there shows the
    // refusal came before any file was converted and removed.
    EXPECT_TRUE(dir.exists("SEG00001.DAT"));

    // The first input now is a TAV file, so the same name is acceptable as output and is passed
    // over as input, leaving one file to convert.
    dir.write("SEG00001.DAT", tavRecord(4));
    const Arguments range = {"--prefix", "SEG", "--extension", ".DAT", "--first", "00001", "--last", "00002",
                             "--output", "SEG00001.DAT"};
    // The check has to run first, because the conversion adds to the very file both of them
    // examine.
    const RunResult check = runOptions(dir, with(range, {"--check"}));
    EXPECT_EQ(check.status, 0);
    EXPECT_NE(check.out.find("Skipping SEG00001.DAT: it is the output file.\n"), std::string::npos) << check.out;
    EXPECT_NE(closingLine(check.out).find("convert 1 files, skip 1 and keep 1"), std::string::npos) << check.out;
    const RunResult conversion = runOptions(dir, range);
    EXPECT_EQ(beforeTable(check.out), conversion.out.substr(0, conversion.out.size() - closingLine(conversion.out).size()));
}

// A sound file of three short traces; each case below spoils a single field in a copy, so the
// result can be put down to that field.
seg2w::FileSpec damagedBase() {
    seg2w::FileSpec file;
    for (int t = 0; t < 3; ++t) file.traces.push_back(seg2w::makeTrace(2, {1.0, 2.0, 3.0, 4.0}));
    return file;
}

// A damaged file stops a check where it stops a conversion, with its status.
TEST(CheckRun, DamagedFileStopsAsAConversionDoes) {
    seg2w::FileSpec notSeg2 = damagedBase();
    notSeg2.blockId = 0x1234;
    seg2w::FileSpec badPointer = damagedBase();
    // The first pointer is the genuine one, so the damage is met at the second trace, after a good
    // one.
    badPointer.pointers = std::vector<std::uint32_t>{seg2w::traceOffsets(badPointer)[0], 0x7FFFFFF0u, 0};
    seg2w::FileSpec badString = damagedBase();
    badString.strings.push_back(seg2w::DescriptorEntry{"x", 1});
    seg2w::FileSpec badFormat = damagedBase();
    // Only the second trace is spoiled, so the first is still converted. Together with two records
    // from each neighbouring file that makes the 5 records expected below.
    badFormat.traces[1].formatCode = 9;
    // The status separates a file that is not SEG-2 at all (1), damage that stops the run (255)
    // and a file that is given up while the run goes on (0).
    const struct {
        const char* name;
        seg2w::FileSpec file;
        int status;
    } cases[] = {
        {"not SEG-2", notSeg2, 1},
        {"trace pointer outside the file", badPointer, 255},
        {"bad string length", badString, 255},
        {"format code 9 abandons the file", badFormat, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeSurvey(dir);
        dir.write("SEG00002.DAT", seg2w::buildSeg2(c.file));
        const Arguments range = {"--prefix", "SEG", "--extension", ".DAT", "--first", "00001", "--last", "00003"};
        const auto before = contents(dir);
        const RunResult check = runOptions(dir, with(range, {"--check"}));
        // Compared before the conversion runs, since that one does create out.tav in the same
        // directory.
        EXPECT_EQ(contents(dir), before);
        const RunResult conversion = runOptions(dir, with(range, {"--output", "out.tav"}));
        EXPECT_EQ(conversion.status, c.status) << conversion.out;
        EXPECT_EQ(check.status, c.status) << check.out;
        // A run that finishes ends with a table or a closing line that differ between check and
        // conversion, so these are cut off. A run that stops early prints neither, and the outputs
        // must match in full.
        if (c.status == 0) {
            EXPECT_EQ(beforeTable(check.out), conversion.out.substr(0, conversion.out.size() - closingLine(conversion.out).size()));
            EXPECT_NE(closingLine(check.out).find("convert 3 files, skip 0 and keep 3, and write 5 records"), std::string::npos)
                << check.out;
        } else {
            EXPECT_EQ(check.out, conversion.out);
        }
    }
}

// The field recordings: a check reads them as a conversion does, tables
// their strings and leaves them and the output untouched.
TEST(CheckRun, FieldRecordings) {
    const fs::path recordings = fs::path(SEG2TAV_SHARED_DIR) / "real-seg2";
    // The recordings are optional: without their directory the test is reported as skipped instead
    // of failed.
    if (!fs::is_directory(recordings)) GTEST_SKIP() << "no real recordings in " << recordings;
    const std::string keywordFile = std::string(SEG2TAV_SOURCE_DIR) + "/share/tavKEYWO.RD";
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(recordings)) {
        // Leaves out subdirectories and Markdown notes, which are not recordings.
        if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
        ++seen;
        SCOPED_TRACE(entry.path().filename().string());
        // The time is compared besides the bytes, because rewriting a file with the same content
        // would leave the bytes equal.
        const auto modifiedBefore = fs::last_write_time(entry.path());
        const std::string bytesBefore = readFile(entry.path());
        TempDir dir;
        // The full path serves as the prefix, without extension or range, so exactly one file is
        // processed where it lies.
        const Arguments file = {"--prefix", entry.path().string(), "--keywords", keywordFile};
        const RunResult check = runOptions(dir, with(file, {"--check", "--output", "out.tav"}));
        EXPECT_FALSE(dir.exists("out.tav"));
        EXPECT_EQ(readFile(entry.path()), bytesBefore);
        EXPECT_EQ(fs::last_write_time(entry.path()), modifiedBefore);

        const RunResult conversion = runOptions(dir, with(file, {"--output", "out.tav"}));
        EXPECT_EQ(check.status, conversion.status);
        EXPECT_EQ(check.status, 0) << check.out;
        // The count is taken from the file the conversion wrote, and the check's prediction is
        // then held against it.
        const std::size_t records = recordOffsets(dir.read("out.tav")).size();
        EXPECT_GT(records, 0u);
        EXPECT_EQ(beforeTable(check.out), conversion.out.substr(0, conversion.out.size() - closingLine(conversion.out).size()));
        EXPECT_NE(check.out.find("Descriptor string keywords met (keyword file "), std::string::npos) << check.out;
        EXPECT_NE(check.out.find("  SAMPLE_INTERVAL "), std::string::npos) << check.out;
        // The supplied keyword file has to have an entry for each string found in these
        // recordings.
        EXPECT_EQ(check.out.find("no keyword entry"), std::string::npos) << check.out;
        EXPECT_NE(closingLine(check.out).find("convert 1 files, skip 0 and keep 1, and write " + std::to_string(records) +
                                              " records"),
                  std::string::npos)
            << check.out;

        // Deletion asked for: a copy stays, and the closing line counts it gone.
        fs::copy_file(entry.path(), dir / "copy");
        // Uses a copy in the temporary directory, so the shared recording is never named in a run
        // with --delete.
        const RunResult deleting = runOptions(dir, {"--prefix", "copy", "--keywords", keywordFile, "--delete", "--check"});
        EXPECT_EQ(deleting.status, 0);
        EXPECT_EQ(dir.read("copy"), bytesBefore);
        EXPECT_NE(closingLine(deleting.out).find("convert 1 files, skip 0 and keep 0"), std::string::npos) << deleting.out;
    }
    // An empty directory would pass the loop without a single check.
    EXPECT_GT(seen, 0);
}

}  // namespace

namespace {

// Every option is documented in --help and in the man page.
TEST(CommandLineOptions, HelpAndManPageNameEveryOption) {
    harness::TempDir dir;
    const harness::RunResult help = harness::runConverter(dir.path, "", std::string("/nonexistent-dir"), {"--help"});
    ASSERT_EQ(help.status, 0);
    const std::string page = harness::readFile(std::string(SEG2TAV_SOURCE_DIR) + "/man/seg2tav.1");
    // The list is written out by hand, so a new option has to be added here to be covered.
    for (const char* option : {"prefix", "extension", "first", "last", "output", "ssn", "sampling", "first-channel",
                               "channels", "delete", "keywords", "quiet", "check", "help", "version"}) {
        EXPECT_NE(help.out.find(std::string("--") + option), std::string::npos) << option;
        // The man page source writes each hyphen as a backslash and a hyphen, so the name is
        // converted to that form before the search.
        std::string escaped = std::string("\\-\\-") + option;
        // The search begins at 4, past the two hyphens already escaped. An insertion moves the
        // hyphen to at + 1, so continuing at at + 2 avoids finding it again; first-channel becomes
        // first\-channel.
        for (std::size_t at = escaped.find('-', 4); at != std::string::npos; at = escaped.find('-', at + 2))
            escaped.insert(at, "\\");
        EXPECT_NE(page.find(escaped), std::string::npos) << option;
    }
}

}  // namespace
