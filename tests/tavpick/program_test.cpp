// The real tavpick, run in a temporary directory: its usage errors, its
// answers, what it writes and what it leaves as it was when it fails, is
// stopped, runs out of memory or is started with a standard stream closed.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "seg2_writer.h"
#include "seg2sgy/shell_run.h"
#include "support/held_call.h"
#include "tavpick/pictures.h"

namespace {

namespace fs = std::filesystem;
using shelltest::quoted;

struct TempDir : shelltest::TempDir {
    TempDir() : shelltest::TempDir("tavpick-program-") {}
    void write(const std::string& name, const std::string& bytes) const { shelltest::TempDir::write(path / name, bytes); }
    std::string read(const std::string& name) const { return shelltest::readFile(path / name); }
};

struct RunResult {
    int status = -1;
    std::string out, err;
};

std::vector<std::string> entriesOf(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// tavpick run in dir, its standard streams through files in a scratch
// folder of its own, so that dir holds only what the run leaves.
struct Runner {
    TempDir dir, scratch;
    RunResult run(const std::vector<std::string>& args) const {
        const fs::path in = scratch / ".stdin", out = scratch / ".stdout", err = scratch / ".stderr";
        shelltest::TempDir::write(in, "");
        testplatform::ProcessStart start{TAVPICK_EXE, args, dir.path.string(), in.string(), out.string(), err.string(),
                                         std::string("/nonexistent-dir")};
        RunResult result;
        if (testplatform::runProcess(start, result.status)) result.status = 127;
        result.out = shelltest::readFile(out);
        result.err = shelltest::readFile(err);
        fs::remove(in);
        fs::remove(out);
        fs::remove(err);
        return result;
    }
};

// --- a made refraction survey --------------------------------------------------

// Three shots of a two-layer refraction (seg2make's), on 12 receivers 4 m
// apart from 0 to 44 m, at the first receiver, at 20 m and at the last:
// the traces between shot points are swapped pairs.
seg2w::SurveySpec refractionSpec() {
    seg2w::SurveySpec spec;
    spec.prefix = "SHOT";
    spec.fileCount = 3;
    spec.channels = 12;
    spec.samples = 1000;
    spec.format = 4;
    seg2w::RefractionSpec refraction;
    refraction.spacing = 4;
    refraction.sources = {0, 20, 44};
    spec.refraction = refraction;
    return spec;
}

std::vector<std::string> writeRefractionSurvey(const fs::path& directory) {
    const seg2w::SurveySpec spec = refractionSpec();
    seg2w::writeSurvey(directory.string(), spec);
    std::vector<std::string> names;
    for (int file = 0; file < spec.fileCount; ++file) names.push_back(seg2w::surveyFileName(spec, file));
    return names;
}

// A shot whose every trace is zeros: not one pick.
void writeSilentShot(const fs::path& path) {
    seg2w::FileSpec file;
    file.strings = {seg2w::text("UNITS METERS")};
    for (int channel = 1; channel <= 4; ++channel)
        file.traces.push_back(seg2w::makeTrace(
            4, std::vector<double>(200, 0.0),
            {seg2w::text("CHANNEL_NUMBER " + std::to_string(channel)), seg2w::text("SAMPLE_INTERVAL 0.00025"),
             seg2w::text("RECEIVER_LOCATION " + std::to_string(4 * channel)), seg2w::text("SOURCE_LOCATION 0")}));
    seg2w::writeFile(path.string(), seg2w::buildSeg2(file));
}

std::vector<std::string> with(std::vector<std::string> first, const std::vector<std::string>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// --- usage ---------------------------------------------------------------------

TEST(TavpickUsage, EachWrongCommandLineIsOneLineAndStatus2WithNothingWritten) {
    const struct {
        std::vector<std::string> args;
        std::string text;
    } cases[] = {
        {{}, "no FILE given"},
        {{"a.dat"}, "no -o PICKS given"},
        {{"a.dat", "--bogus", "-o", "p.sgt"}, "unknown option '--bogus'"},
        {{"a.dat", "-o"}, "option '-o' needs a value"},
        {{"a.dat", "--check", "--check"}, "option '--check' given twice"},
        {{"a.dat", "--3d=yes", "-o", "p.sgt"}, "option '--3d' takes no value"},
        {{"a.dat", "-o", ""}, "option '-o' needs a file name, not ''"},
        {{"a.dat", "-o", "p", "--format", "xyz"}, "--format takes sgt, stations or csv, not 'xyz'"},
        {{"a.dat", "-o", "picks"},
         "the name 'picks' does not tell the format (.sgt or .csv); give --format sgt, stations or csv"},
        {{"a.dat", "-o", "-"}, "the name '-' does not tell the format (.sgt or .csv); give --format sgt, stations or csv"},
        {{"a.dat", "--check", "--format", "csv"}, "--format goes with -o PICKS"},
        {{"a.dat", "--check", "--3d"}, "--3d goes with -o PICKS"},
        {{"a.dat", "-o", "p", "--format", "csv", "--3d"}, "--3d goes with the sgt format"},
        {{"a.dat", "-o", "p", "--format", "stations", "--3d"}, "--3d goes with the sgt format"},
        {{"a.dat", "--check", "--window", "5"},
         "--window takes START,END in milliseconds after the shot, START from 0 and below END, not '5'"},
        {{"a.dat", "--check", "--window", "50,20"},
         "--window takes START,END in milliseconds after the shot, START from 0 and below END, not '50,20'"},
        {{"a.dat", "--check", "--window", "-1,20"},
         "--window takes START,END in milliseconds after the shot, START from 0 and below END, not '-1,20'"},
        {{"a.dat", "--check", "--window", "0,1e2"},
         "--window takes START,END in milliseconds after the shot, START from 0 and below END, not '0,1e2'"},
        {{"a.dat", "--check", "--window", "0,0"},
         "--window takes START,END in milliseconds after the shot, START from 0 and below END, not '0,0'"},
        {{"a.dat", "--check", "--max-velocity", "0"}, "--max-velocity takes a velocity above 0, not '0'"},
        {{"a.dat", "--check", "--max-velocity", "fast"}, "--max-velocity takes a velocity above 0, not 'fast'"},
        {{"a.dat", "--check", "--min-offset", "-2"}, "--min-offset takes a distance from 0, not '-2'"},
        {{"a.dat", "--check", "--reciprocity", "nan"}, "--reciprocity takes milliseconds from 0, not 'nan'"},
        {{"a.dat", "--check", "--picks", "given.sgt", "--window", "0,100"},
         "--window, --max-velocity and --min-offset do not go with --picks: the picks are given"},
        {{"a.dat", "--check", "--picks", ""}, "option '--picks' needs a file name, not ''"},
        {{"a.dat", "--check", "--record", "3"}, "--record goes with --plot"},
        {{"a.dat", "--plot", "g.png", "--record", "-1"},
         "option '--record' needs a whole number from 0 to 2147483647, not '-1'"},
        {{"a.dat", "--compare", "c.sgt", "-o", "-", "--format", "sgt"}, "--compare and -o - both write standard output"},
        {{"a.dat", "--plot", "a.dat"}, "--plot a.dat is also an input"},
        {{"a.dat", "-o", "a.dat", "--format", "sgt"}, "-o a.dat is also an input"},
        {{"a.dat", "--picks", "given.sgt", "-o", "given.sgt"}, "-o given.sgt is also an input"},
        {{"a.dat", "-o", "./a.dat", "--format", "csv"}, "-o ./a.dat is also an input"},
        {{"a.dat", "--traveltimes", "s.txt", "--sources", "s.txt"}, "--traveltimes s.txt is also an input"},
        {{"a.dat", "--plot", "p.png", "--traveltimes", "p.png"}, "--plot and --traveltimes name the same file p.png"},
        {{"a.dat", "--plot", "p.sgt", "-o", "p.sgt", "--format", "sgt"}, "--plot and -o name the same file p.sgt"},
        {{"a.dat", "--check", "--units", "yards"}, "--units takes metres or feet, not 'yards'"},
        {{"a.dat", "--check", "--delay-as", "late"}, "--delay-as takes standard or pretrigger, not 'late'"},
        {{"a.dat", "--check", "--sources-by", "file"}, "--sources-by goes with --sources"},
        {{"a.dat", "--check", "--receivers-by", "station"}, "--receivers-by goes with --receivers"},
        {{"a.dat", "--check", "--sources", "s.txt", "--sources-by", "row"},
         "--sources-by takes file or station, not 'row'"},
        {{"a.dat", "--check", "--receivers", "r.txt", "--receivers-by", "row"},
         "--receivers-by takes channel or station, not 'row'"},
        {{"a.dat", "--check", "--corrections", ""}, "option '--corrections' needs a file name, not ''"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args) shown += " '" + arg + "'";
        SCOPED_TRACE("tavpick" + shown);
        Runner runner;
        runner.dir.write("a.dat", "not read");
        const RunResult result = runner.run(c.args);
        // A build without cairo refuses every picture first.
        const auto given = [&c](const char* option) {
            return std::find(c.args.begin(), c.args.end(), option) != c.args.end();
        };
        const bool picture = given("--plot") || given("--traveltimes");
        const std::string text =
            picture && !tavpick::picturesBuilt() && c.text.rfind("option '--record'", 0) != 0
                ? "this build has no pictures: --plot and --traveltimes need cairo, which it was built without"
                : c.text;
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "tavpick: " + text + "; try 'tavpick --help'\n");
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(entriesOf(runner.dir.path), std::vector<std::string>{"a.dat"});
    }
}

TEST(TavpickUsage, HelpAndVersionAnswerOnStandardOutput) {
    Runner runner;
    const RunResult version = runner.run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("tavpick (seg2tav) ") + SEG2TAV_VERSION + "\n");
    EXPECT_EQ(version.err, "");
    const RunResult help = runner.run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: tavpick [OPTION]... FILE... [-o PICKS]\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("  --window A,B "), std::string::npos);
    EXPECT_NE(help.out.find("Exit status: 0 when the picks were written, 3 when"), std::string::npos);
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(entriesOf(runner.dir.path).empty());
}

