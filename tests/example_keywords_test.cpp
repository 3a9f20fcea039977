// The keyword file shipped in share/: typical recorder values give the
// intended header words, and real and synthetic files convert without
// "No match found" lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/descriptor_string.h"
#include "harness.h"
#include "keywords/descriptor_interpreter.h"
#include "keywords/keyword_file.h"
#include "keywords/keyword_table.h"
#include "output/trace_header.h"
#include "seg2writer/seg2_writer.h"

namespace {

using harness::TempDir;
namespace fs = std::filesystem;

// The tests in this file read the keyword file from the source tree, so editing an entry there
// changes their results directly. Single descriptor strings go through the interpreter on a
// prepared header, and whole conversions then check the same words in the output records.
// SEG2TAV_SOURCE_DIR has to be defined by the build.
const std::string SHARE_DIR = std::string(SEG2TAV_SOURCE_DIR) + "/share";

struct Printed {
    harness::TextCapture capture;
    core::Console console;
    Printed() { console.out = capture.stream; }
    std::string str() { return capture.text(); }
};

class ExampleKeywords : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Printed printed;
        keywords::loadKeywordFile(table, keywords::KeywordSearch{SHARE_DIR, std::nullopt, ""}, printed.console);
        loadReport = printed.str();
    }

    // Interprets `text` on a header whose every word is 1000 + its number and
    // returns the words that changed.
    static std::map<int, int> changedBy(const std::string& text, std::string& printedText) {
        output::TraceHeader header;
        for (int w = 1; w <= tav::HEADER_WORDS; ++w) output::setWord(header, w, static_cast<std::int16_t>(1000 + w));
        core::DescriptorString descriptor;
        descriptor.assign(text);
        Printed printed;
        keywords::interpretDescriptorString(descriptor, table, header, printed.console);
        printedText = printed.str();
        std::map<int, int> changed;
        for (int w = 1; w <= tav::HEADER_WORDS; ++w)
            if (output::word(header, w) != 1000 + w) changed[w] = output::word(header, w);
        return changed;
    }

    static keywords::KeywordTable table;
    static std::string loadReport;
};

keywords::KeywordTable ExampleKeywords::table;
std::string ExampleKeywords::loadReport;

TEST_F(ExampleKeywords, LoadsWithoutReports) {
    EXPECT_EQ(loadReport, "");
    // An empty table would load without complaint too, so the count shows that entries were really
    // read.
    EXPECT_GT(table.count, 50);
}

