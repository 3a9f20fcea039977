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
#include "tavinfo_fixture.h"
#include "tavfile/option_scanner.h"
#include "tavinfo/command_line.h"
#include "tavinfo/header_listing.h"
#include "tavinfo/shot_plot.h"

namespace {

using tavinfotest::field;
using tavinfotest::INFINITE;
using tavinfotest::NOT_A_NUMBER;
using tavinfotest::Outcome;
using tavinfotest::run;
using tavinfotest::TavinfoTest;
using tavinfotest::tavRecord;
using tavinfotest::TraceFields;
using tavinfotest::twoShots;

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
    EXPECT_EQ(unwritable.err, "tavinfo: cannot create a temporary file in " + path("no/such") +
                                  ": No such file or directory\n");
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
