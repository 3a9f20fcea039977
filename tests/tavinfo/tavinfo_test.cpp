#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>
#include <thread>

#include "tav_file_builder.h"
#include "tavfile/option_scanner.h"
#include "tavinfo/command_line.h"
#include "tavinfo/header_listing.h"
#include "tavinfo/shot_plot.h"

namespace {

using tavtest::tavRecord;
using tavtest::TraceFields;

constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
constexpr float INFINITE = std::numeric_limits<float>::infinity();

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = tavinfo::runTavinfo(args, out, err);
    return {status, out.str(), err.str()};
}

// The built program, with standard output sent to stdoutPath and files it
// writes capped at fileSizeLimit bytes (0: no cap).
Outcome runProgram(const std::vector<std::string>& args, const std::string& stdoutPath, const std::string& errPath,
                   rlim_t fileSizeLimit = 0) {
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFile = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || errFile < 0) _exit(126);
        dup2(out, 1);
        dup2(errFile, 2);
        if (fileSizeLimit > 0) {
            // A write past the cap then fails with EFBIG instead of a signal.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // Under LeakSanitizer the table of suppressions would follow on standard error.
        if (const char* lsan = std::getenv("LSAN_OPTIONS")) {
            setenv("LSAN_OPTIONS", (std::string(lsan) + ":print_suppressions=0").c_str(), 1);
        }
        std::vector<char*> argv{const_cast<char*>(TAVINFO_EXE)};
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(TAVINFO_EXE, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::ifstream errIn(errPath, std::ios::binary);
    std::string err((std::istreambuf_iterator<char>(errIn)), std::istreambuf_iterator<char>());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), "", err};
}

// The text after a summary line's label.
std::string field(const std::string& summary, const std::string& label) {
    std::istringstream lines(summary);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(label, 0) == 0 && line.size() > label.size() && line[label.size()] == ' ') {
            return line.substr(line.find_first_not_of(' ', label.size()));
        }
    }
    return "<no line " + label + ">";
}

// Two shots: SSN 7 from file 3 with a dead trace, a NaN and an infinite
// sample; SSN 8 from file 4 with a kind the keyword file set.
std::string twoShots() {
    return tavRecord({.fileNumber = 3, .ssn = 7, .channel = 1, .samples = {1, -2, NOT_A_NUMBER, 0.5f}}) +
           tavRecord({.fileNumber = 3, .ssn = 7, .channel = 2, .kind = 2, .samples = {0, 0, 0, 0}}) +
           tavRecord({.fileNumber = 3, .ssn = 7, .channel = 3, .last = true, .samples = {3, INFINITE, -4, 0}}) +
           tavRecord({.fileNumber = 4, .ssn = 8, .channel = 1, .samples = {0.25f, 0.25f, 0.25f, 0.25f}}) +
           tavRecord({.fileNumber = 4, .ssn = 8, .channel = 2, .kind = 5, .last = true,
                      .samples = {0.25f, 0.25f, 0.25f, 0.25f}});
}

class TavinfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("tavinfo_test_" + std::to_string(getpid()) + "_" + test->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string file(const std::string& name, const std::string& bytes) {
        const auto path = dir_ / name;
        tavtest::writeFile(path, bytes);
        return path.string();
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path dir_;
};

TEST_F(TavinfoTest, SummaryOfACleanFile) {
    const Outcome result = run({file("two.tav", twoShots())});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string& s = result.out;
    EXPECT_NE(field(s, "File").find("(1280 bytes)"), std::string::npos);
    EXPECT_EQ(field(s, "Records"), "5");
    EXPECT_EQ(field(s, "File numbers"), "3-4 (2 distinct)");
    EXPECT_EQ(field(s, "SSNs"), "7-8 (2 distinct)");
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

TEST_F(TavinfoTest, EmptyFileHasNoRecordsAndWalksCleanly) {
    const Outcome result = run({file("empty.tav", "")});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(field(result.out, "Records"), "0");
    EXPECT_EQ(field(result.out, "Walk"), "clean");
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
         "record 2 at byte offset 256: the record needs 256 bytes (4 samples) but the file ends after 250"},
        {"cut in the header", good + good + good.substr(0, 100), "2",
         "record 3 at byte offset 512: the file ends inside the 240-byte header, after 100 bytes"},
        // Word 58 says 2 samples for a record of 4: the next header is read 8 bytes early.
        {"word 58 too small", tavRecord({.samples = {1, 2, 3, 4}, .overrides = {{58, 2}}}) + good, "1",
         "record 2 at byte offset 248: float mark (word 60) is 0x0000, not 0x55AA; the record before may hold a "
         "wrong word 58"},
        {"word 58 too large", tavRecord({.samples = {1, 2, 3, 4}, .overrides = {{58, 100}}}) + good, "0",
         "record 1 at byte offset 0: the record needs 640 bytes (100 samples) but the file ends after 512"},
        {"negative word 58", good + tavRecord({.samples = {1}, .overrides = {{58, -3}}}), "1",
         "record 2 at byte offset 256: sample count (word 58) is negative: -3"},
        {"missing float mark", good + tavRecord({.samples = {1, 2, 3, 4}, .overrides = {{60, 0x1234}}}), "1",
         "record 2 at byte offset 256: float mark (word 60) is 0x1234, not 0x55AA; the record before may hold a "
         "wrong word 58"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tav = file("bad.tav", c.bytes);
        const Outcome summary = run({tav});
        EXPECT_EQ(summary.status, 1);
        EXPECT_EQ(field(summary.out, "Records"), c.recordsWalked);
        EXPECT_EQ(field(summary.out, "Walk"), "stopped at " + c.fault);
        EXPECT_EQ(summary.err, "tavinfo: " + tav + ": " + c.fault + "\n");

        const Outcome headers = run({"--headers", tav, "--csv", "--words", "58"});
        EXPECT_EQ(headers.status, 1);
        EXPECT_EQ(headers.err, summary.err);
    }
}

// The figures the converter's refusal gives: where the whole records end and
// where the last whole shot (the last whole record with word 88 = 1) ends.
TEST_F(TavinfoTest, AStoppedWalkSaysWhereTheWholeRecordsAndTheLastWholeShotEnd) {
    const std::string shots = twoShots();
    const struct {
        const char* name;
        std::string bytes;
        const char* whole;
    } cases[] = {
        {"cut in the second shot", shots.substr(0, 4 * 256 + 10), "4 end at byte 1024; the last whole shot at byte 768"},
        {"cut in the first record", shots.substr(0, 100), "none; no whole shot"},
        {"junk behind two shots", shots + std::string(300, 'x'), "5 end at byte 1280; the last whole shot at byte 1280"},
        {"cut before the first shot ends", shots.substr(0, 2 * 256 + 10), "2 end at byte 512; no whole shot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome result = run({file("cut.tav", c.bytes)});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(field(result.out, "Whole records"), c.whole);
    }
    EXPECT_EQ(field(run({file("two.tav", shots)}).out, "Whole records"), "<no line Whole records>");
}

TEST_F(TavinfoTest, FaultInRecordOneSaysItMayNotBeTav) {
    const Outcome result = run({file("text.tav", std::string(300, 'x'))});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("record 1 at byte offset 0: float mark (word 60) is 0x7878, not 0x55AA; is this a "
                              "TAV SEG-Y file?"),
              std::string::npos);
}

TEST_F(TavinfoTest, UnreadableFileIsStatusOne) {
    const Outcome missing = run({path("missing.tav")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos);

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
        EXPECT_NE(result.err.find("Try 'tavinfo --help'"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(path("x.png")));
}

TEST_F(TavinfoTest, HelpAndVersion) {
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: tavinfo", 0), 0u);
    EXPECT_TRUE(help.out.ends_with("\nSee the manual page tavinfo(1).\n")) << help.out;
    const Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("tavinfo (seg2tav) ", 0), 0u);
}

TEST_F(TavinfoTest, HeaderListingCsv) {
    const std::string tav = file("two.tav", twoShots());
    const Outcome result = run({"--headers", tav, "--words", "2,58-60,92", "--records", "2-3", "--csv"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out,
              "record,offset,w2,w58,w59,w60,w92\n"
              "2,256,24,4,250,21930,7\n"
              "3,512,24,4,250,21930,7\n");

    EXPECT_EQ(run({"--headers", tav, "--words=15", "--records=5-", "--csv"}).out, "record,offset,w15\n5,1024,5\n");
    EXPECT_EQ(run({"--headers", tav, "--records", "9-", "--csv"}).out,
              "record,offset,w2,w6,w8,w14,w15,w58,w59,w88,w92\n");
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
              (std::vector<std::string>{"record", "offset", "w2", "w6", "w8", "w14", "w15", "w58", "w59", "w88", "w92"}));
    EXPECT_EQ(tokens(rows[3]),
              (std::vector<std::string>{"3", "512", "24", "3", "3", "3", "1", "4", "250", "1", "7"}));
}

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
    for (const Range& r : {Range{"1-10", 1, 10}, Range{"5", 5, 5}, Range{"5-", 5, 0}, Range{"7-7", 7, 7}}) {
        const auto parsed = tavinfo::parseRecordRange(r.text, error);
        ASSERT_TRUE(parsed) << r.text;
        EXPECT_EQ(parsed->first, r.first) << r.text;
        EXPECT_EQ(parsed->last, r.last) << r.text;
    }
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
        const bool scanned = tavfile::scanOptions(
            c.args, {{"--flag", "-f", &flag, nullptr}, {"--value", nullptr, nullptr, &value}}, operands, error);
        EXPECT_EQ(scanned, c.error.empty());
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(operands, c.operands);
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(value, c.value);
    }

    std::string error;
    EXPECT_EQ(tavfile::parseOptionInteger("-32768", "--ssn", -32768, 32767, error), -32768);
    EXPECT_EQ(tavfile::parseOptionInteger("+7", "--ssn", -32768, 32767, error), 7);
    for (const char* bad : {"", "32768", "7x", " ", "99999999999999999999", " 7", "7 ", "+", "-", "0x1", "+-1"}) {
        EXPECT_FALSE(tavfile::parseOptionInteger(bad, "--ssn", -32768, 32767, error)) << bad;
        EXPECT_EQ(error, std::string("option '--ssn' needs a whole number from -32768 to 32767, not '") + bad + "'");
    }
}