TEST(TavpickUsage, AnAnswerThatCannotBeWrittenIsAFailure) {
    shelltest::TempDir dir("tavpick-full-");
    ASSERT_FALSE(dir.path.empty());
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        const shelltest::ShellRun run = shelltest::runShell(dir.path, dir.path, quoted(TAVPICK_EXE) + " " + option + " > /dev/full");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "tavpick: cannot write standard output: No space left on device\n");
    }
}

// --- what a failed run leaves ---------------------------------------------------

// Each refusal found after the inputs were read: PICKS as it was, to the
// byte and the time of its last change, and no temporary file beside it.
TEST(TavpickFailures, ARefusedRunLeavesPicksAsItWasAndNoTemporaryFile) {
    const struct {
        const char* name;
        std::vector<std::string> args;  // with the made survey's files
        std::string lastLine;          // empty: told by another part
        std::string lastLineStarts = {};
    } cases[] = {
        {"not one pick", {"SILENT.DAT", "-o", "picks.sgt"},
         "tavpick: not one trace has a pick; picks.sgt left as it was\n"},
        {"no such record", {"SHOT00001.DAT", "--plot", "g.png", "--record", "99", "-o", "picks.sgt"},
         "tavpick: --plot: no gather of field record 99 among the inputs; picks.sgt left as it was\n"},
        {"not a recording", {"SHOT00001.DAT", "junk.dat", "-o", "picks.sgt"}, ""},
        {"given picks unreadable", {"SHOT00001.DAT", "--picks", "junk.dat", "-o", "picks.sgt"}, ""},
        {"given picks missing", {"SHOT00001.DAT", "--picks", "missing.sgt", "-o", "picks.sgt"}, ""},
        {"stations the traces have not", {"SEG00001.DAT", "-o", "picks.sgt", "--format", "stations"}, "",
         "tavpick: cannot write stations picks: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Runner runner;
        writeRefractionSurvey(runner.dir.path);
        writeSilentShot(runner.dir / "SILENT.DAT");
        seg2w::writeSurvey(runner.dir.path.string(), seg2w::SurveySpec{});  // no station strings
        runner.dir.write("junk.dat", "no recording, no picks\n");
        runner.dir.write("picks.sgt", "old picks\n");
        const fs::file_time_type old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
        fs::last_write_time(runner.dir / "picks.sgt", old);
        const std::vector<std::string> before = entriesOf(runner.dir.path);
        const RunResult result = runner.run(c.args);
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_EQ(runner.dir.read("picks.sgt"), "old picks\n");
        EXPECT_EQ(fs::last_write_time(runner.dir / "picks.sgt"), old);
        EXPECT_EQ(entriesOf(runner.dir.path), before);
        ASSERT_FALSE(result.err.empty());
        EXPECT_EQ(result.err.back(), '\n');
        const std::size_t from = result.err.rfind('\n', result.err.size() - 2);
        const std::string last = result.err.substr(from == std::string::npos ? 0 : from + 1);
        if (!c.lastLine.empty()) {
            EXPECT_EQ(last, c.lastLine) << result.err;
        }
        if (!c.lastLineStarts.empty()) {
            EXPECT_EQ(last.rfind(c.lastLineStarts, 0), 0u) << result.err;
            const std::string ends = "; picks.sgt left as it was\n";
            EXPECT_EQ(last.substr(last.size() - std::min(last.size(), ends.size())), ends) << result.err;
        }
    }
}

// --- the made survey, end to end ---------------------------------------------------

struct SgtPick {
    std::size_t source = 0, receiver = 0;
    double time = 0, uncertainty = 0;
};
struct SgtFile {
    std::vector<std::pair<double, double>> points;
    std::vector<SgtPick> picks;
};

// The sgt form read back, its structure checked on the way.
SgtFile readSgt(const std::string& text) {
    SgtFile sgt;
    std::istringstream in(text);
    std::string line;
    std::size_t count = 0;
    std::getline(in, line);
    EXPECT_EQ(line.substr(line.find(' ')), " # shot/geophone points") << line;
    count = std::stoul(line);
    std::getline(in, line);
    EXPECT_EQ(line, "#x y");
    for (std::size_t k = 0; k < count && std::getline(in, line); ++k) {
        std::istringstream point(line);
        double x = 0, y = 0;
        point >> x >> y;
        sgt.points.emplace_back(x, y);
    }
    std::getline(in, line);
    EXPECT_EQ(line.substr(line.find(' ')), " # measurements") << line;
    count = std::stoul(line);
    std::getline(in, line);
    EXPECT_EQ(line, "#s g t err");
    for (std::size_t k = 0; k < count && std::getline(in, line); ++k) {
        std::istringstream values(line);
        SgtPick pick;
        values >> pick.source >> pick.receiver >> pick.time >> pick.uncertainty;
        sgt.picks.push_back(pick);
    }
    EXPECT_FALSE(std::getline(in, line)) << "more after the measurements: " << line;
    return sgt;
}

// The reciprocity lines the picks of the made shots call for, worked out
// from the sgt form: sources at points 1, 6 and 12 (shots 1 to 3), trace
// k of a shot at point k.
std::string reciprocityLines(const SgtFile& sgt, double limit) {
    const auto shotOf = [](std::size_t point) { return point == 1 ? 0 : point == 6 ? 1 : 2; };
    std::map<std::pair<std::size_t, std::size_t>, double> times;
    for (const SgtPick& pick : sgt.picks) times[{pick.source, pick.receiver}] = pick.time;
    struct Pair {
        std::size_t a, b;  // traces in survey order
        double difference;
    };
    std::vector<Pair> pairs;
    for (const auto& [traces, time] : times) {
        const auto [source, receiver] = traces;
        const auto swapped = times.find({receiver, source});
        if (source >= receiver || swapped == times.end() || (receiver != 1 && receiver != 6 && receiver != 12)) continue;
        const std::size_t ta = 12 * shotOf(source) + receiver - 1, tb = 12 * shotOf(receiver) + source - 1;
        pairs.push_back(ta < tb ? Pair{ta, tb, time - swapped->second} : Pair{tb, ta, swapped->second - time});
    }
    std::sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) { return x.a < y.a; });
    std::vector<double> sizes;
    for (const Pair& pair : pairs) sizes.push_back(std::fabs(pair.difference));
    std::sort(sizes.begin(), sizes.end());
    const auto ms = [](double seconds) {
        char text[64];
        std::snprintf(text, sizeof text, "%.3f", seconds * 1000);
        return std::string(text);
    };
    const std::size_t n = sizes.size();
    const double median = n == 0 ? 0 : n % 2 == 1 ? sizes[n / 2] : (sizes[n / 2 - 1] + sizes[n / 2]) / 2;
    const auto over = std::count_if(sizes.begin(), sizes.end(), [limit](double size) { return size > limit; });
    std::string lines = "tavpick: reciprocity: " + std::to_string(n) + (n == 1 ? " swapped pair" : " swapped pairs") +
                        ", median difference " + ms(median) + " ms, largest " + ms(n == 0 ? 0 : sizes.back()) +
                        " ms, " + std::to_string(over) + " over " + ms(limit) + " ms\n";
    const auto name = [](std::size_t trace) {
        const std::string shot = std::to_string(trace / 12 + 1);
        return "SHOT0000" + shot + ".DAT record " + shot + " channel " + std::to_string(trace % 12 + 1);
    };
    for (const Pair& pair : pairs)
        if (std::fabs(pair.difference) > limit)
            lines += "tavpick: reciprocity: " + name(pair.a) + " and " + name(pair.b) + " differ by " +
                     ms(std::fabs(pair.difference)) + " ms\n";
    return lines;
}

