// The operator dialogue, through the real program: every text, every loop
// back, the end of the answers at each question, and the stops before the
// conversion starts. No SEG-2 file is needed: the files named are missing,
// so a run that gets through the dialogue ends with status 1 and leaves no
// output behind.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include <algorithm>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using namespace harness;

// The constants down to NUMBERS hold expected program output byte for byte, blanks and newlines
// included. Tests glue them together in the order the questions come and compare the result with
// the captured output, so one changed blank here fails many tests at once. The banner is in two
// pieces because noticeLine takes the line between them from the output itself.
const std::string BANNER_HEAD =
    "                   MORVATEX  V3.4 - MSDOS\n"
    "                  Seismic Data Conversion Utility\n";
const std::string BANNER_TAIL =
    "         WELCOME OPERATOR TO THE  SEG-2 -> TAV FLOATING POINT PRE-PROCESSOR\n"
    "\nThis program converts the SEG-2 data files to TAV SEG-Y file format\n"
    "\nThis version also allows the user to resample the data."
    "\n\nProgram assumes there are 1 or more files to convert"
    "\nwith similar names containing ASCENDING numbers, i.e."
    "\n SEG00001.DAT , SEG00002.DAT , ... SEG00099.DAT "
    "\n\nPress RETURN when ready to proceed, CTRL C to abort";
const std::string PREFIX = "\n\nEnter the  PREFIX  name of the files, (i.e. SEG) -> ";
const std::string EXTENSION =
    "\nPlease enter the EXTENSION of the files if present. i.e. .DAT "
    "\nInclude the  .  (PERIOD) in name!  -> ";
const std::string TOO_LONG = "\nEXTENSION CAN'T BE MORE THAN 3 LETTERS";
const std::string NO_PERIOD = "\nFirst character of an EXTENSION must be a  period (.)\n";
const std::string START =
    "\nNext enter the file numbers for the records to be"
    "\nchanged. For instance, if there are to be 3 files"
    "\nconverted named  SEG00014, SEG00015 , AND SEG00016, the first"
    "\nnumber you should enter is   00014 , then when asked for ending"
    "\nenter 00016.\n  REMEMBER TO ENTER LEADING 0's  i.e. 00014 not 14"
    "\n\nPlease enter STARTING number,  ENTER LEADING 0's! ";
const std::string END = "\nPlease enter ENDING number,  ENTER LEADING 0's! ";
const std::string INVALID = "\n\n             Invalid numbers try again\n";
const std::string NOT_ASCENDING = "\n\n          Only ASSENDING file numbers!\n";
const std::string OUTPUT = "\nPlease enter the name of the output file ";
const std::string OPEN_FAILURE = "**OUTPUT FILE OPEN FAILURE**\n     **ABORTING**\n";
const std::string SSN = "\nPlease enter the STARTING tav  Source Sequence Number (SSN) ";
// This prompt ends with a newline, while the other questions leave the cursor on their last line.
// The test that cuts the answers short before each question depends on that difference.
const std::string SAMPLING =
    "\nHow would like the data sampled?\n"
    "1 = 1:1 resample  Every data point saved\n"
    "2 = 1:2 resample  Every second data point saved\n"
    "4 = 1:4 resample  Every forth data point saved\n";
const std::string FIRST_CHANNEL =
    "Normally trace channel numbers are defined when the data is recorded.\n"
    "Some acquisition methods may require that these numbers be changed.\n"
    "You may change the starting channel number of each record by entering\n"
    "a non-zero value.  Channel number of first trace (0) - ";
const std::string CHANNEL_COUNT =
    "Normally the number of channels is defined when the data is recorded.\n"
    "Some acquisition methods may require that this number to be changed.\n"
    "You may change the number or recording channels by entering\n"
    "a non-zero value.  Number of channels reported in converted data(0) - ";
const std::string DELETE = "\n\nDo you want the input files deleted as they are converted? ([n]/y) -> ";
// Prompts can be joined without the answers between them, because input from a file is not echoed
// into the output.
const std::string NAMES = PREFIX + EXTENSION;
const std::string NUMBERS = START + END;

