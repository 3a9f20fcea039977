// The conversion run through the real program: what the answers do to the
// records, naming and skipping of input files, deletion, and the end of
// each file and of the run.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "seg2writer/seg2_writer.h"

namespace {

using namespace harness;

// Traces and samples count from 0: trace 0, sample 3 is 1003, and trace 1, sample 0 is 2000. With
// fewer than 1000 samples no two traces share a value, so a sample taken from the wrong trace or
// place shows up in a comparison.
double sampleValue(int trace, int sample) { return 1000.0 * (trace + 1) + sample; }

// Fills the trace through sampleValue, so a test can work out each expected sample from its trace
// and sample index alone.
seg2w::TraceSpec smallTrace(int trace, int samples, int format) {
    std::vector<double> values;
    for (int s = 0; s < samples; ++s) values.push_back(sampleValue(trace, s));
    return seg2w::makeTrace(format, values);
}

// A SEG-2 file of `traces` traces without strings; sample s of trace t holds
// sampleValue(t, s).
std::string smallSeg2(int traces, int samples, int format = 2) {
    seg2w::FileSpec file;
    for (int t = 0; t < traces; ++t) file.traces.push_back(smallTrace(t, samples, format));
    return seg2w::buildSeg2(file);
}

RunResult runConversion(const TempDir& dir, const std::string& input) {
    if (!dir.exists("tavKEYWO.RD")) dir.write("tavKEYWO.RD", "* no entries\n");
    return runConverter(dir.path, input);
}

RunResult runConversion(const TempDir& dir, const Answers& answers) { return runConversion(dir, answers.text()); }

// The numbers stay text because their width matters to the file names: "00014" and "14" are
// different answers. Questions not set here keep the defaults of Answers, and inputs are kept
// unless `remove` says otherwise.
Answers range(const std::string& start, const std::string& end, const std::string& remove = "n") {
    Answers answers;
    answers.start = start;
    answers.end = end;
    answers.remove = remove;
    return answers;
}

// Standard output after the last question.
std::string runPart(const std::string& out) {
    // The search takes the first match, so this holds only while the prompt text is printed once
    // in a run. Without the prompt the result is empty and fails against any expected text that is
    // not.
    const std::string lastPrompt = "([n]/y) -> ";
    const std::size_t at = out.find(lastPrompt);
    return at == std::string::npos ? "" : out.substr(at + lastPrompt.size());
}

// Ends right behind the last "trace-N-  " with no line end, since the program prints none there.
// What follows either continues that line, as "Deleting ..." does, or brings its own newline, as
// the next working() or skipped() does. With 0 traces the text ends after the count line.
std::string working(const std::string& name, int traces) {
    std::string text = "\nWorking on " + name + "\nData revision number =  1\nNumber of traces =  " +
                       std::to_string(traces) + "\n";
    for (int t = 1; t <= traces; ++t) text += "trace-" + std::to_string(t) + "-  ";
    return text;
}

// Unlike working(), this ends in a newline, so a following working() text leaves an empty line
// between the two.
std::string skipped(const std::string& name) {
    return "\nWorking on " + name + "\n\n*** SYSTEM REPORTS ERROR OPENING FILE " + name +
           "***\nSkipping to next file number.\n";
}

// The text from `from` (excluded) to `to` (excluded), or a marker when
// either is missing.
std::string between(const std::string& out, const std::string& from, const std::string& to) {
    const std::size_t start = out.find(from);
    if (start == std::string::npos) return "<missing: " + from + ">";
    // The search starts behind `from`, so the two marks cannot share a newline: a line between two
    // "\nWorking on ...\n" marks keeps its own line end in the result.
    const std::size_t end = out.find(to, start + from.size());
    if (end == std::string::npos) return "<missing: " + to + ">";
    return out.substr(start + from.size(), end - start - from.size());
}

bool isOneLineNaming(const std::string& text, const std::string& name) {
    // The empty check has to come first: for an empty text size() - 1 wraps around to npos, which
    // is also what find returns, and the line test would pass. The "<missing: ...>" marker from
    // between() fails here, as it does not end in its first newline.
    return !text.empty() && text.find('\n') == text.size() - 1 && text.find(name) != std::string::npos;
}

TEST(ConversionRun, SamplingAnswerSetsTheDecimation) {
    const struct {
        std::string answer;
        int factor;
    } cases[] = {{"1", 1}, {"3", 1}, {"8", 1}, {"", 1}, {"every", 1}, {"2", 2}, {" 4", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE("sampling answer '" + c.answer + "'");
        TempDir dir;
        dir.write("SEG00001.DAT", smallSeg2(2, 8));
        Answers answers;
        answers.sampling = c.answer;
        const RunResult run = runConversion(dir, answers);
        ASSERT_EQ(run.status, 0) << run.out;
        const std::string bytes = dir.read("out.tav");
        const int kept = 8 / c.factor;
        ASSERT_EQ(bytes.size(), 2 * (240 + 4 * static_cast<std::size_t>(kept)));
        for (std::size_t offset : recordOffsets(bytes)) {
            const int trace = headerWord(bytes, offset, 14) - 1;
            EXPECT_EQ(headerWord(bytes, offset, 58), kept);
            for (int k = 0; k < kept; ++k)
                EXPECT_EQ(sampleAt(bytes, offset, static_cast<std::size_t>(k)), sampleValue(trace, k * c.factor));
        }
    }
}

TEST(ConversionRun, ChannelAnswersOverrideWords8And2) {
    const struct {
        std::string firstChannel, channelCount;
        std::vector<int> word8;
        int word2;
    } cases[] = {
        {"", "", {0, 0, 0}, 3},      {"0", "0", {0, 0, 0}, 3},   {"none", "x", {0, 0, 0}, 3},
        {"5", "", {5, 6, 7}, 3},     {"-2", "", {-2, -1, 0}, 3}, {"", "48", {0, 0, 0}, 48},
        {"", "-1", {0, 0, 0}, -1},   {"10", "96", {10, 11, 12}, 96},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("answers '" + c.firstChannel + "' '" + c.channelCount + "'");
        TempDir dir;
        dir.write("SEG00001.DAT", smallSeg2(3, 4));
        Answers answers;
        answers.firstChannel = c.firstChannel;
        answers.channelCount = c.channelCount;
        const RunResult run = runConversion(dir, answers);
        ASSERT_EQ(run.status, 0) << run.out;
        const std::string bytes = dir.read("out.tav");
        const std::vector<std::size_t> records = recordOffsets(bytes);
        ASSERT_EQ(records.size(), 3u);
        for (std::size_t t = 0; t < records.size(); ++t) {
            EXPECT_EQ(headerWord(bytes, records[t], 8), c.word8[t]) << "trace " << t + 1;
            EXPECT_EQ(headerWord(bytes, records[t], 2), c.word2) << "trace " << t + 1;
        }
    }
}

TEST(ConversionRun, DeleteAnswerDecidesWhetherInputsGo) {
    // No value: no line at all comes at the delete question.
    const struct {
        std::optional<std::string> answer;
        bool deleted;
    } cases[] = {{"y", true},  {"Y", true},  {"yes", true}, {"Yes", true}, {"y\r", true},
                 {"n", false}, {"", false},  {" y", false}, {"N", false},  {std::nullopt, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("delete answer '" + c.answer.value_or("<none>") + "'");
        TempDir dir;
        dir.write("SEG00001.DAT", smallSeg2(1, 4));
        dir.write("SEG00002.DAT", smallSeg2(2, 4));
        std::string input = range("00001", "00002", c.answer.value_or("")).text();
        if (!c.answer) input.pop_back();
        const RunResult run = runConversion(dir, input);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(recordOffsets(dir.read("out.tav")).size(), 3u);
        for (const std::string name : {"SEG00001.DAT", "SEG00002.DAT"}) {
            EXPECT_EQ(dir.exists(name), !c.deleted) << name;
            EXPECT_EQ(run.out.find("Deleting " + name + "\n") != std::string::npos, c.deleted) << run.out;
        }
    }
}

TEST(ConversionRun, RecordsAreAppendedBehindAnExistingOutputFile) {
    TempDir dir;
    const std::string earlier = tavRecord(5);
    dir.write("out.tav", earlier);
    dir.write("SEG00001.DAT", smallSeg2(2, 4));
    const RunResult run = runConversion(dir, Answers{});
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string bytes = dir.read("out.tav");
    ASSERT_EQ(bytes.size(), earlier.size() + 2 * (240 + 16));
    EXPECT_EQ(bytes.substr(0, earlier.size()), earlier);
    const std::string records = bytes.substr(earlier.size());
    EXPECT_EQ(headerWord(records, 0, 14), 1);
    EXPECT_EQ(headerWord(records, 256, 14), 2);
}

TEST(ConversionRun, InputFilesAreNamedByPrefixPaddedNumberAndExtension) {
    const struct {
        std::string start, end, extension;
        std::vector<std::string> files;
        std::vector<int> numbers;  // header word 6 of each file's record
    } cases[] = {
        {"", "", ".DAT", {"SEG.DAT"}, {0}},
        {"7", "9", "", {"SEG7", "SEG8", "SEG9"}, {7, 8, 9}},
        {"00014", "00016", ".DAT", {"SEG00014.DAT", "SEG00015.DAT", "SEG00016.DAT"}, {14, 15, 16}},
        {"-1", "01", ".X", {"SEG-1.X", "SEG00.X", "SEG01.X"}, {-1, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("numbers '" + c.start + "' to '" + c.end + "'");
        TempDir dir;
        for (const std::string& name : c.files) dir.write(name, smallSeg2(1, 4));
        Answers answers = range(c.start, c.end);
        answers.extension = c.extension;
        const RunResult run = runConversion(dir, answers);
        ASSERT_EQ(run.status, 0) << run.out;
        std::string expected;
        for (const std::string& name : c.files) expected += working(name, 1);
        EXPECT_EQ(runPart(run.out).substr(0, expected.size()), expected);
        const std::string bytes = dir.read("out.tav");
        const std::vector<std::size_t> records = recordOffsets(bytes);
        ASSERT_EQ(records.size(), c.numbers.size());
        for (std::size_t k = 0; k < records.size(); ++k) EXPECT_EQ(headerWord(bytes, records[k], 6), c.numbers[k]);
    }
}

TEST(ConversionRun, MissingFileIsSkippedAndLeavesTheSsn) {
    TempDir dir;
    dir.write("SEG00001.DAT", smallSeg2(2, 4));
    dir.write("SEG00003.DAT", smallSeg2(2, 4));
    Answers answers = range("00001", "00003", "y");
    answers.ssn = "10";
    const RunResult run = runConversion(dir, answers);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("trace-2-  Deleting SEG00001.DAT\n" + skipped("SEG00002.DAT") + working("SEG00003.DAT", 2)),
              std::string::npos)
        << run.out;
    const std::string bytes = dir.read("out.tav");
    const std::vector<std::size_t> records = recordOffsets(bytes);
    ASSERT_EQ(records.size(), 4u);
    const int expectedSsn[] = {10, 10, 11, 11};
    const int expectedFile[] = {1, 1, 3, 3};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(headerWord(bytes, records[k], 92), expectedSsn[k]) << "record " << k;
        EXPECT_EQ(headerWord(bytes, records[k], 6), expectedFile[k]) << "record " << k;
    }
}

// Windows deletes no file that another program holds open: the input is
// kept with the DELETE FAILED line, and the run goes on.
TEST(ConversionRun, InputHeldOpenByAnotherProgramIsKeptOnWindows) {
    if (!platform::WINDOWS) GTEST_SKIP() << "POSIX deletes a file held open";
    TempDir dir;
    dir.write("SEG00001.DAT", smallSeg2(2, 4));
    dir.write("SEG00002.DAT", smallSeg2(1, 4));
    std::ifstream held(dir / "SEG00001.DAT", std::ios::binary);  // shares reading and writing only
    ASSERT_TRUE(held);
    const RunResult run = runConversion(dir, range("00001", "00002", "y"));
    held.close();
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("trace-2-  Deleting SEG00001.DAT\n   DELETE FAILED ON SEG00001.DAT!\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("trace-1-  Deleting SEG00002.DAT\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Run complete: 2 files converted, 0 skipped, 1 kept;"), std::string::npos) << run.out;
    EXPECT_TRUE(dir.exists("SEG00001.DAT"));
    EXPECT_FALSE(dir.exists("SEG00002.DAT"));
}

TEST(ConversionRun, InputThatIsTheOutputFileIsNeitherReadNorDeleted) {
    for (const bool throughLink : {false, true}) {
        if (throughLink && platform::WINDOWS) break;  // Wine makes no symbolic links
        SCOPED_TRACE(throughLink ? "symbolic link to the output" : "the output's own name");
        TempDir dir;
        dir.write("SEG00001.DAT", smallSeg2(1, 4));
        dir.write("SEG00003.DAT", smallSeg2(1, 4));
        Answers answers = range("00001", "00003", "y");
        if (throughLink) fs::create_symlink("out.tav", dir / "SEG00002.DAT");
        else answers.output = "SEG00002.DAT";
        const RunResult run = runConversion(dir, answers);
        ASSERT_EQ(run.status, 0) << run.out;
        EXPECT_TRUE(isOneLineNaming(between(run.out, "\nWorking on SEG00002.DAT\n", "\nWorking on SEG00003.DAT\n"),
                                    "SEG00002.DAT"))
            << run.out;
        EXPECT_EQ(run.out.find("Deleting SEG00002.DAT"), std::string::npos);
        EXPECT_TRUE(dir.exists("SEG00002.DAT"));
        EXPECT_FALSE(dir.exists("SEG00001.DAT"));
        EXPECT_FALSE(dir.exists("SEG00003.DAT"));
        const std::string bytes = dir.read(answers.output);
        const std::vector<std::size_t> records = recordOffsets(bytes);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(headerWord(bytes, records[0], 6), 1);
        EXPECT_EQ(headerWord(bytes, records[1], 6), 3);
        EXPECT_EQ(headerWord(bytes, records[1], 92), 2);
    }
}

TEST(ConversionRun, FileWithoutTracesWritesNothingAndIsDeleted) {
    TempDir dir;
    dir.write("SEG00001.DAT", smallSeg2(0, 4));
    dir.write("SEG00002.DAT", smallSeg2(1, 4));
    Answers answers = range("00001", "00002", "y");
    answers.ssn = "7";
    const RunResult run = runConversion(dir, answers);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(working("SEG00001.DAT", 0) + "Deleting SEG00001.DAT\n" + working("SEG00002.DAT", 1)),
              std::string::npos)
        << run.out;
    EXPECT_FALSE(dir.exists("SEG00001.DAT"));
    const std::string bytes = dir.read("out.tav");
    ASSERT_EQ(recordOffsets(bytes).size(), 1u);
    EXPECT_EQ(headerWord(bytes, 0, 6), 2);
    EXPECT_EQ(headerWord(bytes, 0, 92), 7);
}

TEST(ConversionRun, FileAbandonedAtItsThirdTraceKeepsTwoRecordsAndIsKept) {
    for (const int badFormat : {0, 6}) {
        SCOPED_TRACE("format code " + std::to_string(badFormat));
        TempDir dir;
        seg2w::FileSpec file;
        for (int t = 0; t < 4; ++t) file.traces.push_back(smallTrace(t, 4, 2));
        file.traces[2].formatCode = static_cast<std::uint8_t>(badFormat);
        dir.write("SEG00001.DAT", seg2w::buildSeg2(file));
        dir.write("SEG00002.DAT", smallSeg2(2, 4));
        Answers answers = range("00001", "00002", "y");
        answers.ssn = "5";
        const RunResult run = runConversion(dir, answers);
        ASSERT_EQ(run.status, 0) << run.out;

        // The format message, then the converter's line saying the file stays.
        const std::string afterThird = between(run.out, "trace-3-  ", "\nWorking on SEG00002.DAT\n");
        const std::size_t lastLine = afterThird.rfind('\n', afterThird.size() - 2);
        ASSERT_NE(lastLine, std::string::npos) << afterThird;
        EXPECT_TRUE(isOneLineNaming(afterThird.substr(lastLine + 1), "SEG00001.DAT")) << afterThird;
        EXPECT_EQ(run.out.find("trace-4-  "), std::string::npos);
        EXPECT_EQ(run.out.find("Deleting SEG00001.DAT"), std::string::npos);
        EXPECT_TRUE(dir.exists("SEG00001.DAT"));
        EXPECT_FALSE(dir.exists("SEG00002.DAT"));

        const std::string bytes = dir.read("out.tav");
        const std::vector<std::size_t> records = recordOffsets(bytes);
        ASSERT_EQ(records.size(), 4u);
        const int file6[] = {1, 1, 2, 2}, trace14[] = {1, 2, 1, 2}, last88[] = {0, 0, 0, 1};
        for (std::size_t k = 0; k < records.size(); ++k) {
            EXPECT_EQ(headerWord(bytes, records[k], 6), file6[k]) << "record " << k;
            EXPECT_EQ(headerWord(bytes, records[k], 14), trace14[k]) << "record " << k;
            EXPECT_EQ(headerWord(bytes, records[k], 88), last88[k]) << "record " << k;
            EXPECT_EQ(headerWord(bytes, records[k], 92), 5) << "record " << k;
        }
    }
}

// Each case loses something of file 1; with deletion asked it stays, beside
// the records that were written, and the whole file 2 goes.
TEST(ConversionRun, FilesThatLostSomethingAreKeptWhenDeletionIsAsked) {
    const auto withThreeTraces = [](const std::function<void(seg2w::FileSpec&)>& change) {
        seg2w::FileSpec file;
        for (int t = 0; t < 3; ++t) file.traces.push_back(smallTrace(t, 4, 2));
        change(file);
        return seg2w::buildSeg2(file);
    };
    const struct {
        const char* what;
        std::string file;
        std::size_t records;
    } cases[] = {
        {"dead second trace", withThreeTraces([](seg2w::FileSpec& f) { f.traces[1].blockId = 0x1234; }), 3},
        {"bad trace string length",
         withThreeTraces([](seg2w::FileSpec& f) { f.traces[1].strings = {{"LOST", 1}, seg2w::text("NEVER READ")}; }),
         3},
        {"file string cut by the end of the file",
         [] {
             seg2w::FileSpec file;
             file.strings = {{"UNITS METERS", 200}};
             file.terminateStrings = false;
             return seg2w::buildSeg2(file);
         }(),
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("tavKEYWO.RD", "* no entries\n");
        dir.write("SEG00001.DAT", c.file);
        dir.write("SEG00002.DAT", smallSeg2(1, 4));
        const RunResult run = runConversion(dir, range("00001", "00002", "y"));
        ASSERT_EQ(run.status, 0) << run.out;
        EXPECT_NE(run.out.find("Keeping SEG00001.DAT: it was not converted in full.\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("Deleting SEG00001.DAT"), std::string::npos) << run.out;
        EXPECT_EQ(dir.read("SEG00001.DAT"), c.file);
        EXPECT_NE(run.out.find("Deleting SEG00002.DAT\n"), std::string::npos) << run.out;
        EXPECT_FALSE(dir.exists("SEG00002.DAT"));
        EXPECT_EQ(recordOffsets(dir.read("out.tav")).size(), c.records + 1);
    }
}

TEST(ConversionRun, LastTraceFlagIsClearedBetweenFiles) {
    TempDir dir;
    dir.write("SEG00001.DAT", smallSeg2(1, 4));
    dir.write("SEG00002.DAT", smallSeg2(2, 4));
    const RunResult run = runConversion(dir, range("00001", "00002"));
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string bytes = dir.read("out.tav");
    const std::vector<std::size_t> records = recordOffsets(bytes);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(headerWord(bytes, records[0], 88), 1);
    EXPECT_EQ(headerWord(bytes, records[1], 88), 0);
    EXPECT_EQ(headerWord(bytes, records[2], 88), 1);
    EXPECT_EQ(headerWord(bytes, records[2], 92), 2);
}

TEST(ConversionRun, CompleteRunEndsWithItsSummaryAndStatus0) {
    const struct {
        std::string remove;
        std::string expected;
    } cases[] = {
        {"n", working("SEG00001.DAT", 2) + skipped("SEG00002.DAT") + working("SEG00003.DAT", 1) +
                  "\nRun complete: 2 files converted, 1 skipped, 2 kept; 3 records written (0 dead traces).\n"},
        {"y", working("SEG00001.DAT", 2) + "Deleting SEG00001.DAT\n" + skipped("SEG00002.DAT") +
                  working("SEG00003.DAT", 1) + "Deleting SEG00003.DAT\n" +
                  "Run complete: 2 files converted, 1 skipped, 0 kept; 3 records written (0 dead traces).\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("delete answer " + c.remove);
        TempDir dir;
        dir.write("SEG00001.DAT", smallSeg2(2, 4));
        dir.write("SEG00003.DAT", smallSeg2(1, 4));
        const RunResult run = runConversion(dir, range("00001", "00003", c.remove));
        EXPECT_EQ(runPart(run.out), c.expected);
        EXPECT_EQ(run.status, 0);
    }
}

TEST(ConversionRun, OverflowWarningComesOnceAtTheEndOfItsFile) {
    TempDir dir;
    seg2w::FileSpec overflowing;
    overflowing.traces.push_back(seg2w::makeTrace(5, {1.0, 1e300, 2.0, 3.0}));
    overflowing.traces.push_back(seg2w::makeTrace(5, {1.0, 2.0, 3.0, 4.0}));
    dir.write("SEG00001.DAT", seg2w::buildSeg2(overflowing));
    dir.write("SEG00002.DAT", smallSeg2(2, 4, 5));
    const RunResult run = runConversion(dir, range("00001", "00002"));
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string warning = "\aWARNING  Data value under/overflow in file SEG00001.DAT\n";
    EXPECT_NE(run.out.find(working("SEG00001.DAT", 2) + warning + working("SEG00002.DAT", 2)), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("WARNING"), run.out.rfind("WARNING"));
    EXPECT_EQ(recordOffsets(dir.read("out.tav")).size(), 4u);
}

}  // namespace

namespace {

// What a test does to the files while the run reads its first input, once.
std::function<void()> duringFirstRead;

// Stands in for the program's read function. The change happens when the input is already open but
// nothing has been read, and the read itself then goes through unaltered.
platform::IoResult readAndChange(platform::FileHandle file, void* bytes, std::size_t count, std::int64_t offset) {
    // The exchange empties the hook before calling what it held, so later reads, of this file or
    // the next, change nothing more.
    if (duringFirstRead) std::exchange(duringFirstRead, nullptr)();
    return platform::readAt(file, bytes, count, offset);
}

}  // namespace

// Names changed under the run while it converts (the same checks on every
// system): an output whose name no longer reaches its records keeps every
// input and ends with 1; an input replaced under its name is kept. Windows
// may refuse a rename over a file the run holds open: then nothing changed.
TEST(ConversionRun, DeletesOnlyWhatItReadWithTheRecordsUnderTheOutputName) {
    const std::string newer = smallSeg2(3, 4);
    const struct {
        const char* name;
        std::function<bool(const TempDir&)> change;  // false: the system refused it
        int status;
        std::string line;  // after the directory's name and its separator
    } cases[] = {
        {"another file renamed over the output",
         [](const TempDir& dir) {
             dir.write("other.tav", "");
             std::error_code refused;
             fs::rename(dir / "other.tav", dir / "out.tav", refused);
             return !refused;
         },
         1, "out.tav was renamed or removed during the run: its records are no longer under that name; "},
        {"the output removed",
         [](const TempDir& dir) {
             std::error_code refused;
             fs::remove(dir / "out.tav", refused);
             return !refused;
         },
         1, "out.tav was renamed or removed during the run: its records are no longer under that name; "},
        {"the first input replaced",
         [&newer](const TempDir& dir) {
             dir.write("new.DAT", newer);
             std::error_code refused;
             fs::rename(dir / "new.DAT", dir / "SEG00001.DAT", refused);
             return !refused;
         },
         0, "SEG00001.DAT was replaced while it was converted; kept\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("tavKEYWO.RD", "* no entries\n");
        const std::string first = smallSeg2(2, 4);
        dir.write("SEG00001.DAT", first);
        dir.write("SEG00002.DAT", smallSeg2(1, 4));
        bool changed = false;
        duringFirstRead = [&] { changed = c.change(dir); };
        const RunResult run = runInProcess(dir.path, range("00001", "00002", "y"), std::nullopt,
                                           [](run::Program& program) { program.input.readAt = readAndChange; });
        duringFirstRead = nullptr;
        if (!changed) {
            EXPECT_TRUE(platform::WINDOWS) << "only Windows refuses the change";
            EXPECT_EQ(run.status, 0) << run.out;
            EXPECT_FALSE(dir.exists("SEG00001.DAT"));
            continue;
        }
        EXPECT_EQ(run.status, c.status) << run.out;
        const std::string inDirectory = (dir.path / "x").string();
        EXPECT_NE(run.out.find(inDirectory.substr(0, inDirectory.size() - 1) + c.line), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("Deleting " + (dir / "SEG00001.DAT").string()), std::string::npos) << run.out;
        EXPECT_EQ(dir.read("SEG00001.DAT"), c.status == 0 ? newer : first);
        EXPECT_EQ(dir.exists("SEG00002.DAT"), c.status != 0);
    }
}