// Width and height from the PNG's IHDR chunk, after checking the signature.
bool pngSize(const std::string& path, std::uint32_t& width, std::uint32_t& height) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!in || !std::equal(signature, signature + 8, head) || std::string(head + 12, head + 16) != "IHDR") {
        return false;
    }
    auto bigEndian32 = [](const unsigned char* p) {
        return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    };
    width = bigEndian32(head + 16);
    height = bigEndian32(head + 20);
    return true;
}

TEST_F(TavinfoTest, PlotWritesAPngOfTheAskedSize) {
    const std::string tav = file("two.tav", twoShots());
    const Outcome result = run({"--plot", path("shot.png"), tav, "--width", "640", "--height", "480"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Wrote " + path("shot.png") + " (640 x 480): 3 traces of SSN 7\n");
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(pngSize(path("shot.png"), width, height));
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 480u);

    const Outcome byFile = run({"--plot", path("file4.png"), tav, "--file", "4", "--normalize", "shot"});
    EXPECT_EQ(byFile.status, 0) << byFile.err;
    EXPECT_NE(byFile.out.find("(1200 x 800): 2 traces of SSN 8"), std::string::npos);
    ASSERT_TRUE(pngSize(path("file4.png"), width, height));
    EXPECT_EQ(width, 1200u);
}

TEST_F(TavinfoTest, PlotOfAShotThatIsNotThereIsStatusOne) {
    const std::string tav = file("two.tav", twoShots());
    const Outcome noSsn = run({"--plot", path("none.png"), tav, "--ssn", "99"});
    EXPECT_EQ(noSsn.status, 1);
    EXPECT_NE(noSsn.err.find("no records with SSN 99"), std::string::npos);
    EXPECT_EQ(run({"--plot", path("none.png"), file("empty.tav", "")}).status, 1);
    EXPECT_FALSE(std::filesystem::exists(path("none.png")));

    const Outcome unwritable = run({"--plot", path("no/such/dir.png"), tav});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("cannot write"), std::string::npos);
}

// Dark pixels in a PNG, read back through cairo.
long darkPixels(const std::string& path) {
    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    long dark = -1;
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
        dark = 0;
        const unsigned char* data = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        for (int y = 0; y < cairo_image_surface_get_height(image); ++y) {
            for (int x = 0; x < cairo_image_surface_get_width(image); ++x) {
                if (data[y * stride + 4 * x + 1] < 64) ++dark;  // green channel of a grey picture
            }
        }
    }
    cairo_surface_destroy(image);
    return dark;
}

TEST_F(TavinfoTest, PlotFillsPositiveLobesOnly) {
    auto plotOf = [&](const std::string& name, float value) {
        const std::vector<float> samples(200, value);
        const std::string tav = file(name + ".tav", tavRecord({.channel = 1, .samples = samples}) +
                                                        tavRecord({.channel = 2, .samples = samples}));
        EXPECT_EQ(run({"--plot", path(name + ".png"), tav, "--width", "400", "--height", "300"}).status, 0);
        return darkPixels(path(name + ".png"));
    };
    const long positive = plotOf("positive", 1.0f);
    const long negative = plotOf("negative", -1.0f);
    ASSERT_GT(negative, 0);
    // Two filled areas of roughly 60 x 200 pixels against two thin lines.
    EXPECT_GT(positive - negative, 10000);
}