// Takes the names as the operator typed them, not as the run later builds them: " 0014" is
// confirmed as "SEG 0014.DAT" although the file then opened is SEG00014.DAT.
std::string confirmation(const std::string& first, const std::string& last) {
    return "\nYou have chosen files :\n\n" + first + "   through   " + last + "\n\nIs this correct? (y/n) -> ";
}

std::string skipped(const std::string& name) {
    return "\nWorking on " + name + "\n\n*** SYSTEM REPORTS ERROR OPENING FILE " + name +
           "***\nSkipping to next file number.\n";
}

// The third banner line, which is the converter's own; empty when the banner
// does not begin as it should.
std::string noticeLine(const std::string& out) {
    // An output shorter than the head also compares unequal here. The empty result makes the later
    // comparison with banner() fail and show the output, instead of throwing from substr.
    if (out.compare(0, BANNER_HEAD.size(), BANNER_HEAD) != 0) return "";
    const std::size_t end = out.find('\n', BANNER_HEAD.size());
    // The newline is kept (end + 1), so that head, notice and tail join with nothing added.
    return end == std::string::npos ? "" : out.substr(BANNER_HEAD.size(), end + 1 - BANNER_HEAD.size());
}

// The notice is copied from the output under test, so comparing with this banner proves nothing
// about its wording. WholeTranscriptOfAShortRun checks separately that it is not blank.
std::string banner(const std::string& out) { return BANNER_HEAD + noticeLine(out) + BANNER_TAIL; }

// What is printed before each read of the default Answers, in order.
std::vector<std::string> defaultPrompts(const std::string& out) {
    // The position in this list matters: joined(defaultPrompts(out), n) ends with the prompt that
    // is waiting after n - 1 answers. So 7 ends at OUTPUT, 8 at SSN and 12 at DELETE; a question
    // added or moved shifts the counts in the tests below.
    return {banner(out), PREFIX, EXTENSION, START, END, confirmation("SEG00001.DAT", "SEG00001.DAT"),
            OUTPUT, SSN, SAMPLING, FIRST_CHANNEL, CHANNEL_COUNT, DELETE};
}

std::string joined(const std::vector<std::string>& texts, std::size_t count) {
    std::string all;
    for (std::size_t k = 0; k < count && k < texts.size(); ++k) all += texts[k];
    return all;
}

std::string firstLines(const std::string& text, std::size_t count) {
    std::size_t at = 0;
    // The text must hold at least `count` newlines. Past the last one find gives npos, and npos +
    // 1 wraps to 0, which would start again from the front. For "a\nb\n" and a count of 1, `at`
    // becomes 2 and the result is "a\n".
    for (std::size_t k = 0; k < count; ++k) at = text.find('\n', at) + 1;
    return text.substr(0, at);
}

std::vector<std::string> filesWorkedOn(const std::string& out) {
    const std::string mark = "\nWorking on ";
    std::vector<std::string> names;
    // Collects the names in the order they were worked on, duplicates included, so a file tried
    // twice shows up as a difference in the comparison.
    for (std::size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
        const std::size_t start = at + mark.size();
        names.push_back(out.substr(start, out.find('\n', start) - start));
    }
    return names;
}

// The real program, under CPU-time and file-size limits that its process
// inherits: a dialogue that asks again for ever is killed and fails the test
// instead of blocking the suite (on Windows ctest's timeout stands in). Its
// input is a file, so it never waits.
RunResult runGuarded(const TempDir& dir, const std::string& input, bool withKeywordFile = true) {
    // Without a keyword file the run would stop after the SSN question. One holding just a comment
    // line lets the dialogue go on, and a file the test has already put there is left alone.
    if (withKeywordFile && !dir.exists("tavKEYWO.RD")) dir.write("tavKEYWO.RD", "* no entries\n");
#if defined(_WIN32)
    return runConverter(dir.path, input);
#else
    // The limits are set on the test process itself, so the old values are kept here to be put
    // back after the run.
    rlimit cpuBefore{}, sizeBefore{};
    getrlimit(RLIMIT_CPU, &cpuBefore);
    getrlimit(RLIMIT_FSIZE, &sizeBefore);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    rlimit cpu = cpuBefore;
    // RLIMIT_CPU counts the time a process has used since it started, so the 20 seconds are added
    // to what the tests have used so far: after 3 seconds the limit becomes 23. The minimum keeps
    // the soft limit within the hard one, since setrlimit refuses a higher value.
    cpu.rlim_cur = std::min<rlim_t>(cpuBefore.rlim_max, usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 20);
    rlimit size = sizeBefore;
    // 64 << 20 is 67108864 bytes, 64 MiB, far more than these dialogues print, yet soon reached by
    // an endless loop of prompts.
    size.rlim_cur = std::min<rlim_t>(sizeBefore.rlim_max, rlim_t{64} << 20);
    setrlimit(RLIMIT_CPU, &cpu);
    setrlimit(RLIMIT_FSIZE, &size);
    RunResult result = runConverter(dir.path, input);
    // Lowering just the soft limits is what makes this possible, since an unprivileged process
    // can't raise a hard limit again. Left in place, the CPU limit would go on to count against
    // the test process.
    setrlimit(RLIMIT_CPU, &cpuBefore);
    setrlimit(RLIMIT_FSIZE, &sizeBefore);
    return result;
#endif
}