// The reciprocity lines of a run on the made shots, from its picks written
// aside (outside the folder the test looks at).
std::string reciprocityOfRun(const Runner& runner, const std::vector<std::string>& files, double limit = 0.002);

const std::string COUNTS = "tavpick: 36 traces, 33 picked (0 untrusted); left out: 3 with no arrival above the noise\n";

std::string reciprocityOfRun(const Runner& runner, const std::vector<std::string>& files, double limit) {
    const fs::path aside = runner.scratch / "reference.sgt";
    const RunResult result = runner.run(with(files, {"-q", "-o", aside.string()}));
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string lines = reciprocityLines(readSgt(shelltest::readFile(aside)), limit);
    fs::remove(aside);
    return lines;
}

// The picks of the made shots, against the arrivals they were made with:
// every point once (the sources stand on receivers), every pick within a
// millisecond of its arrival; the zero-offset traces have none.
TEST(TavpickRun, TheMadeShotsArePickedAndWrittenForTheInversionCodes) {
    Runner runner;
    const std::vector<std::string> files = writeRefractionSurvey(runner.dir.path);
    const RunResult result = runner.run(with(files, {"-o", "picks.sgt"}));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    const SgtFile sgt = readSgt(runner.dir.read("picks.sgt"));
    const std::string reciprocity = reciprocityLines(sgt, 0.002);
    EXPECT_EQ(result.err, COUNTS + reciprocity + "tavpick: wrote picks.sgt as sgt\n");
    ASSERT_EQ(sgt.points.size(), 12u);
    for (std::size_t k = 0; k < sgt.points.size(); ++k) {
        EXPECT_DOUBLE_EQ(sgt.points[k].first, 4.0 * static_cast<double>(k));
        EXPECT_DOUBLE_EQ(sgt.points[k].second, 0.0);
    }
    ASSERT_EQ(sgt.picks.size(), 33u);
    const seg2w::RefractionSpec refraction = *refractionSpec().refraction;
    for (const SgtPick& pick : sgt.picks) {
        ASSERT_TRUE(pick.source >= 1 && pick.source <= 12 && pick.receiver >= 1 && pick.receiver <= 12);
        const double offset = sgt.points[pick.receiver - 1].first - sgt.points[pick.source - 1].first;
        SCOPED_TRACE("offset " + std::to_string(offset));
        EXPECT_NE(offset, 0.0);
        EXPECT_NEAR(pick.time, seg2w::refractionArrival(refraction, offset), 0.001);
        EXPECT_GT(pick.uncertainty, 0.0);
    }
    // The same run to standard output gives the same bytes, and nothing else.
    const RunResult piped = runner.run(with(files, {"-q", "-o", "-", "--format", "sgt"}));
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, runner.dir.read("picks.sgt"));
    EXPECT_EQ(piped.err, "");
    // Given back, the picks are written as they were read, and compared with
    // themselves they agree to the sample.
    const RunResult given = runner.run(with(files, {"--picks", "picks.sgt", "-o", "again.sgt"}));
    EXPECT_EQ(given.status, 0) << given.err;
    EXPECT_EQ(given.err, "tavpick: 36 traces, 33 given (0 untrusted); left out: 3 with no given pick\n" + reciprocity +
                             "tavpick: wrote again.sgt as sgt\n");
    EXPECT_EQ(runner.dir.read("again.sgt"), runner.dir.read("picks.sgt"));
    const RunResult compared = runner.run(with(files, {"--compare", "picks.sgt"}));
    EXPECT_EQ(compared.status, 0) << compared.err;
    EXPECT_EQ(compared.err, COUNTS + reciprocity);
    const std::string summary = "tavpick: compared 33 picks: 100.0 % within 1 ms, median difference 0.000 ms, largest "
                                "0.000 ms; 0 only here, 0 only in picks.sgt\n";
    ASSERT_GE(compared.out.size(), summary.size());
    EXPECT_EQ(compared.out.substr(compared.out.size() - summary.size()), summary) << compared.out;
}

