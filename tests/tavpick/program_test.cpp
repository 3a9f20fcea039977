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
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "seg2_writer.h"
#include "seg2sgy/shell_run.h"
#include "support/held_call.h"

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

constexpr int CHANNELS = 24;
constexpr double SPACING = 2.0;     // m between receivers, the first at 0
constexpr double INTERVAL = 0.00025;
constexpr std::uint32_t SAMPLES = 1000;
constexpr double V1 = 500, V2 = 2000, INTERCEPT = 0.02;  // m/s, m/s, s

// The first arrival of a two-layer refraction: the direct wave, then the
// head wave past the crossover.
double arrival(double offset) { return std::min(offset / V1, offset / V2 + INTERCEPT); }

// One shot: a causal wavelet at each trace's arrival on noise of 1 % of
// its peak, the same bytes for the same shot. A dead channel (from 1)
// holds zeros.
std::string refractionShot(double sourceX, int shot, int deadChannel = 0) {
    seg2w::FileSpec file;
    file.strings = {seg2w::text("ACQUISITION_DATE 12/JAN/2024"), seg2w::text("ACQUISITION_TIME 09:30:00"),
                    seg2w::text("UNITS METERS")};
    std::uint32_t state = 12345u + static_cast<std::uint32_t>(shot) * 977u;
    const auto noise = [&state] {
        state = state * 1664525u + 1013904223u;
        return (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 2;
    };
    for (int channel = 1; channel <= CHANNELS; ++channel) {
        const double receiverX = SPACING * (channel - 1);
        const double offset = std::fabs(receiverX - sourceX);
        const double onset = arrival(offset);
        const double amplitude = 1000 / (1 + offset / 10);
        std::vector<double> values(SAMPLES);
        for (std::uint32_t k = 0; k < SAMPLES; ++k) {
            const double t = k * INTERVAL;
            double value = 0.01 * 1000 / (1 + 46.0 / 10) * noise();
            if (t >= onset) value += amplitude * std::sin(2 * M_PI * 80 * (t - onset)) * std::exp(-(t - onset) / 0.015);
            values[k] = channel == deadChannel ? 0.0 : value;
        }
        char receiver[32], source[32];
        std::snprintf(receiver, sizeof receiver, "%.2f", receiverX);
        std::snprintf(source, sizeof source, "%.2f", sourceX);
        file.traces.push_back(seg2w::makeTrace(
            4, values,
            {seg2w::text("CHANNEL_NUMBER " + std::to_string(channel)), seg2w::text("SAMPLE_INTERVAL 0.00025"),
             seg2w::text("DELAY 0"), seg2w::text("RECEIVER_LOCATION " + std::string(receiver)),
             seg2w::text("SOURCE_LOCATION " + std::string(source)),
             seg2w::text("RECEIVER_STATION_NUMBER " + std::to_string(channel)),
             seg2w::text("SOURCE_STATION_NUMBER " + std::to_string(100 + shot))}));
    }
    return seg2w::buildSeg2(file);
}

// Three shots, at the first receiver, the middle and the last: their
// traces between the shot points are swapped pairs.
std::vector<std::string> writeRefractionSurvey(const fs::path& directory) {
    const double sources[] = {0, 22, 46};
    std::vector<std::string> names;
    for (int shot = 0; shot < 3; ++shot) {
        names.push_back("SHOT" + std::to_string(shot + 1) + ".DAT");
        seg2w::writeFile((directory / names.back()).string(), refractionShot(sources[shot], shot + 1));
    }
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
             seg2w::text("RECEIVER_LOCATION " + std::to_string(channel)), seg2w::text("SOURCE_LOCATION 0")}));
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
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "tavpick: " + c.text + "; try 'tavpick --help'\n");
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

}  // namespace