TEST(Dialogue, WholeTranscriptOfAShortRun) {
    TempDir dir;
    const RunResult run = runGuarded(dir, Answers{}.text());
    const std::string notice = noticeLine(run.out);
    ASSERT_GT(notice.size(), 2u) << run.out;
    EXPECT_EQ(notice[0], ' ');
    EXPECT_NE(notice.find_first_not_of(" \n"), std::string::npos);

    const std::string expected = joined(defaultPrompts(run.out), 12) + skipped("SEG00001.DAT") +
                                 "Run complete: 0 files converted, 1 skipped, 0 kept; 0 records written (0 dead traces).\n";
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(dir.exists("out.tav"));
}

TEST(Dialogue, CarriageReturnLineEndsReadLikeLineFeeds) {
    TempDir plainDir, crlfDir;
    const std::string answers = Answers{}.text();
    std::string crlf;
    for (char c : answers) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const RunResult plain = runGuarded(plainDir, answers);
    const RunResult withCr = runGuarded(crlfDir, crlf);
    EXPECT_EQ(withCr.out, plain.out);
    EXPECT_EQ(withCr.status, plain.status);
}

// Answers saved as UTF-16 cannot be read: one line before the banner,
// status 2, nothing made. A UTF-8 byte order mark is passed over, and bytes
// looked at for a mark are still the answers.
TEST(Dialogue, ByteOrderMarksAtTheStartOfTheAnswers) {
    const std::string answers = Answers{}.text();
    TempDir plainDir;
    const RunResult plain = runGuarded(plainDir, answers);
    ASSERT_EQ(plain.status, 1);
    for (const char* mark : {"\xFF\xFE", "\xFE\xFF"}) {
        TempDir dir;
        const RunResult run = runGuarded(dir, mark + std::string("\n\0S\0E\0G\0\n", 9));
        EXPECT_EQ(run.out, "Standard input is UTF-16 text: save the answers as UTF-8 or ANSI.\n");
        EXPECT_EQ(run.status, 2);
        EXPECT_FALSE(dir.exists("out.tav"));
    }
    for (const std::string& start : {std::string("\xEF\xBB\xBF"), std::string("\xFF"), std::string("\xEF\xBB")}) {
        TempDir dir;
        const RunResult run = runGuarded(dir, start + answers);
        EXPECT_EQ(run.out, plain.out) << "a start of " << start.size() << " bytes";
        EXPECT_EQ(run.status, 1);
    }
}

#if !defined(_WIN32)
// Answers through a pipe are looked at only after the banner, so that a
// program that waits for it before it answers is not waited on; the
// refusal then starts a line of its own.
TEST(Dialogue, Utf16AnswersThroughAPipeAreRefusedAfterTheBanner) {
    TempDir dir;
    const std::string input("\xFF\xFE\n\0", 4);
    run::Program program;
    program.console.in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    char* outText = nullptr;
    std::size_t outSize = 0;
    program.console.out = open_memstream(&outText, &outSize);
    program.keywordSearch.currentDirectory = dir.path.string();
    const int status = run::runProgram(program);
    std::fclose(program.console.in);
    std::fclose(program.console.out);
    const std::string out(outText, outSize);
    std::free(outText);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(out.rfind("                   MORVATEX", 0), 0u) << out;
    // On a line of its own, not behind the banner's last words.
    const std::string line = "CTRL C to abort\nStandard input is UTF-16 text: save the answers as UTF-8 or ANSI.\n";
    ASSERT_GE(out.size(), line.size());
    EXPECT_EQ(out.substr(out.size() - line.size()), line);
}
#endif