// --plot draws the record --record names, --traveltimes every shot; both
// after PICKS, each told. --check draws nothing.
TEST(TavpickRun, ThePicturesAreDrawnAfterThePicks) {
    if (!tavpick::picturesBuilt()) GTEST_SKIP() << "this build has no pictures (no cairo)";
    Runner runner;
    const std::vector<std::string> files = writeRefractionSurvey(runner.dir.path);
    const RunResult result =
        runner.run(with(files, {"-o", "picks.sgt", "--plot", "gather.png", "--record", "2", "--traveltimes", "t.png"}));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, COUNTS + reciprocityLines(readSgt(runner.dir.read("picks.sgt")), 0.002) +
                              "tavpick: wrote picks.sgt as sgt\ntavpick: drew gather.png\ntavpick: drew t.png\n");
    const std::string png = "\x89PNG\r\n\x1a\n";
    EXPECT_EQ(runner.dir.read("gather.png").substr(0, png.size()), png);
    EXPECT_EQ(runner.dir.read("t.png").substr(0, png.size()), png);
    const RunResult first = runner.run(with(files, {"-q", "--plot", "first.png"}));
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_NE(runner.dir.read("first.png"), runner.dir.read("gather.png")) << "--record 2 drew the first record";
    const std::vector<std::string> before = entriesOf(runner.dir.path);
    const RunResult checked = runner.run(with(files, {"--check", "--plot", "other.png", "--record", "3"}));
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_NE(checked.out.find("tavpick: would draw other.png: the gather of field record 3\n"), std::string::npos)
        << checked.out;
    EXPECT_EQ(entriesOf(runner.dir.path), before);
}