TEST_F(TavinfoTest, StandardOutputThatCannotBeWrittenIsStatusOne) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::string tav = file("two.tav", twoShots());
    const std::vector<std::vector<std::string>> modes = {
        {tav},
        {"--headers", tav},
        {"--headers", "--csv", tav},
        {"--plot", path("shot.png"), tav},
        {"--help"},
        {"--version"},
    };
    for (const auto& args : modes) {
        SCOPED_TRACE(args.front());
        const Outcome result = runProgram(args, "/dev/full", path("err.txt"));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "tavinfo: cannot write standard output: No space left on device\n");
    }
    // The same command with a working standard output succeeds.
    EXPECT_EQ(runProgram({"--headers", tav}, path("out.txt"), path("err.txt")).status, 0);
}

TEST_F(TavinfoTest, PlotRefusesToOverwriteTheInput) {
    const std::string bytes = twoShots();
    const std::string tav = file("two.tav", bytes);
    std::filesystem::create_symlink("two.tav", path("link.tav"));
    std::filesystem::create_hard_link(tav, path("hard.tav"));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {tav, tav},
        {path("link.tav"), tav},
        {tav, path("link.tav")},
        {path("hard.tav"), tav},
        {dir_.string() + "/./two.tav", tav},
    };
    for (const auto& [png, input] : cases) {
        SCOPED_TRACE(png + " from " + input);
        const Outcome result = run({"--plot", png, input});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "tavinfo: the picture " + png + " would overwrite the input file " + input + "\n");
        EXPECT_EQ(tavtest::readFile(tav), bytes);
        EXPECT_TRUE(std::filesystem::is_symlink(path("link.tav")));
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"hard.tav", "link.tav", "two.tav"}));
}

TEST_F(TavinfoTest, FailedPlotLeavesNoPictureBehind) {
    const std::string tav = file("two.tav", twoShots());
    // The encoder fails once the picture passes the cap on file size.
    const Outcome fresh = runProgram({"--plot", path("shot.png"), tav}, path("out.txt"), path("err.txt"), 2000);
    EXPECT_EQ(fresh.status, 1);
    EXPECT_EQ(fresh.err, "tavinfo: cannot write " + path("shot.png") + ": File too large\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"err.txt", "out.txt", "two.tav"}));

    // An older picture stays as it was.
    file("old.png", "old picture");
    const Outcome over = runProgram({"--plot", path("old.png"), tav}, path("out.txt"), path("err.txt"), 2000);
    EXPECT_EQ(over.status, 1);
    EXPECT_EQ(tavtest::readFile(path("old.png")), "old picture");
    EXPECT_EQ(entries(), (std::vector<std::string>{"err.txt", "old.png", "out.txt", "two.tav"}));

    // Without the cap it is replaced, and a link to it is written through.
    std::filesystem::create_symlink("old.png", path("latest.png"));
    EXPECT_EQ(run({"--plot", path("latest.png"), tav}).status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(path("latest.png")));
    std::uint32_t width = 0, height = 0;
    EXPECT_TRUE(pngSize(path("old.png"), width, height));
    EXPECT_EQ(entries(), (std::vector<std::string>{"err.txt", "latest.png", "old.png", "out.txt", "two.tav"}));
}

// The temporary picture goes before the program ends by the signal; an older
// picture stays as it was.
TEST_F(TavinfoTest, AStopSignalRemovesTheTemporaryPicture) {
    const std::string tav = file("two.tav", twoShots());
    file("old.png", "old picture");
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const pid_t child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl(TAVINFO_EXE, TAVINFO_EXE, "--plot", path("old.png").c_str(), "--width", "4000", "--height", "4000",
                  tav.c_str(), nullptr);
            _exit(127);
        }
        bool sawTemporary = false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!sawTemporary && std::chrono::steady_clock::now() < until) {
            for (const auto& entry : std::filesystem::directory_iterator(dir_))
                if (entry.path().filename().string().rfind(".old.png.", 0) == 0) sawTemporary = true;
            if (!sawTemporary) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        kill(child, signal);
        int status = 0;
        waitpid(child, &status, 0);
        if (!sawTemporary || !WIFSIGNALED(status)) GTEST_SKIP() << "the plot ended before the signal came";
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(tavtest::readFile(path("old.png")), "old picture");
        EXPECT_EQ(entries(), (std::vector<std::string>{"old.png", "two.tav"}));
    }
}