TEST_F(ExampleKeywords, TypicalValuesGiveTheIntendedWords) {
    // Values are scaled and then cut toward zero: seconds to microseconds in word 59 (0.0000625
    // gives 62), seconds to milliseconds in word 55 (0.0125 gives 12), locations to tenths (105.00
    // gives 1050). Decimals such as 0.000007 have no exact binary form, so a careless cut could
    // end one too low. 32767 is the largest value a 16-bit word holds. An empty map means that the
    // keyword is known but changes no word.
    const struct {
        const char* text;
        std::map<int, int> changed;
        // The default lets a case leave this out, which then demands that nothing at all is
        // printed, a "No match found" line included.
        const char* printed = "";
    } cases[] = {
        {"SAMPLE_INTERVAL 0.000007", {{59, 7}}},
        {"SAMPLE_INTERVAL 0.00002", {{59, 20}}},
        {"SAMPLE_INTERVAL 0.0000625", {{59, 62}}},  // 16 kHz: whole microseconds only
        {"SAMPLE_INTERVAL 0.0001", {{59, 100}}},
        {"SAMPLE_INTERVAL 0.000125", {{59, 125}}},
        {"SAMPLE_INTERVAL 0.00025", {{59, 250}}},
        {"SAMPLE_INTERVAL 0.0005", {{59, 500}}},
        {"SAMPLE_INTERVAL 0.00100000", {{59, 1000}}},
        {"SAMPLE_INTERVAL 0.002", {{59, 2000}}},
        {"SAMPLE_INTERVAL 0.004", {{59, 4000}}},
        {"SAMPLE_INTERVAL 1.25E-4", {{59, 125}}},
        {"SAMPLE_INTERVAL 2.5D-4", {{59, 250}}},
        {"SAMPLE_INTERVAL 0.032767", {{59, 32767}}},
        {"DELAY -0.999", {{55, -999}}},
        {"DELAY -0.1", {{55, -100}}},
        {"DELAY -0.001", {{55, -1}}},
        {"DELAY 0", {{55, 0}}},
        {"DELAY 0.000", {{55, 0}}},
        {"DELAY 0.5", {{55, 500}}},
        {"DELAY 0.0125", {{55, 12}}},
        {"DELAY 32.767", {{55, 32767}}},
        {"CHANNEL_NUMBER 24", {{8, 24}}},
        {"TRACE_TYPE SEISMIC_DATA", {{15, 1}}},
        {"TRACE_TYPE DEAD", {{15, 9}}},
        {"TRACE_TYPE TEST DATA", {{15, 3}}},
        {"STACK 10", {{16, 10}}},
        {"SHOT_SEQUENCE_NUMBER 102", {{91, 102}}},
        {"RECEIVER_LOCATION 105.00", {{93, 1050}}},
        {"RECEIVER_LOCATION 0.30 -0.70 3276.70", {{93, 3}, {94, -7}, {95, 32767}}},
        {"SOURCE_LOCATION -2.50", {{96, -25}}},
        {"SOURCE_LOCATION -1.5 12.3 -0.6", {{96, -15}, {97, 123}, {98, -6}}},
        {"RECEIVER_GEOMETRY 0.1 0.2 0.3", {{101, 1}, {102, 2}, {103, 3}}},
        {"SOURCE_GEOMETRY 0.7", {{104, 7}}},
        {"RECEIVER_STATION_NUMBER 1001", {{99, 1001}}},
        {"SOURCE_STATION_NUMBER 7", {{10, 7}}},
        {"RECEIVER_SPECS 4.5 HZ VERTICAL", {}},
        {"RECEIVER GEOPHONE", {}},
        {"SOURCE HAMMER", {}},
        {"DATUM 123.4", {{28, 1234}}},
        {"CDP_NUMBER 345", {{12, 345}}},
        {"CDP_TRACE 3", {{107, 3}}},
        {"STATIC_CORRECTIONS 0.003 -0.002 0.001", {{50, 3}, {51, -2}, {52, 1}}},
        {"SKEW -0.000062653", {{109, -62}}},
        {"SKEW -0.000125748", {{109, -125}}},
        {"FIXED_GAIN 24 DB", {{61, 24}}},
        {"ALIAS_FILTER 1666.66 0", {{71, 1666}, {72, 0}}},
        {"NOTCH_FREQUENCY 50", {{73, 50}}},
        {"LOW_CUT_FILTER 10.000000 12.000000", {{75, 10}}},
        {"HIGH_CUT_FILTER 250 24", {{76, 250}}},
        {"BAND_REJECT_FILTER 45 55 24", {{115, 45}, {116, 55}, {117, 24}}},
        {"DIGITAL_LOW_CUT_FILTER 8 12", {{111, 8}, {112, 12}}},
        {"DIGITAL_HIGH_CUT_FILTER 500 48", {{113, 500}, {114, 48}}},
        {"DIGITAL_BAND_REJECT_FILTER 48 52 36", {{118, 48}, {119, 52}, {120, 36}}},
        {"POLARITY -1", {{108, -1}}},
        {"END_OF_GROUP 1", {{110, 1}}},
        {"TRACE_SORT AS ACQUIRED", {{100, 0}}, "RAW DATA\n"},
        {"TRACE_SORT AS_ACQUIRED", {}},
        {"TRACE_SORT COMMON SOURCE", {{100, 3}, {3, 87}}, "WARNING MAY BE UNPROCESSABLE-COMMON SOURCE\n"},
        {"DESCALING_FACTOR        2.14815e-05", {}},
        {"NOTE ", {}},
        {"ACQUISITION_TIME_MICROSECONDS_UTC 0", {}},
        {"UNIT_UNIQUE_ID 7A0B3C11", {}},
        {"UNITS METERS", {}},
    };
    for (const auto& c : cases) {
        std::string printed;
        EXPECT_EQ(changedBy(c.text, printed), c.changed) << c.text;
        EXPECT_EQ(printed, c.printed) << c.text;
    }
}

// Every standard keyword has an entry of its own: no shorter keyword before
// it swallows it.
TEST_F(ExampleKeywords, EachStandardKeywordMatchesItsOwnEntry) {
    const char* const standard[] = {
        "ACQUISITION_DATE", "ACQUISITION_TIME", "CLIENT", "COMPANY", "JOB_ID", "OBSERVER", "GENERAL_CONSTANT",
        "INSTRUMENT", "PROCESSING_DATE", "PROCESSING_TIME", "TRACE_SORT", "UNITS", "NOTE", "SAMPLE_INTERVAL",
        "DELAY", "CHANNEL_NUMBER", "RECEIVER_LOCATION", "SOURCE_LOCATION", "RECEIVER_GEOMETRY", "SOURCE_GEOMETRY",
        "RECEIVER_STATION_NUMBER", "SOURCE_STATION_NUMBER", "SHOT_SEQUENCE_NUMBER", "STACK", "TRACE_TYPE",
        "CDP_NUMBER", "CDP_TRACE", "DATUM", "DESCALING_FACTOR", "FIXED_GAIN", "ALIAS_FILTER", "LOW_CUT_FILTER",
        "HIGH_CUT_FILTER", "NOTCH_FREQUENCY", "BAND_REJECT_FILTER", "DIGITAL_LOW_CUT_FILTER",
        "DIGITAL_HIGH_CUT_FILTER", "DIGITAL_BAND_REJECT_FILTER", "AMPLITUDE_RECOVERY", "POLARITY", "SKEW",
        "STATIC_CORRECTIONS", "LINE_ID", "RECEIVER", "RECEIVER_SPECS", "SOURCE", "RAW_RECORD", "END_OF_GROUP",
    };
    const auto upper = [](std::string text) {
        for (char& c : text)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return text;
    };
    for (const std::string keyword : standard) {
        const keywords::KeywordEntry* first = nullptr;
        for (int i = 0; i < table.count && first == nullptr; ++i) {
            const std::string candidate = upper(table.entries[static_cast<std::size_t>(i)].keyword);
            if (keyword.compare(0, candidate.size(), candidate) == 0) first = &table.entries[static_cast<std::size_t>(i)];
        }
        ASSERT_NE(first, nullptr) << keyword;
        EXPECT_EQ(upper(first->keyword), keyword);
        std::string printed;
        changedBy(keyword + " 1", printed);
        EXPECT_EQ(printed.find("No match"), std::string::npos) << keyword;
        EXPECT_EQ(printed.find("Function not found"), std::string::npos) << keyword;
    }
}