// -q leaves out what was done, not what was found: the reciprocity lines
// stay when a pair differs by more than --reciprocity, each such pair named.
TEST(TavpickRun, QuietKeepsTheReciprocityFindings) {
    Runner runner;
    const std::vector<std::string> files = writeRefractionSurvey(runner.dir.path);
    const RunResult quiet = runner.run(with(files, {"-q", "-o", "picks.sgt"}));
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    const RunResult strict = runner.run(with(files, {"-q", "-o", "picks.sgt", "--reciprocity", "0.1"}));
    EXPECT_EQ(strict.status, 0);
    const std::string lines = reciprocityLines(readSgt(runner.dir.read("picks.sgt")), 0.0001);
    EXPECT_NE(lines.find(" differ by "), std::string::npos) << "no pair over 0.1 ms to show:\n" << lines;
    EXPECT_EQ(strict.err, lines);
}

// Through a pipe, PICKS is written directly, the same bytes as to a file.
TEST(TavpickRun, APipeGetsThePicksDirectly) {
    shelltest::TempDir dir("tavpick-pipe-");
    ASSERT_FALSE(dir.path.empty());
    const std::vector<std::string> files = writeRefractionSurvey(dir.path);
    std::string command = quoted(TAVPICK_EXE) + " -q";
    for (const std::string& file : files) command += " " + file;
    const shelltest::ShellRun toFile = shelltest::runShell(dir.path, dir.path, command + " -o picks.csv");
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    const shelltest::ShellRun piped =
        shelltest::runShell(dir.path, dir.path, command + " -o - --format csv | cat > piped.csv");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(shelltest::readFile(dir / "piped.csv"), shelltest::readFile(dir / "picks.csv"));
    const shelltest::ShellRun named =
        shelltest::runShell(dir.path, dir.path, command + " -o /dev/stdout --format csv | cat > named.csv");
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(shelltest::readFile(dir / "named.csv"), shelltest::readFile(dir / "picks.csv"));
}

// seg2sgy's SEG-Y and SU of the shots are picked alike: the same sgt
// PICKS, byte for byte, as from the field files.
TEST(TavpickRun, TheShotsAsSegyAndSuGiveTheSamePicks) {
    Runner runner;
    const std::vector<std::string> files = writeRefractionSurvey(runner.dir.path);
    ASSERT_EQ(runner.run(with(files, {"-q", "-o", "field.sgt"})).status, 0);
    const std::string reciprocity = reciprocityLines(readSgt(runner.dir.read("field.sgt")), 0.002);
    for (const bool su : {false, true}) {
        SCOPED_TRACE(su ? "SU" : "SEG-Y");
        const std::string converted = su ? "shots.su" : "shots.sgy";
        std::vector<std::string> convert = with({"-q"}, files);
        if (su) convert.push_back("--su");
        testplatform::ProcessStart start{SEG2SGY_EXE, with(convert, {"-o", converted}), runner.dir.path.string(),
                                         "/dev/null", "/dev/null", "/dev/null", std::nullopt};
        int status = -1;
        ASSERT_FALSE(testplatform::runProcess(start, status));
        ASSERT_EQ(status, 0);
        std::vector<std::string> pick = {converted, "-o", "converted.sgt"};
        if (su) pick.push_back("--su");
        const RunResult result = runner.run(pick);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, COUNTS + reciprocity + "tavpick: wrote converted.sgt as sgt\n");
        EXPECT_EQ(runner.dir.read("converted.sgt"), runner.dir.read("field.sgt"));
    }
}