TEST_F(TavinfoTest, FileNameThatIsNotUtf8IsDrawn) {
    std::vector<float> wave(400);
    for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    const std::string bytes = tavRecord({.channel = 1, .samples = wave}) + tavRecord({.channel = 2, .samples = wave});
    const std::string plain = file("mesure.tav", bytes);
    const std::string latin1 = file("m\xe9sure.tav", bytes);
    const Outcome good = run({"--plot", path("good.png"), plain});
    ASSERT_EQ(good.status, 0) << good.err;
    const Outcome odd = run({"--plot", path("odd.png"), latin1});
    ASSERT_EQ(odd.status, 0) << odd.err;
    // The same traces drawn: all but the title's one letter alike.
    const long expected = darkPixels(path("good.png"));
    ASSERT_GT(expected, 10000);
    EXPECT_NEAR(darkPixels(path("odd.png")), expected, 200);
}

TEST(ValidUtf8, ReplacesEveryByteThatIsNotPartOfASequence) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain.tav", "plain.tav"},
        {"m\xc3\xa9sure \xe2\x82\xac \xf0\x9f\x8c\x8a", "m\xc3\xa9sure \xe2\x82\xac \xf0\x9f\x8c\x8a"},
        {"m\xe9sure", "m\xef\xbf\xbdsure"},
        {"cut\xe2\x82", "cut\xef\xbf\xbd\xef\xbf\xbd"},
        {"\xc0\x80", "\xef\xbf\xbd\xef\xbf\xbd"},           // overlong NUL
        {"\xed\xa0\x80x", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdx"},  // surrogate
        {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // past U+10FFFF
        {"\xff", "\xef\xbf\xbd"},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(tavinfo::validUtf8(text), valid) << text;
}

TEST_F(TavinfoTest, LongTracesAreKeptAsAnEnvelopeAndDrawnAlike) {
    // Three periods of a wave at 2 and at 50 samples per pixel row.
    auto wave = [](std::size_t count) {
        std::vector<float> samples(count);
        for (std::size_t i = 0; i < count; ++i) {
            samples[i] = static_cast<float>(std::sin(6 * std::numbers::pi * static_cast<double>(i) / count));
        }
        return samples;
    };
    const std::vector<std::string> size = {"--width", "400", "--height", "402"};  // 300 rows of traces
    auto plot = [&](const std::string& tav, const std::string& png) {
        std::vector<std::string> args = {"--plot", path(png), tav};
        args.insert(args.end(), size.begin(), size.end());
        EXPECT_EQ(run(args).status, 0);
        return static_cast<double>(darkPixels(path(png)));
    };
    const double exact = plot(file("short.tav", tavRecord({.channel = 1, .samples = wave(600)}) +
                                                    tavRecord({.channel = 2, .samples = wave(600)})),
                              "short.png");
    const double enveloped = plot(file("long.tav", tavRecord({.channel = 1, .samples = wave(15000)}) +
                                                       tavRecord({.channel = 2, .samples = wave(15000)})),
                                  "long.png");
    EXPECT_NEAR(enveloped, exact, 0.03 * exact);

    // A one-sample spike in a quiet trace stays in its row.
    std::vector<float> quiet(15000, 0.0f);
    const double flat = plot(file("flat.tav", tavRecord({.samples = quiet})), "flat.png");
    quiet[12345] = 1;
    const std::string spikeTav = file("spike.tav", tavRecord({.samples = quiet}));
    EXPECT_GT(plot(spikeTav, "spike.png"), flat + 30);

    tavinfo::PlotOptions options;
    options.height = 402;
    std::ifstream in(spikeTav, std::ios::binary);
    const tavinfo::ShotGather gather = tavinfo::collectShot(in, {}, options);
    ASSERT_EQ(gather.traces.size(), 1u);
    EXPECT_EQ(gather.rows, 300);
    const tavinfo::PlotTrace& trace = gather.traces.front();
    EXPECT_TRUE(trace.envelope);
    EXPECT_EQ(trace.sampleCount, 15000);
    ASSERT_EQ(trace.values.size(), 600u);  // a min and a max per row
    EXPECT_EQ(trace.values[2 * (12345 * 300 / 15000) + 1], 1.0f);
}

}  // namespace