void expectCleanRun(const harness::RunResult& run) {
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.find("No match found"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Function not found"), std::string::npos) << run.out;
}

TEST(ExampleKeywordRuns, RealRecordingsConvertWithoutNoMatchLines) {
    const fs::path recordings = fs::path(SEG2TAV_SHARED_DIR) / "real-seg2";
    // The recordings are optional: without their directory the test is skipped, but a directory
    // that holds no recording fails below.
    if (!fs::is_directory(recordings)) GTEST_SKIP() << "no real recordings in " << recordings;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(recordings))
        if (entry.is_regular_file() && entry.path().extension() != ".md") files.push_back(entry.path());
    // Directory order is unspecified; sorting gives a recording the same number on each run.
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    TempDir dir;
    char name[32];
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::snprintf(name, sizeof name, "SEG%05zu.DAT", i + 1);
        // Wine makes no symbolic links.
        if (platform::WINDOWS) fs::copy_file(files[i], dir / name);
        else fs::create_symlink(files[i], dir / name);
    }
    harness::Answers answers;
    // `name` still holds the last name made, so with 12 files "SEG00012.DAT" gives "00012". This
    // relies on the earlier check that there is at least one file.
    answers.end = std::string(name).substr(3, 5);
    const harness::RunResult run = harness::runInProcess(dir.path, answers, SHARE_DIR);
    expectCleanRun(run);
    // A file that can't be opened is skipped and the run still ends with status 0, so the status
    // alone would not show it.
    EXPECT_EQ(run.out.find("Skipping"), std::string::npos) << run.out;
    const std::string out = dir.read("out.tav");
    for (const std::size_t record : harness::recordOffsets(out)) {
        const int interval = harness::headerWord(out, record, 59);
        // Word 59 is in microseconds, so these are sampling rates of 8, 4 and 1 kHz.
        EXPECT_TRUE(interval == 125 || interval == 250 || interval == 1000) << interval;
    }
}

TEST(ExampleKeywordRuns, ShotGathersConvertToTheIntendedWords) {
    TempDir dir;
    seg2w::SurveySpec spec;
    spec.fileCount = 2;
    spec.channels = 4;
    spec.samples = 20;
    spec.intervalSeconds = 0.000125;
    spec.delaySeconds = -0.999;
    seg2w::writeSurvey(dir.path.string(), spec);
    harness::Answers answers;
    answers.end = "00002";
    const harness::RunResult run = harness::runInProcess(dir.path, answers, SHARE_DIR);
    expectCleanRun(run);
    const std::string out = dir.read("out.tav");
    const std::vector<std::size_t> records = harness::recordOffsets(out);
    // Two files of four channels give eight records. It must hold before the loop, whose expected
    // values are worked out from the position r.
    ASSERT_EQ(records.size(), 8u);
    for (std::size_t r = 0; r < records.size(); ++r) {
        EXPECT_EQ(harness::headerWord(out, records[r], 59), 125) << r;
        EXPECT_EQ(harness::headerWord(out, records[r], 55), -999) << r;
        // Records come shot by shot with the channels in order: r = 5 is channel 5 % 4 + 1 = 2 of
        // shot 5 / 4 + 1 = 2.
        EXPECT_EQ(harness::headerWord(out, records[r], 8), static_cast<int>(r % 4 + 1)) << r;
        EXPECT_EQ(harness::headerWord(out, records[r], 15), 1) << r;
        EXPECT_EQ(harness::headerWord(out, records[r], 16), 1) << r;
        EXPECT_EQ(harness::headerWord(out, records[r], 91), static_cast<int>(r / 4 + 1)) << r;
    }
}

}  // namespace