// Given picks that join no trace are counted and the first ten named, on
// one line; the one that joins is written, and the run's status is 0.
TEST(TavpickRun, GivenPicksThatJoinNoTraceAreCountedAndNamed) {
    Runner runner;
    const std::vector<std::string> files = writeRefractionSurvey(runner.dir.path);
    std::string given = "3 # shot/geophone points\n#x y\n0 0\n4 0\n100 0\n13 # measurements\n#s g t err\n1 2 0.00675 0.0005\n";
    std::string named;
    for (int line = 9; line <= 20; ++line) {
        given += "1 3 0.1 0.001\n";  // a receiver at 100 m, where the survey has none
        if (line <= 18) named += (named.empty() ? "" : ", ") + std::string("given.sgt line ") + std::to_string(line);
    }
    runner.dir.write("given.sgt", given);
    const RunResult result = runner.run(with(files, {"--picks", "given.sgt", "-o", "picks.csv"}));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "tavpick: warning: 12 given picks join no trace: " + named + ", and 2 more\n"
                          "tavpick: 36 traces, 1 given (0 untrusted); left out: 35 with no given pick\n"
                          "tavpick: reciprocity: no pair of picked traces with source and receiver swapped\n"
                          "tavpick: wrote picks.csv as csv\n");
    const std::string csv = runner.dir.read("picks.csv");
    EXPECT_NE(csv.find("\nSHOT00001.DAT,1,2,0,0,0,4,0,0,4,0.00675,0.0005,"), std::string::npos) << csv;
}

// A file cut inside its last trace: that trace unreadable, counted, the
// others picked and written, and status 3; --check ends alike, writing
// nothing.
TEST(TavpickRun, AnUnreadableTraceIsCountedAndTheStatusIs3) {
    Runner runner;
    std::vector<std::string> files = writeRefractionSurvey(runner.dir.path);
    const std::string whole = runner.dir.read(files[0]);
    runner.dir.write("CUT.DAT", whole.substr(0, whole.size() - 40));
    files[0] = "CUT.DAT";
    const std::string damage = "tavpick: CUT.DAT: trace 12: 10 of its 1000 samples cannot be read: the file ends inside them\n";
    const RunResult result = runner.run(with(files, {"-o", "picks.sgt"}));
    EXPECT_EQ(result.status, 3) << result.err;
    const SgtFile sgt = readSgt(runner.dir.read("picks.sgt"));
    EXPECT_EQ(result.err, damage +
                              "tavpick: 36 traces, 32 picked (0 untrusted); left out: 1 unreadable, 3 with no arrival "
                              "above the noise\n" +
                              reciprocityLines(sgt, 0.002) + "tavpick: wrote picks.sgt as sgt\n");
    EXPECT_EQ(sgt.picks.size(), 32u);
    fs::remove(runner.dir / "picks.sgt");
    const std::vector<std::string> before = entriesOf(runner.dir.path);
    const RunResult checked = runner.run(with(files, {"--check", "-o", "picks.sgt"}));
    EXPECT_EQ(checked.status, 3) << checked.err;
    EXPECT_EQ(checked.err, damage);
    EXPECT_EQ(entriesOf(runner.dir.path), before);
}