// The answers from the prefix to the confirmation, what the dialogue prints
// from the first prefix question up to the output file question, and the
// input files the run then works on.
struct FileNameCase {
    const char* name;
    std::vector<std::string> answers;
    std::string expected;
    std::vector<std::string> files;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// FileNameCase. It makes a failing case show its name instead of a dump of its members.
void PrintTo(const FileNameCase& c, std::ostream* os) { *os << c.name; }

class FileNameQuestions : public testing::TestWithParam<FileNameCase> {};

TEST_P(FileNameQuestions, LoopBackAndGiveTheseFiles) {
    const FileNameCase& c = GetParam();
    std::string input = "\n";
    for (const std::string& answer : c.answers) input += answer + "\n";
    input += "out.tav\n1\n1\n0\n0\nn\n";
    TempDir dir;
    const RunResult run = runGuarded(dir, input);
    ASSERT_EQ(run.status, 1) << run.out;
    const std::string head = banner(run.out);
    ASSERT_EQ(run.out.compare(0, head.size(), head), 0) << run.out;
    const std::size_t output = run.out.find(OUTPUT, head.size());
    ASSERT_NE(output, std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(head.size(), output - head.size()), c.expected);
    EXPECT_EQ(filesWorkedOn(run.out), c.files);
}

const std::vector<std::string> ONE_FILE{"SEG00001.DAT"};
const std::string ONE_FILE_CONFIRMED = confirmation("SEG00001.DAT", "SEG00001.DAT");

// What a refusal asks again differs: a missing period repeats the extension alone, an extension
// too long goes back to the prefix, and bad numbers repeat both numbers. Numbers must be typed
// with equal lengths, and that length sets the zero padding: "abc" and "xyz" both read as 0 and
// give SEG000.DAT, while " 0014" to "00016" gives 14, 15 and 16 in five digits. Values are 16-bit,
// so 32768 reads as -32768, below the start of 1, while a run up to 32767 must stop there.
INSTANTIATE_TEST_SUITE_P(
    Dialogue, FileNameQuestions,
    testing::Values(
        FileNameCase{"PeriodAndFourLettersAsksThePrefixAgain",
                     {"SEG", ".ABCD", "ABC", ".DAT", "00001", "00001", "y"},
                     NAMES + TOO_LONG + NAMES + NUMBERS + confirmation("ABC00001.DAT", "ABC00001.DAT"),
                     {"ABC00001.DAT"}},
        FileNameCase{"ExtensionWithoutPeriodAsksOnlyTheExtensionAgain",
                     {"SEG", "DAT", ".DAT", "00001", "00001", "y"},
                     NAMES + NO_PERIOD + EXTENSION + NUMBERS + ONE_FILE_CONFIRMED,
                     ONE_FILE},
        FileNameCase{"PeriodAloneIsAnExtension",
                     {"SEG", ".", "7", "7", "y"},
                     NAMES + NUMBERS + confirmation("SEG7.", "SEG7."),
                     {"SEG7."}},
        FileNameCase{"EmptyExtension",
                     {"SEG", "", "00001", "00002", "y"},
                     NAMES + NUMBERS + confirmation("SEG00001", "SEG00002"),
                     {"SEG00001", "SEG00002"}},
        FileNameCase{"NumbersOfDifferentLengthsAskTheNumbersAgain",
                     {"SEG", ".DAT", "00001", "01", "00001", "00002", "y"},
                     NAMES + NUMBERS + INVALID + NUMBERS + confirmation("SEG00001.DAT", "SEG00002.DAT"),
                     {"SEG00001.DAT", "SEG00002.DAT"}},
        FileNameCase{"DescendingNumbers",
                     {"SEG", ".DAT", "00016", "00014", "00014", "00014", "y"},
                     NAMES + NUMBERS + NOT_ASCENDING + NUMBERS + confirmation("SEG00014.DAT", "SEG00014.DAT"),
                     {"SEG00014.DAT"}},
        FileNameCase{"EndingNumber32768ReadsAsNegative",
                     {"SEG", ".DAT", "00001", "32768", "00001", "00001", "y"},
                     NAMES + NUMBERS + NOT_ASCENDING + NUMBERS + ONE_FILE_CONFIRMED,
                     ONE_FILE},
        FileNameCase{"EqualNumbersGiveOneFile",
                     {"SEG", ".DAT", "00005", "00005", "y"},
                     NAMES + NUMBERS + confirmation("SEG00005.DAT", "SEG00005.DAT"),
                     {"SEG00005.DAT"}},
        FileNameCase{"LettersReadAsZero",
                     {"SEG", ".DAT", "abc", "xyz", "y"},
                     NAMES + NUMBERS + confirmation("SEGabc.DAT", "SEGxyz.DAT"),
                     {"SEG000.DAT"}},
        FileNameCase{"EmptyNumbersGiveOneFileWithoutNumber",
                     {"SEG", ".DAT", "", "", "y"},
                     NAMES + NUMBERS + confirmation("SEG.DAT", "SEG.DAT"),
                     {"SEG.DAT"}},
        FileNameCase{"LeadingBlankCountsInTheLengthAndIsShownAsTyped",
                     {"SEG", ".DAT", " 0014", "00016", "y"},
                     NAMES + NUMBERS + confirmation("SEG 0014.DAT", "SEG00016.DAT"),
                     {"SEG00014.DAT", "SEG00015.DAT", "SEG00016.DAT"}},
        FileNameCase{"EndingNumber32767EndsAfterIt",
                     {"SEG", ".DAT", "32766", "32767", "y"},
                     NAMES + NUMBERS + confirmation("SEG32766.DAT", "SEG32767.DAT"),
                     {"SEG32766.DAT", "SEG32767.DAT"}},
        FileNameCase{"NoRestartsAtThePrefix",
                     {"SEG", ".DAT", "00001", "00001", "n", "ABC", ".X", "2", "3", "y"},
                     NAMES + NUMBERS + ONE_FILE_CONFIRMED + NAMES + NUMBERS + confirmation("ABC2.X", "ABC3.X"),
                     {"ABC2.X", "ABC3.X"}},
        FileNameCase{"WordNoRestartsAtThePrefix",
                     {"SEG", ".DAT", "00001", "00001", "No", "ABC", ".X", "2", "2", "y"},
                     NAMES + NUMBERS + ONE_FILE_CONFIRMED + NAMES + NUMBERS + confirmation("ABC2.X", "ABC2.X"),
                     {"ABC2.X"}},
        FileNameCase{"OtherLetterGoesOn",
                     {"SEG", ".DAT", "00001", "00001", "x"},
                     NAMES + NUMBERS + ONE_FILE_CONFIRMED,
                     ONE_FILE},
        FileNameCase{"EmptyConfirmationGoesOn",
                     {"SEG", ".DAT", "00001", "00001", ""},
                     NAMES + NUMBERS + ONE_FILE_CONFIRMED,
                     ONE_FILE}),
    [](const testing::TestParamInfo<FileNameCase>& info) { return std::string(info.param.name); });

// Answers that stop before a question: everything up to that question's
// prompt, then exactly one line of the converter's own, and status 1.
TEST(Dialogue, AnswersEndingBeforeEachQuestionEndTheRun) {
    const std::string answers = Answers{}.text();
    // With 0 answers the banner is the last text asked, with 10 it is CHANNEL_COUNT, hence the
    // answered + 1 prompts below.
    for (std::size_t answered = 0; answered <= 10; ++answered) {
        SCOPED_TRACE("answers given: " + std::to_string(answered));
        TempDir dir;
        const RunResult run = runGuarded(dir, firstLines(answers, answered));
        const std::string asked = joined(defaultPrompts(run.out), answered + 1);
        ASSERT_EQ(run.out.compare(0, asked.size(), asked), 0) << run.out;
        std::string rest = run.out.substr(asked.size());
        // When the prompt left the line open, the program breaks it before its message. With 8
        // answers the last prompt is SAMPLING, which already ends in a newline, so no extra one is
        // expected.
        if (asked.back() != '\n') {
            ASSERT_FALSE(rest.empty());
            EXPECT_EQ(rest[0], '\n');
            rest.erase(0, 1);
        }
        // Needed before the next check: on an empty text find gives npos and size() - 1 wraps to
        // the same value, so the comparison would pass.
        ASSERT_FALSE(rest.empty());
        EXPECT_EQ(rest.find('\n'), rest.size() - 1) << rest;
        EXPECT_EQ(run.status, 1);
    }
}

TEST(Dialogue, AnswersEndingAfterARefusalOrMidLineEndTheRun) {
    struct Case {
        std::string input;
        std::string asked;  // after the banner
    };
    // Each `asked` ends with the question that found no answer. In the last case "SEG" has no
    // newline after it but still counts as the prefix, since the extension is asked for before the
    // run ends.
    const std::vector<Case> cases{
        {"\nSEG\nDAT\n", NAMES + NO_PERIOD + EXTENSION},
        {"\nSEG\n.ABCDE\n", NAMES + TOO_LONG + PREFIX},
        {"\nSEG\n.DAT\n00001\n01\n", NAMES + NUMBERS + INVALID + START},
        {"\nSEG\n.DAT\n00002\n00001\n", NAMES + NUMBERS + NOT_ASCENDING + START},
        {"\nSEG", NAMES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        TempDir dir;
        const RunResult run = runGuarded(dir, c.input);
        const std::string asked = banner(run.out) + c.asked;
        ASSERT_EQ(run.out.compare(0, asked.size(), asked), 0) << run.out;
        const std::string rest = run.out.substr(asked.size());
        ASSERT_GE(rest.size(), 2u) << run.out;
        EXPECT_EQ(rest[0], '\n');
        // The search starts at 1 to pass the line break just checked; the next newline must be the
        // last character, so the message is a single line.
        EXPECT_EQ(rest.find('\n', 1), rest.size() - 1) << rest;
        EXPECT_EQ(run.status, 1);
    }
}

TEST(Dialogue, OutputFileThatCannotBeOpenedAbortsBeforeTheSsnQuestion) {
    // Three ways to fail: the name of a directory, a path through a directory that doesn't exist,
    // and an empty name.
    for (const std::string name : {"adir", "missing/out.tav", ""}) {
        SCOPED_TRACE(name);
        TempDir dir;
        harness::fs::create_directory(dir / "adir");
        Answers answers;
        answers.output = name;
        const RunResult run = runGuarded(dir, answers.text());
        EXPECT_EQ(run.out, joined(defaultPrompts(run.out), 7) + OPEN_FAILURE);
        EXPECT_EQ(run.status, 1);
    }
}

// An output that is not whole TAV records: its line stands where the open
// failure would, and the file is left as it was.
TEST(Dialogue, OutputThatIsNotWholeTavRecordsAbortsBeforeTheSsnQuestion) {
    TempDir dir;
    const std::string torn = harness::tavRecord(2) + harness::tavRecord(2).substr(0, 100);
    dir.write("out.tav", torn);
    const RunResult run = runGuarded(dir, Answers{}.text());
    EXPECT_EQ(run.out, joined(defaultPrompts(run.out), 7) +
                           "out.tav is not a whole TAV file: record 2 at byte 248 is cut short: the file ends at byte 348 (1 whole "
                           "record ends "
                           "at byte 248, the last whole shot at byte 248); nothing was written.\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(dir.read("out.tav"), torn);
}

TEST(Dialogue, MissingKeywordFileEndsTheRunBeforeTheSamplingQuestion) {
    TempDir dir;
    const RunResult run = runGuarded(dir, Answers{}.text(), false);
    EXPECT_EQ(run.out, joined(defaultPrompts(run.out), 8) + "tav keyword file  tavKEYWO.RD  not found. Can not continue\n");
    EXPECT_EQ(run.status, 1);
    // The output it had made is empty: it goes.
    EXPECT_FALSE(dir.exists("out.tav"));
}

}  // namespace