// --check picks as the run does, prints what it found and would write, ends
// with the run's status and writes nothing.
TEST(TavpickRun, CheckEndsWithTheRunsStatusAndWritesNothing) {
    Runner runner;
    std::vector<std::string> files = writeRefractionSurvey(runner.dir.path);
    writeSilentShot(runner.dir / "SILENT.DAT");
    const std::string reciprocity = reciprocityOfRun(runner, files);
    const std::vector<std::string> before = entriesOf(runner.dir.path);
    const RunResult good = runner.run(with(files, {"--check", "-o", "picks.csv", "--traveltimes", "t.png"}));
    EXPECT_EQ(good.status, 0) << good.err;
    std::string found;
    for (const std::string& file : files)
        found += file + ": SEG-2, 12 traces, 1000 samples at 0.00025 s, metres; source from SOURCE_LOCATION; "
                        "receivers from RECEIVER_LOCATION\n";
    EXPECT_EQ(good.out, found + "tavpick: picker: window the whole trace, max velocity none, min offset 0 m\n" + COUNTS +
                            reciprocity + "tavpick: would write picks.csv as csv\ntavpick: would draw t.png: the travel times\n");
    EXPECT_EQ(good.err, "");
    const RunResult silent = runner.run({"SILENT.DAT", "--check", "-o", "picks.sgt", "--window", "0,50"});
    EXPECT_EQ(silent.status, 1) << silent.err;
    EXPECT_EQ(silent.out,
              "SILENT.DAT: SEG-2, 4 traces, 200 samples at 0.00025 s, metres; source from SOURCE_LOCATION; receivers "
              "from RECEIVER_LOCATION\n"
              "tavpick: picker: window 0 to 50 ms after the shot, max velocity none, min offset 0 m\n"
              "tavpick: 4 traces, 0 picked (0 untrusted); left out: 4 all zeros\n");
    EXPECT_EQ(silent.err, "tavpick: not one trace has a pick\n");
    EXPECT_EQ(entriesOf(runner.dir.path), before);
    // The run ends as --check said, and says so on standard error.
    const RunResult run = runner.run({"SILENT.DAT", "-o", "picks.sgt", "--window", "0,50"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tavpick: 4 traces, 0 picked (0 untrusted); left out: 4 all zeros\n"
                       "tavpick: not one trace has a pick; picks.sgt left as it was\n");
    EXPECT_EQ(entriesOf(runner.dir.path), before);
}

// --- stops, closed streams and memory ----------------------------------------------

// A stop while PICKS's temporary file is written: the program held by strace
// inside that write. The stop line, PICKS as it was, no temporary file
// left, and the end by the signal; each signal in a survey of its own.
TEST(TavpickStops, AStopWhilePicksIsWrittenLeavesPicksAsItWas) {
    if (const std::string why = heldcall::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    const auto prepare = [](const TempDir& dir) {
        const std::vector<std::string> files = writeRefractionSurvey(dir.path);
        dir.write("picks.sgt", "old picks\n");
        std::vector<std::string> command = {TAVPICK_EXE, "-q"};
        for (const std::string& file : files) command.push_back((dir.path / file).string());
        command.insert(command.end(), {"-o", (dir.path / "picks.sgt").string()});
        return command;
    };
    const auto temporaryPrefix = [](const TempDir& dir) { return fs::canonical(dir.path).string() + "/.picks.sgt."; };
    heldcall::Hold write;
    {
        const TempDir counted;
        write.when = heldcall::callNumber(prepare(counted), "write", temporaryPrefix(counted), 1, counted.path.string());
    }
    ASSERT_GT(write.when, 0) << "the temporary file was not written";
    const std::vector<int> signals = {SIGTERM, SIGINT, SIGHUP};
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<std::unique_ptr<heldcall::HeldProgram>> runs;
    for (std::size_t k = 0; k < signals.size(); ++k) {
        const TempDir& dir = *dirs.emplace_back(std::make_unique<TempDir>());
        heldcall::Hold hold = write;
        hold.filePrefix = temporaryPrefix(dir);
        runs.push_back(std::make_unique<heldcall::HeldProgram>(prepare(dir), hold, dir.path.string()));
    }
    const auto temporaryIn = [](const TempDir& dir) {
        for (const auto& entry : fs::directory_iterator(dir.path))
            if (entry.path().filename().string().rfind(".picks.sgt.", 0) == 0) return true;
        return false;
    };
    const std::vector<heldcall::Signalled> seen =
        heldcall::signalEachWhenHeld(runs, signals, [&](std::size_t k) { return temporaryIn(*dirs[k]); });
    for (std::size_t k = 0; k < signals.size(); ++k) {
        SCOPED_TRACE(strsignal(signals[k]));
        heldcall::HeldProgram& run = *runs[k];
        if (!run.missed.empty()) {
            ADD_FAILURE() << run.missed;
            continue;
        }
        EXPECT_TRUE(seen[k].fileThere) << "no temporary file while the write of it was held";
        EXPECT_TRUE(seen[k].whileHeld) << "the signal came after the held write:\n" << run.readLog();
        EXPECT_EQ(run.wait(), 128 + signals[k]);
        EXPECT_EQ(run.errorText(), "tavpick: stopped by signal " + std::to_string(signals[k]) + "; " +
                                       (fs::canonical(dirs[k]->path) / "picks.sgt").string() + " left as it was\n");
        EXPECT_EQ(dirs[k]->read("picks.sgt"), "old picks\n");
        EXPECT_FALSE(temporaryIn(*dirs[k]));
    }
}

// A stop once the picks are made, before PICKS is opened: held inside the
// write of the count line. The run's lines up to the stop, the stop line,
// PICKS as it was, and the end by the signal.
TEST(TavpickStops, AStopBeforePicksIsOpenedLeavesPicksAsItWas) {
    if (const std::string why = heldcall::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    const auto prepare = [](const TempDir& dir) {
        const std::vector<std::string> files = writeRefractionSurvey(dir.path);
        dir.write("picks.sgt", "old picks\n");
        std::vector<std::string> command = {TAVPICK_EXE};
        for (const std::string& file : files) command.push_back((dir.path / file).string());
        command.insert(command.end(), {"-o", (dir.path / "picks.sgt").string()});
        return command;
    };
    const auto errorsOf = [](const TempDir& dir) { return fs::canonical(dir.path).string() + ".stderr"; };
    heldcall::Hold write;
    {
        const TempDir counted;
        write.when = heldcall::callNumber(prepare(counted), "write", errorsOf(counted), 1, counted.path.string());
    }
    ASSERT_GT(write.when, 0) << "nothing was written on standard error";
    std::string reciprocity;
    {
        Runner reference;
        reciprocity = reciprocityOfRun(reference, writeRefractionSurvey(reference.dir.path));
    }
    const TempDir dir;
    write.filePrefix = errorsOf(dir);
    std::vector<std::unique_ptr<heldcall::HeldProgram>> runs;
    runs.push_back(std::make_unique<heldcall::HeldProgram>(prepare(dir), write, dir.path.string()));
    const std::vector<heldcall::Signalled> seen = heldcall::signalEachWhenHeld(runs, {SIGTERM}, [](std::size_t) { return true; });
    heldcall::HeldProgram& run = *runs[0];
    ASSERT_TRUE(run.missed.empty()) << run.missed;
    EXPECT_TRUE(seen[0].whileHeld) << "the signal came after the held write:\n" << run.readLog();
    EXPECT_EQ(run.wait(), 128 + SIGTERM);
    // The counts, then the reciprocity line, before the stop is looked at.
    EXPECT_EQ(run.errorText(), COUNTS + reciprocity + "tavpick: stopped by signal " + std::to_string(SIGTERM) + "; " +
                                   (dir.path / "picks.sgt").string() + " left as it was\n");
    EXPECT_EQ(dir.read("picks.sgt"), "old picks\n");
    EXPECT_EQ(entriesOf(dir.path).size(), 4u);  // the three shots and PICKS
}

// Started with a standard stream closed, tavpick writes the PICKS a run
// with every stream open writes, and ends alike.
TEST(TavpickStreams, AClosedStandardStreamChangesNothingWritten) {
    shelltest::TempDir dir("tavpick-streams-");
    ASSERT_FALSE(dir.path.empty());
    const fs::path inputs = dir / "inputs";
    fs::create_directories(inputs);
    const std::vector<std::string> files = writeRefractionSurvey(inputs);
    std::string command = quoted(TAVPICK_EXE);
    for (const std::string& file : files) command += " " + file;
    command += " -o picks.sgt";
    const fs::path open = dir / "open";
    fs::copy(inputs, open);
    const shelltest::ShellRun reference = shelltest::runShell(open, dir.path, command);
    ASSERT_EQ(reference.status, 0) << reference.err;
    const std::string picks = shelltest::readFile(open / "picks.sgt");
    ASSERT_FALSE(picks.empty());
    int made = 0;
    for (const char* closing : {" <&-", " >&-", " 2>&-"}) {
        SCOPED_TRACE(closing);
        const fs::path closed = dir / ("closed-" + std::to_string(made++));
        fs::copy(inputs, closed);
        const shelltest::ShellRun run = shelltest::runShell(closed, dir.path, command + closing);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(shelltest::readFile(closed / "picks.sgt"), picks);
    }
}

// Under `ulimit -v`, at every limit from the least tavpick starts with up
// to one it finishes under: each run writes PICKS in full, or ends with one
// "out of memory" line and status 1, PICKS as it was, no temporary file.
TEST(TavpickMemory, AFailedAllocationIsOneLineAndPicksAsItWas) {
#ifdef SEG2TAV_SANITIZE_BUILD
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no ulimit -v lets it start";
#endif
    shelltest::TempDir dir("tavpick-memory-");
    ASSERT_FALSE(dir.path.empty());
    const fs::path work = dir / "work";
    fs::create_directories(work);
    // Two shots of 96 traces of 64000 samples, 25 MB each: a gather's samples
    // need more than the plan's threads, so that some limit lets the threads
    // start and still leaves too little for the samples.
    seg2w::SurveySpec spec = refractionSpec();
    spec.fileCount = 2;
    spec.channels = 96;
    spec.samples = 64000;
    spec.refraction->spacing = 1;
    spec.refraction->sources = {0, 95};
    const std::vector<std::string> files = seg2w::writeSurvey(work.string(), spec);
    std::string arguments;
    for (const std::string& file : files) arguments += " " + file;
    arguments += " -o picks.sgt";
    const auto under = [&](int kilobytes, const std::string& what) {
        return shelltest::runShell(work, dir.path, "ulimit -v " + std::to_string(kilobytes) + " && " + quoted(TAVPICK_EXE) + what);
    };
    int limit = 2000;
    while (limit < 200000 && under(limit, " --version").status != 0) limit += 250;
    const std::string old = "old picks\n";
    shelltest::TempDir::write(work / "picks.sgt", old);
    const std::vector<std::string> before = entriesOf(work);
    int outOfMemory = 0;
    for (int step = 0; step < 400; ++step, limit += 250) {
        SCOPED_TRACE("ulimit -v " + std::to_string(limit));
        shelltest::TempDir::write(work / "picks.sgt", old);
        const shelltest::ShellRun run = under(limit, arguments);
        EXPECT_EQ(entriesOf(work), before) << "a temporary file left behind";
        if (run.status == 0) {
            EXPECT_NE(shelltest::readFile(work / "picks.sgt"), old);
            break;
        }
        EXPECT_EQ(run.status, 1) << run.err;
        ASSERT_FALSE(run.err.empty());
        // The run's lines may come first; the failure is the last line, and the only one.
        const std::size_t lastLine = run.err.rfind('\n', run.err.size() >= 2 ? run.err.size() - 2 : 0);
        const std::string last = run.err.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
        // A thread that cannot start for want of address space is refused alike.
        const bool noThread = last.rfind("tavpick: cannot start a thread", 0) == 0;
        EXPECT_TRUE(last.rfind("tavpick: out of memory", 0) == 0 || noThread) << run.err;
        EXPECT_EQ(run.err.find("out of memory"), run.err.rfind("out of memory")) << run.err;
        EXPECT_EQ(shelltest::readFile(work / "picks.sgt"), old);
        if (::testing::Test::HasFailure()) return;
        if (!noThread) ++outOfMemory;
        if (step == 399) ADD_FAILURE() << "tavpick did not finish under any limit tried";
    }
    EXPECT_GT(outOfMemory, 0) << "no limit made tavpick run out of memory";
}

}  // namespace
