#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <sstream>

#include "seg2writer/seg2_writer.h"
#include "support/held_call.h"
#include "segy_file_builder.h"
#include "tav_file_builder.h"
#include "tavinfo_fixture.h"
#include "cli/option_scanner.h"
#include "tavinfo/program.h"
#include "tavinfo/header_listing.h"
#include "tavinfo/shot_plot.h"
#include "tavinfo/tav_traces.h"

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
                   rlim_t fileSizeLimit = 0, const std::string& cacheHome = "") {
    // The child only redirects its output, sets limits and starts the program. It leaves by _exit
    // on failure, so the copy of the test process neither flushes inherited stream buffers nor
    // runs exit handlers.
    const pid_t child = fork();
    if (child == 0) {
        if (!cacheHome.empty()) setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
        const int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFile = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // 126 and 127 below mean the program never ran; they stand apart from the statuses 0, 1
        // and 2 that the tests expect of it.
        if (out < 0 || errFile < 0) _exit(126);
        dup2(out, 1);
        dup2(errFile, 2);
        if (fileSizeLimit > 0) {
            // A write past the cap then fails with EFBIG instead of a signal.
            std::signal(SIGXFSZ, SIG_IGN);
            // An ignored signal and a resource limit both survive execv, so setting them here puts
            // them in force for the program. The test process itself stays without a cap.
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // Under LeakSanitizer the table of suppressions would follow on standard error.
        if (const char* lsan = std::getenv("LSAN_OPTIONS")) {
            // The option is appended after a colon, so options already set in the environment stay
            // in force.
            setenv("LSAN_OPTIONS", (std::string(lsan) + ":print_suppressions=0").c_str(), 1);
        }
        // execv wants an array of char* that ends in a null pointer, but does not change the
        // strings, hence the casts. The pointers stay valid because args outlives the call.
        std::vector<char*> argv{const_cast<char*>(TAVINFO_EXE)};
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(TAVINFO_EXE, argv.data());
        _exit(127);
    }
    int status = 0;
    // Standard error is read only after the child has ended, so the text is complete.
    waitpid(child, &status, 0);
    std::ifstream errIn(errPath, std::ios::binary);
    std::string err((std::istreambuf_iterator<char>(errIn)), std::istreambuf_iterator<char>());
    // Standard output stays empty in the result because it went to stdoutPath. A death by signal
    // is given the way shells do, as 128 plus the signal: SIGTERM, 15, becomes 143.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), "", err};
}

// Width and height from the PNG's IHDR chunk, after checking the signature.
bool pngSize(const std::string& path, std::uint32_t& width, std::uint32_t& height) {
    std::ifstream in(path, std::ios::binary);
    // 24 bytes reach just to the end of the height: 8 of signature, 4 of chunk length, 4 of chunk
    // type, then width at 16 and height at 20. A shorter file sets the stream's fail state and
    // gives false, with width and height left as they were.
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!in || !std::equal(signature, signature + 8, head) || std::string(head + 12, head + 16) != "IHDR") {
        return false;
    }
    // PNG stores numbers with the high byte first: 00 00 02 80 is 640. The bytes are widened to
    // unsigned before the shift, so a high bit cannot run into the sign of an int.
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
    // With neither --ssn nor --file given, the first shot is drawn: SSN 7 with its three traces.
    EXPECT_EQ(result.out, "Wrote " + path("shot.png") + " (640 x 480): 3 traces of SSN 7\n");
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(pngSize(path("shot.png"), width, height));
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 480u);

    // File number 4 belongs to the second shot, SSN 8. No size is given here, so the picture has
    // the default 1200 x 800.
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
    // Neither of the failed plots above may leave a picture, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(path("none.png")));

    // The picture is first made as a temporary file in the directory it is meant for, so the
    // message names that directory and not the picture.
    const Outcome unwritable = run({"--plot", path("no/such/dir.png"), tav});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.err, "tavinfo: cannot create a temporary file in " + path("no/such") +
                                  ": No such file or directory\n");
}

// Dark pixels in a PNG, read back through cairo.
long darkPixels(const std::string& path) {
    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    // -1 marks a picture that cannot be read, so it cannot be taken for a blank one with 0 dark
    // pixels.
    long dark = -1;
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
        dark = 0;
        const unsigned char* data = cairo_image_surface_get_data(image);
        // Cairo may pad its rows, so a row starts at y * stride and not at y * 4 * width.
        const int stride = cairo_image_surface_get_stride(image);
        for (int y = 0; y < cairo_image_surface_get_height(image); ++y) {
            for (int x = 0; x < cairo_image_surface_get_width(image); ++x) {
                if (data[y * stride + 4 * x + 1] < 64) ++dark;  // green channel of a grey picture
            }
        }
    }
    // Cairo returns a surface object even when loading failed, so it is released on both paths.
    cairo_surface_destroy(image);
    return dark;
}

TEST_F(TavinfoTest, PlotFillsPositiveLobesOnly) {
    auto plotOf = [&](const std::string& name, float value) {
        std::vector<float> samples(200, value);
        samples.back() = 0;  // not flat, which would lie on its axis
        const std::string tav = file(name + ".tav", tavRecord({.channel = 1, .samples = samples}) +
                                                        tavRecord({.channel = 2, .samples = samples}));
        EXPECT_EQ(run({"--plot", path(name + ".png"), tav, "--width", "400", "--height", "300", "--fill"}).status, 0);
        return darkPixels(path(name + ".png"));
    };
    const long positive = plotOf("positive", 1.0f);
    const long negative = plotOf("negative", -1.0f);
    ASSERT_GT(negative, 0);
    // Two filled areas of roughly 60 x 200 pixels against two thin lines.
    EXPECT_GT(positive - negative, 10000);
}

TEST_F(TavinfoTest, StandardOutputThatCannotBeWrittenIsStatusOne) {
    // Writes to this device fail with "no space left", which is how the test gets a failing
    // standard output without filling a disk.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::string tav = file("two.tav", twoShots());
    // Each mode prints something, be it only the line that a picture was written, so each must
    // notice the failed write. Buffered output may fail as late as the final flush, which is why
    // the built program is run and not the in-process call.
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
    // The link's target is relative and so resolves in the link's own directory, which is also
    // where two.tav lies.
    std::filesystem::create_symlink("two.tav", path("link.tav"));
    std::filesystem::create_hard_link(tav, path("hard.tav"));
    // Each pair is the picture's path and the input's. The two name one file by the same path,
    // through a symbolic link on either side, through a hard link and by a path with an extra dot,
    // so comparing the names as text would miss four of the five.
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
        // The refusal must come before anything is written: the input keeps its bytes, the link
        // stays a link, and the listing after the loop shows no temporary file left behind.
        EXPECT_EQ(tavtest::readFile(tav), bytes);
        EXPECT_TRUE(std::filesystem::is_symlink(path("link.tav")));
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"hard.tav", "link.tav", "two.tav"}));
}

TEST_F(TavinfoTest, FailedPlotLeavesNoPictureBehind) {
    const std::string tav = file("two.tav", twoShots());
    // The font cache is made once without the cap, in a directory of this
    // test's own: under the cap its writing would fail and say so.
    std::string cacheHome;
    // A true result is an error, so the test goes on only once the directory exists.
    ASSERT_FALSE(testplatform::makeTemporaryDirectory(platform::temporaryDirectory(), "tavinfo_font_cache_", cacheHome));
    // The destructor removes the cache also when a failed ASSERT returns early from the test. The
    // cache lies outside the test's directory, so it does not turn up in the entries checked
    // below.
    struct RemoveCache {
        std::string path;
        ~RemoveCache() { std::filesystem::remove_all(path); }
    } removeCache{cacheHome};
    // The picture goes to /dev/null, so this run fills the font cache and leaves nothing in the
    // test's directory. The 0 means no cap.
    ASSERT_EQ(runProgram({"--plot", "/dev/null", tav}, "/dev/null", "/dev/null", 0, cacheHome).status, 0);
    // The encoder fails once the picture passes the cap on file size.
    const Outcome fresh =
        runProgram({"--plot", path("shot.png"), tav}, path("out.txt"), path("err.txt"), 2000, cacheHome);
    EXPECT_EQ(fresh.status, 1);
    EXPECT_EQ(fresh.err, "tavinfo: cannot write " + path("shot.png") + ": File too large\n");
    // Only the input and the two output files remain: neither shot.png nor its temporary file may
    // be left.
    EXPECT_EQ(entries(), (std::vector<std::string>{"err.txt", "out.txt", "two.tav"}));

    // An older picture stays as it was.
    file("old.png", "old picture");
    const Outcome over = runProgram({"--plot", path("old.png"), tav}, path("out.txt"), path("err.txt"), 2000, cacheHome);
    EXPECT_EQ(over.status, 1);
    // The new picture takes the old one's place only once it is complete, so a failure on the way
    // leaves the old bytes alone.
    EXPECT_EQ(tavtest::readFile(path("old.png")), "old picture");
    EXPECT_EQ(entries(), (std::vector<std::string>{"err.txt", "old.png", "out.txt", "two.tav"}));

    // Without the cap it is replaced, and a link to it is written through.
    std::filesystem::create_symlink("old.png", path("latest.png"));
    EXPECT_EQ(run({"--plot", path("latest.png"), tav}).status, 0);
    // The link must still be a link, and the new picture must be found under old.png, the name it
    // points to. Putting the temporary file in place of latest.png itself would break both.
    EXPECT_TRUE(std::filesystem::is_symlink(path("latest.png")));
    std::uint32_t width = 0, height = 0;
    EXPECT_TRUE(pngSize(path("old.png"), width, height));
    EXPECT_EQ(entries(), (std::vector<std::string>{"err.txt", "latest.png", "old.png", "out.txt", "two.tav"}));
}

// The temporary picture goes before the program ends by the signal; an older
// picture stays as it was. The signal comes while the picture is written,
// the program held by strace inside its second write of it; one plot for
// each signal, run at once, each acted on the moment it is held.
TEST_F(TavinfoTest, AStopSignalRemovesTheTemporaryPicture) {
    if (const std::string why = heldcall::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    const auto prepare = [this](const std::filesystem::path& dir) {
        std::filesystem::create_directory(dir);
        const std::string tav = file(dir.filename().string() + "/two.tav", twoShots());
        file(dir.filename().string() + "/old.png", "old picture");
        return std::vector<std::string>{TAVINFO_EXE, "--plot", (dir / "old.png").string(), "--width", "800", "--height",
                                        "600", tav};
    };
    const auto temporaryPrefix = [](const std::filesystem::path& dir) {
        return std::filesystem::canonical(dir).string() + "/.old.png.";
    };
    // A run to the end tells which write is the temporary picture's second.
    heldcall::Hold hold;
    const std::filesystem::path counted = dir_ / "counted";
    const std::vector<std::string> command = prepare(counted);
    hold.when = heldcall::callNumber(command, "write", temporaryPrefix(counted), 2, counted.string());
    ASSERT_GT(hold.when, 0) << "the temporary picture was not written twice";
    const std::vector<int> signals = {SIGTERM, SIGINT, SIGHUP};
    std::vector<std::filesystem::path> dirs;
    std::vector<std::unique_ptr<heldcall::HeldProgram>> runs;
    for (const int signal : signals) {
        const std::filesystem::path& dir = dirs.emplace_back(dir_ / ("signal-" + std::to_string(signal)));
        const std::vector<std::string> held = prepare(dir);
        hold.filePrefix = temporaryPrefix(dir);
        runs.push_back(std::make_unique<heldcall::HeldProgram>(held, hold, dir.string()));
    }
    const auto temporaryIn = [](const std::filesystem::path& dir) {
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.path().filename().string().rfind(".old.png.", 0) == 0) return true;
        return false;
    };
    const std::vector<heldcall::Signalled> seen =
        heldcall::signalEachWhenHeld(runs, signals, [&](std::size_t k) { return temporaryIn(dirs[k]); });
    for (std::size_t k = 0; k < signals.size(); ++k) {
        SCOPED_TRACE(strsignal(signals[k]));
        heldcall::HeldProgram& run = *runs[k];
        if (!run.missed.empty()) {
            ADD_FAILURE() << run.missed;
            continue;
        }
        EXPECT_TRUE(seen[k].fileThere) << "no temporary picture while its write was held";
        EXPECT_TRUE(seen[k].whileHeld) << "the signal came after the held write:\n" << run.readLog();
        EXPECT_EQ(run.wait(), 128 + signals[k]);
        EXPECT_EQ(run.errorText(), "");
        EXPECT_EQ(tavtest::readFile((dirs[k] / "old.png").string()), "old picture");
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dirs[k])) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"old.png", "two.tav"}));
    }
}

TEST_F(TavinfoTest, FileNameThatIsNotUtf8IsDrawn) {
    std::vector<float> wave(400);
    for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    const std::string bytes = tavRecord({.channel = 1, .samples = wave}) + tavRecord({.channel = 2, .samples = wave});
    const std::string plain = file("mesure.tav", bytes);
    // In Latin-1 the byte E9 is a whole letter, but in UTF-8 it opens a three-byte sequence that
    // the following "s" does not continue. The name on disk keeps this byte; only the title text
    // has to be made valid.
    const std::string latin1 = file("m\xe9sure.tav", bytes);
    const Outcome good = run({"--plot", path("good.png"), plain, "--fill"});
    ASSERT_EQ(good.status, 0) << good.err;
    const Outcome odd = run({"--plot", path("odd.png"), latin1, "--fill"});
    ASSERT_EQ(odd.status, 0) << odd.err;
    // The same traces drawn: all but the title's one letter alike.
    const long expected = darkPixels(path("good.png"));
    // The floor rules out a blank or unreadable picture, for which the comparison below would mean
    // little.
    ASSERT_GT(expected, 10000);
    EXPECT_NEAR(darkPixels(path("odd.png")), expected, 200);
}

TEST(ValidUtf8, ReplacesEveryByteThatIsNotPartOfASequence) {
    // Each byte that is not part of a valid sequence becomes its own U+FFFD, the bytes EF BF BD.
    // So a euro sign cut after two bytes gives two of them, and an encoded surrogate gives three,
    // while valid text of two, three and four byte sequences passes unchanged.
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
            // The phase depends on i / count, so both lengths hold the same three periods and
            // should give the same picture.
            samples[i] = static_cast<float>(std::sin(6 * std::numbers::pi * static_cast<double>(i) / count));
        }
        return samples;
    };
    // The height of 402 less 78 at the top and 24 at the bottom leaves 300 rows: 600 samples are 2
    // per row, and 15000 are 50 per row.
    const std::vector<std::string> size = {"--width", "400", "--height", "402", "--fill"};  // 300 rows of traces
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
    // The two may differ by 3 percent, since the edges of the curve need not fall on the same
    // pixels.
    EXPECT_NEAR(enveloped, exact, 0.03 * exact);

    // A one-sample spike in a quiet trace stays in its row.
    std::vector<float> quiet(15000, 0.0f);
    const double flat = plot(file("flat.tav", tavRecord({.samples = quiet})), "flat.png");
    // Thinning the trace to one sample out of 50 would most likely miss this one; a minimum and a
    // maximum for each row cannot.
    quiet[12345] = 1;
    const std::string spikeTav = file("spike.tav", tavRecord({.samples = quiet}));
    EXPECT_GT(plot(spikeTav, "spike.png"), flat + 30);

    tavinfo::PlotOptions options;
    // The same height as in the plots above, so that the gather has the same 300 rows; the width
    // does not matter for the values checked here.
    options.height = 402;
    std::ifstream in(spikeTav, std::ios::binary);
    const tavinfo::ShotGather gather = tavinfo::collectShot(in, {}, options);
    ASSERT_EQ(gather.traces.size(), 1u);
    EXPECT_EQ(gather.rows, 300);
    const tavinfo::PlotTrace& trace = gather.traces.front();
    EXPECT_TRUE(trace.envelope);
    EXPECT_EQ(trace.sampleCount, 15000);
    ASSERT_EQ(trace.values.size(), 600u);  // a min and a max per row
    // Sample 12345 falls in row 12345 * 300 / 15000 = 246, rounded down. Each row holds its
    // minimum and then its maximum, so the spike is at index 2 * 246 + 1 = 493.
    EXPECT_EQ(trace.values[2 * (12345 * 300 / 15000) + 1], 1.0f);
}

}  // namespace

namespace {

// The columns of dark pixels in pixel row y, and the rows in column x.
std::vector<int> darkInRow(const std::string& png, int y) {
    // The columns come in rising order. An unreadable picture gives an empty list, so a test that
    // looks for dark pixels fails. The row must lie inside the picture, since y goes straight into
    // the address.
    std::vector<int> columns;
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
        const unsigned char* data = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        for (int x = 0; x < cairo_image_surface_get_width(image); ++x) {
            if (data[y * stride + 4 * x + 1] < 64) columns.push_back(x);
        }
    }
    cairo_surface_destroy(image);
    return columns;
}

// The counterpart of darkInRow, with the same threshold for dark and the same empty list for an
// unreadable picture; x must lie inside the picture.
std::vector<int> darkInColumn(const std::string& png, int x) {
    std::vector<int> rows;
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
        const unsigned char* data = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        for (int y = 0; y < cairo_image_surface_get_height(image); ++y) {
            if (data[y * stride + 4 * x + 1] < 64) rows.push_back(y);
        }
    }
    cairo_surface_destroy(image);
    return rows;
}

// The plot area of a W x H picture: 74 pixels at the left, 24 at the right,
// 78 at the top and 24 at the bottom.
constexpr int PLOT_LEFT = 74;
// With the 24 pixels at the bottom this leaves H - 102 rows for the traces: 400 in a picture 502
// high.
constexpr int PLOT_TOP = 78;

TEST_F(TavinfoTest, TheTitleNamesTheShotAndWhatWasDoneToTheAmplitudes) {
    const std::string tav = file("two.tav", twoShots());
    const struct {
        std::vector<std::string> options;
        const char* amplitudes;
    } cases[] = {
        {{}, "each trace to its peak"},
        {{"--normalize", "shot", "--fill"}, "one scale for the shot, variable area"},
        {{"--agc", "250", "--clip", "3", "--gain-power", "2"}, "t^2, AGC 250 ms, clip 3 x RMS, each trace to its peak"},
        {{"--agc", "0.5"}, "AGC 0.5 ms, each trace to its peak"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--plot", path("t.png"), tav, "--width", "500", "--height", "300"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(c.amplitudes);
        ASSERT_EQ(run(args).status, 0);
        std::uint32_t width = 0, height = 0;
        ASSERT_TRUE(pngSize(path("t.png"), width, height));
        EXPECT_EQ(width, 500u);
        EXPECT_EQ(height, 300u);

        tavinfo::PlotOptions options;
        options.title = "two.tav";
        if (c.options.size() > 1 && c.options[1] == "shot") options.normalization = tavinfo::Normalization::SHOT;
        options.fill = std::find(c.options.begin(), c.options.end(), "--fill") != c.options.end();
        for (std::size_t i = 0; i + 1 < c.options.size(); ++i) {
            const double value = std::atof(c.options[i + 1].c_str());
            if (c.options[i] == "--agc") options.gains.agcWindowMs = value;
            if (c.options[i] == "--clip") options.gains.clipFactor = value;
            if (c.options[i] == "--gain-power") options.gains.timePower = value;
        }
        std::ifstream in(tav, std::ios::binary);
        const tavinfo::ShotGather gather = tavinfo::collectShot(in, {}, options);
        const tavinfo::PlotTitle title = tavinfo::plotTitleOf(gather, options);
        EXPECT_EQ(title.main, "two.tav   SSN 7   file 3   interval 250 us   3 traces");
        EXPECT_EQ(title.amplitudes, c.amplitudes);
    }
    const std::vector<std::vector<std::string>> refused = {
        {"--agc", "0"}, {"--agc", "-5"}, {"--clip", "1e3"}, {"--gain-power", "11"}, {"--gain-power", "x"},
        {"--x", "depth"}, {"--fill", "--headers"}, {"--agc", ".", "--plot", path("t.png")}};
    for (const auto& options : refused) {
        std::vector<std::string> args = options;
        if (std::find(args.begin(), args.end(), "--headers") == args.end() &&
            std::find(args.begin(), args.end(), "--plot") == args.end()) {
            args.insert(args.end(), {"--plot", path("t.png")});
        }
        args.push_back(tav);
        SCOPED_TRACE(options.front() + " " + options.back());
        const Outcome result = run(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find("; try 'tavinfo --help'\n"), std::string::npos) << result.err;
    }
}

// A delay of -50 ms puts time zero a quarter down a plot of -50 to 150 ms.
TEST_F(TavinfoTest, TheTimeAxisStartsAtTheDelay) {
    for (const int delay : {0, -50, 20}) {
        SCOPED_TRACE(delay);
        // 201 samples at 1 ms span 200 ms, and so half a millisecond for each of the 400 rows.
        std::vector<float> samples(201, 0.0f);
        // This is the index of the sample at time zero: 50 for a delay of -50 ms. With a delay of
        // 0 or 20 the spike is the first sample, which belongs at the top edge because the axis
        // starts at the delay.
        const std::size_t zero = delay < 0 ? static_cast<std::size_t>(-delay) : 0;
        samples[zero] = 1;
        const std::string tav =
            file("d.tav", tavRecord({.interval = 1000, .samples = samples, .overrides = {{55, static_cast<std::int16_t>(delay)}}}));
        // The picture is 400 wide, which leaves 400 - 74 - 24 = 302 pixels for the plot, so a lone
        // trace has its baseline in the middle, at 74 + 151 = 225.
        ASSERT_EQ(run({"--plot", path("d.png"), tav, "--width", "400", "--height", "502", "--fill"}).status, 0);
        // The filled spike reaches 60 pixels right of the baseline at 225.
        std::vector<int> rows = darkInColumn(path("d.png"), 225 + 30);
        // The frame's lines are dark in this column too and would shift the mean taken below.
        std::erase_if(rows, [](int y) { return y <= PLOT_TOP + 1 || y >= 502 - 24 - 1; });  // the frame and above
        if (delay >= 0) rows.push_back(PLOT_TOP);  // the spike at the top edge, under the frame
        ASSERT_FALSE(rows.empty());
        // Time zero lies 50 of 200 ms down the axis, so the spike is expected at row 78 + 100 =
        // 178. The mean of its first and last dark rows is its centre, however thick it is drawn.
        const double expected = PLOT_TOP + (delay < 0 ? 0.25 * 400 : 0);
        EXPECT_NEAR((rows.front() + rows.back()) / 2.0, expected, 3);
    }
}

// The columns from x0 to x1 with a pixel drawn (darker than the time lines'
// light grey) between rows y0 and y1.
std::vector<int> drawnColumns(const std::string& png, int x0, int x1, int y0, int y1) {
    std::vector<int> columns;
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
        const unsigned char* data = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        for (int x = x0; x <= x1; ++x) {
            for (int y = y0; y <= y1; ++y) {
                if (data[y * stride + 4 * x + 1] < 200) {
                    columns.push_back(x);
                    break;
                }
            }
        }
    }
    cairo_surface_destroy(image);
    return columns;
}

// Six traces 60 pixels apart, baselines at 104, 164, ... 404: wavelets at
// 104 and 344, a flat trace (a constant 7) at 224, dead traces between.
// Between two neighbouring axes only the trace of the middle one is drawn.
TEST_F(TavinfoTest, NoTraceReachesAnotherTracesAxis) {
    std::vector<float> wavelet(200, 0.0f);
    for (std::size_t i = 50; i < 90; ++i) {
        const double t = static_cast<double>(i - 50);
        wavelet[i] = static_cast<float>(std::exp(-t / 15) * std::sin(2 * std::numbers::pi * t / 20));
    }
    const std::vector<float> dead(200, 0.0f);
    const std::vector<std::vector<float>> shot = {wavelet, dead, std::vector<float>(200, 7.0f), dead, wavelet, dead};
    std::string bytes;
    for (std::size_t i = 0; i < shot.size(); ++i) {
        bytes += tavRecord({.channel = static_cast<std::int16_t>(i + 1), .samples = shot[i]});
    }
    const std::string tav = file("n.tav", bytes);
    // Above the findings' words at the foot.
    constexpr int HEIGHT = 400, FIRST_ROW = PLOT_TOP + 2, LAST_ROW = HEIGHT - 24 - 60;
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--fill"}, {"--qc"}}) {
        SCOPED_TRACE(extra.empty() ? "plain" : extra.front());
        std::vector<std::string> args = {"--plot", path("n.png"), tav, "--width", "458", "--height", std::to_string(HEIGHT)};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_EQ(run(args).status, 0);
        // The flat trace: one line down its own axis.
        EXPECT_EQ(drawnColumns(path("n.png"), 164 + 2, 284 - 2, FIRST_ROW, LAST_ROW), (std::vector<int>{223, 224}));
        // The wavelet swings out either way, 54 pixels at most.
        const std::vector<int> wiggle = drawnColumns(path("n.png"), 284 + 2, 404 - 2, FIRST_ROW, LAST_ROW);
        ASSERT_FALSE(wiggle.empty());
        EXPECT_GE(wiggle.front(), 344 - 55);
        EXPECT_LE(wiggle.front(), 344 - 20);
        EXPECT_LE(wiggle.back(), 344 + 55);
        EXPECT_GE(wiggle.back(), 344 + 50);
    }
}

TEST_F(TavinfoTest, TracesStandByOffsetWhenAsked) {
    // Receivers 10, 20 and 50 units from a source at 0 (words 93 and 96 in
    // tenths), recorded in the order 3, 1, 2.
    auto trace = [](std::int16_t channel, std::int16_t receiverTenths) {
        std::vector<float> samples(100, 1.0f);
        samples.back() = 0;  // not flat, which would lie on its axis
        return tavRecord({.channel = channel, .samples = samples, .overrides = {{93, receiverTenths}, {96, 0}}});
    };
    const std::string tav = file("o.tav", trace(3, 500) + trace(1, 100) + trace(2, 200));
    // 60 offset units over 602 pixels: baselines at 174, 274 and 574, each
    // with a filled band 60 pixels wide at its right.
    ASSERT_EQ(run({"--plot", path("o.png"), tav, "--width", "700", "--height", "400", "--x", "offset", "--fill"}).status,
              0);
    const std::vector<int> columns = darkInRow(path("o.png"), 250);
    auto near = [&](int x) {
        return std::any_of(columns.begin(), columns.end(), [&](int c) { return std::abs(c - x) <= 1; });
    };
    for (const int baseline : {PLOT_LEFT + 100, PLOT_LEFT + 200, PLOT_LEFT + 500}) {
        EXPECT_TRUE(near(baseline + 30)) << baseline;
    }
    EXPECT_FALSE(near(PLOT_LEFT + 301 + 30));  // where an even spacing would put the second
    // Without positions --x offset is refused.
    const Outcome none = run({"--plot", path("n.png"), file("n.tav", twoShots()), "--x", "offset"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("--x offset needs the positions of every trace"), std::string::npos) << none.err;
    EXPECT_FALSE(std::filesystem::exists(path("n.png")));
}

// Traces 10 and 11 of this recording agree with both neighbours (+0.8 to
// +0.94) once shifted by their first-break moveout of 10-13 ms; at zero lag
// they read as reversed.
TEST_F(TavinfoTest, QcTakesMoveoutForNoReversal) {
    const std::filesystem::path recording = std::filesystem::path(SEG2TAV_SHARED_DIR) / "real-seg2" / "refrapy_fe02_1.dat";
    if (!std::filesystem::exists(recording)) GTEST_SKIP() << "no real recording at " << recording.string();
    const Outcome qc = run({"--qc", recording.string()});
    ASSERT_EQ(qc.status, 0) << qc.err;
    EXPECT_EQ(qc.out.find("(channel 10): reversed"), std::string::npos) << qc.out;
    EXPECT_EQ(qc.out.find("(channel 11): reversed"), std::string::npos) << qc.out;
}

TEST_F(TavinfoTest, QcWithAPlotMarksTheFindings) {
    std::vector<float> wave(300);
    for (std::size_t i = 0; i < wave.size(); ++i) {
        const double t = static_cast<double>(i);
        wave[i] = static_cast<float>(std::exp(-0.02 * t) * std::sin(0.2 * t));  // decays, as a recording does
    }
    const std::string tav = file("q.tav", tavRecord({.channel = 1, .samples = wave}) +
                                              tavRecord({.channel = 2, .samples = std::vector<float>(300, 0.0f)}) +
                                              tavRecord({.channel = 3, .samples = wave}));
    const Outcome result = run({"--plot", path("q.png"), tav, "--qc"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("trace 2 (channel 2): dead\nWrote "), std::string::npos) << result.out;
    std::ifstream in(tav, std::ios::binary);
    tavinfo::ShotGather gather = tavinfo::collectShot(in, {}, {});
    std::ifstream again(tav, std::ios::binary);
    const auto shot = tavinfo::markFindings(gather, tavinfo::checkTavFile(again).traces);
    ASSERT_EQ(shot.size(), 3u);
    EXPECT_EQ(gather.traces[1].finding, "dead");
    EXPECT_EQ(gather.traces[0].finding, "");
}

}  // namespace

namespace {

// Rev 2's 62.5 us, from the binary header (the trace headers hold 62) or
// from each trace's extension, is the interval of the summary and the plot.
TEST_F(TavinfoTest, Rev2ExactIntervalIsTheIntervalEverywhere) {
    const std::vector<double> wave = {0, 100, -100, 50, -50, 25, -25, 0};
    std::vector<segytest::SegyTrace> traces;
    for (int channel = 1; channel <= 2; ++channel) {
        traces.push_back({.fieldRecord = 3, .traceNumber = channel, .interval = 62, .samples = wave, .exactInterval = 62.5});
    }
    const struct {
        const char* name;
        segytest::SegyShape shape;
    } cases[] = {
        {"binary header", {.revision = 0x0200, .binarySamples = 8, .binaryInterval = 62, .exactInterval = 62.5}},
        {"trace extensions", {.revision = 0x0200, .traceExtensions = 1, .binarySamples = 8, .binaryInterval = 62,
                              .exactInterval = 62.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sgy = file("r.sgy", segytest::segyFile(c.shape, traces));
        const Outcome summary = run({sgy});
        ASSERT_EQ(summary.status, 0) << summary.err;
        EXPECT_EQ(field(summary.out, "Sample intervals"), "62.5 us (2 traces)");
        EXPECT_EQ(summary.out.find("Against binary"), std::string::npos) << summary.out;

        tavinfo::SegyFile segy;
        std::string error;
        ASSERT_TRUE(tavinfo::openSegy(sgy, false, segy, error)) << error;
        tavinfo::PlotOptions options;
        options.title = "r.sgy";
        tavinfo::SegyWalk walk;
        const tavinfo::ShotGather gather =
            tavinfo::collectSegyShot(segy, tavinfo::SegyShotKey::FIRST_RECORD, 0, options, walk, error);
        tavinfo::closeSegy(segy);
        EXPECT_EQ(tavinfo::plotTitleOf(gather, options).main, "r.sgy   field record 3   interval 62.5 us   2 traces");
    }
}

TEST_F(TavinfoTest, SegyPlotsAFieldRecordOrAnEnsemble) {
    std::vector<double> wave(400);
    // The samples are stored as 16-bit integers, so the wave is scaled to 1000; a sine between -1
    // and 1 would be rounded away.
    for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = 1000 * std::sin(0.1 * static_cast<double>(i));
    std::vector<segytest::SegyTrace> traces;
    for (int record = 7; record <= 8; ++record) {
        for (int channel = 1; channel <= 3; ++channel) {
            // The ensemble is 10 * record + channel % 2, so channels 1 and 3 of record 7 are in
            // ensemble 71 and channel 2 is in 70. Choosing ensemble 71 therefore gives two traces,
            // where choosing the record gives three.
            traces.push_back({.fieldRecord = record, .traceNumber = channel, .ensemble = 10 * record + channel % 2,
                              .offset = 5 * channel, .delay = -10, .samples = wave});
        }
    }
    const std::string sgy = file("s.sgy", segytest::segyFile({.format = 3, .binarySamples = 400}, traces));
    // Each choice is given twice: as command line words, and as the key and value that
    // collectSegyShot takes for the same traces.
    const struct {
        std::vector<std::string> choice;
        const char* wrote;
        tavinfo::SegyShotKey key;
        std::int64_t value;
        const char* title;
    } cases[] = {
        {{}, "3 traces of field record 7", tavinfo::SegyShotKey::FIRST_RECORD, 0,
         "s.sgy   field record 7   interval 500 us   3 traces"},
        {{"--record", "8"}, "3 traces of field record 8", tavinfo::SegyShotKey::FIELD_RECORD, 8,
         "s.sgy   field record 8   interval 500 us   3 traces"},
        {{"--ensemble", "71"}, "2 traces of ensemble 71", tavinfo::SegyShotKey::ENSEMBLE, 71,
         "s.sgy   ensemble 71   interval 500 us   2 traces"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wrote);
        std::vector<std::string> args = {"--plot", path("s.png"), sgy, "--width", "640", "--height", "480", "--x", "offset"};
        args.insert(args.end(), c.choice.begin(), c.choice.end());
        const Outcome result = run(args);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "Wrote " + path("s.png") + " (640 x 480): " + c.wrote + "\n");
        std::uint32_t width = 0, height = 0;
        ASSERT_TRUE(pngSize(path("s.png"), width, height));
        EXPECT_EQ(width, 640u);
        EXPECT_EQ(height, 480u);

        tavinfo::SegyFile segy;
        std::string error;
        ASSERT_TRUE(tavinfo::openSegy(sgy, false, segy, error)) << error;
        tavinfo::PlotOptions options;
        options.title = "s.sgy";
        tavinfo::SegyWalk walk;
        const tavinfo::ShotGather gather = tavinfo::collectSegyShot(segy, c.key, c.value, options, walk, error);
        // The gather is still used after the file is closed, so it must hold the traces and their
        // values itself.
        tavinfo::closeSegy(segy);
        EXPECT_EQ(tavinfo::plotTitleOf(gather, options).main, c.title);
        ASSERT_FALSE(gather.traces.empty());
        EXPECT_EQ(gather.traces.front().delayMs, -10);
        EXPECT_EQ(gather.traces.front().offset, 5);
    }
    const Outcome none = run({"--plot", path("n.png"), sgy, "--record", "9"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "tavinfo: " + sgy + ": no traces of field record 9\n");
    // --ssn does not go with SEG-Y, nor --record with TAV. Both are usage errors, status 2, unlike
    // a record that is merely absent, which is status 1.
    EXPECT_EQ(run({"--plot", path("n.png"), sgy, "--ssn", "9"}).status, 2);
    EXPECT_EQ(run({"--plot", path("n.png"), file("t.tav", tavinfotest::twoShots()), "--record", "9"}).status, 2);
}

}  // namespace

namespace {

// A long trace given in pieces reduces to what the whole trace does.
TEST(TraceReduction, PiecesGiveTheWholeTracesEnvelope) {
    // With 300 rows, up to 600 samples are kept as they are and more become an envelope, so the
    // two counts take different paths. 15001 does not divide evenly by 300, so the rows do not all
    // hold the same number of samples.
    for (const std::size_t count : {std::size_t{500}, std::size_t{15001}}) {
        SCOPED_TRACE(count);
        tavinfo::InspectedTrace trace;
        trace.intervalUs = 1000;
        trace.delayMs = -30;
        trace.samples.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            // Every 97th sample is five times larger, which gives lone peaks that would be lost if
            // a row were cut short at the border of a piece.
            trace.samples[i] = static_cast<float>(std::sin(0.01 * static_cast<double>(i)) * (i % 97 == 0 ? 5 : 1));
        }
        // The gain depends on the time of each sample, so the reduction has to carry its position
        // from piece to piece. Starting each piece at the delay again would give other values.
        const tavinfo::DisplayGains gains{.timePower = 1.5};
        const tavinfo::PlotTrace whole = tavinfo::reduceTrace(trace, 300, gains);
        // The full count is given at the start, since the rows must be laid out before the first
        // piece arrives. The pieces then follow in order, and finishReduction closes the last row.
        tavinfo::TraceReduction reduction = tavinfo::startReduction(trace, static_cast<std::int64_t>(count), 300, gains);
        // 15001 samples make 19 pieces of 777 and a last one of 238. At about 50 samples a row the
        // borders fall inside rows, while the 500 samples fit in a single piece.
        for (std::size_t from = 0; from < count; from += 777) {
            std::vector<float> piece(trace.samples.begin() + static_cast<std::ptrdiff_t>(from),
                                     trace.samples.begin() + static_cast<std::ptrdiff_t>(std::min(count, from + 777)));
            tavinfo::reducePiece(reduction, piece);
        }
        const tavinfo::PlotTrace pieces = tavinfo::finishReduction(reduction);
        EXPECT_EQ(pieces.envelope, count > 600);
        // The values must be exactly equal, not just close, so both ways have to do the same
        // arithmetic on each sample.
        EXPECT_EQ(pieces.values, whole.values);
        EXPECT_EQ(pieces.peak, whole.peak);
        EXPECT_EQ(pieces.delayMs, -30);
    }
}

}  // namespace

namespace {

// A SEG-2 shot of five traces: a dead one, a reversed one beside it,
// receivers at 0, 5, 10, 20 and 25 m from a source at -2.5 m, a delay of
// -10 ms.
std::string seg2Shot() {
    seg2w::FileSpec spec;
    spec.strings = {seg2w::text("ACQUISITION_DATE 12/JAN/2024"), seg2w::text("UNITS METERS")};
    const double receivers[] = {0, 5, 10, 20, 25};
    for (int t = 0; t < 5; ++t) {
        std::vector<double> values(400);
        for (std::size_t i = 0; i < values.size(); ++i) {
            // From sample 20 on, decaying as a recording does.
            const double after = std::max(0.0, static_cast<double>(i) - 20);
            const double wave =
                i < 20 ? 0 : std::round(1000 * std::exp(-0.01 * after) * std::sin(0.15 * after + 0.05 * t));
            values[i] = t == 1 ? 0 : t == 2 ? -wave : wave;
        }
        spec.traces.push_back(seg2w::makeTrace(
            2, values,
            {seg2w::text("CHANNEL_NUMBER " + std::to_string(t + 1)), seg2w::text("SAMPLE_INTERVAL 0.0005"),
             seg2w::text("DELAY -0.010"), seg2w::text("RECEIVER_LOCATION " + std::to_string(receivers[t])),
             seg2w::text("SOURCE_LOCATION -2.5")}));
    }
    return seg2w::buildSeg2(spec);
}

TEST_F(TavinfoTest, Seg2ShotIsCheckedAndPlotted) {
    const std::string shot = file("SHOT0007.DAT", seg2Shot());
    const Outcome qc = run({"--qc", shot});
    ASSERT_EQ(qc.status, 0) << qc.err;
    // Only these two lines may end the output, so live traces beside the dead and the reversed one
    // must not be reported.
    EXPECT_TRUE(qc.out.ends_with("trace 2 (channel 2): dead\ntrace 3 (channel 3): reversed\n")) << qc.out;

    const Outcome plot = run({"--plot", path("s.png"), shot, "--agc", "20", "--x", "offset", "--fill", "--width", "700",
                              "--height", "500", "--qc"});
    ASSERT_EQ(plot.status, 0) << plot.err;
    EXPECT_TRUE(plot.out.ends_with("Wrote " + path("s.png") + " (700 x 500): 5 traces of SHOT0007.DAT\n")) << plot.out;
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(pngSize(path("s.png"), width, height));
    EXPECT_EQ(width, 700u);
    EXPECT_EQ(height, 500u);

    std::vector<tavinfo::Seg2LoadedTrace> loaded;
    std::string error;
    // The traces are loaded once and then handed to collectSeg2Shot; the file name passed with
    // them takes the place of a shot number in the title.
    ASSERT_TRUE(tavinfo::loadSeg2Traces(shot, loaded, error)) << error;
    tavinfo::PlotOptions options;
    options.title = "SHOT0007.DAT";
    options.gains.agcWindowMs = 20;
    const tavinfo::ShotGather gather = tavinfo::collectSeg2Shot(loaded, "SHOT0007.DAT", options);
    const tavinfo::PlotTitle title = tavinfo::plotTitleOf(gather, options);
    EXPECT_EQ(title.main, "SHOT0007.DAT   interval 500 us   5 traces");
    EXPECT_EQ(title.amplitudes, "AGC 20 ms, each trace to its peak");
    ASSERT_EQ(gather.traces.size(), 5u);
    // The fourth receiver is at 20 and the source at -2.5, so the offset is 22.5. The file gives
    // seconds, so the delay of -0.010 becomes -10 ms and the interval of 0.0005 becomes 500 us.
    EXPECT_EQ(gather.traces[3].offset, 22.5);
    EXPECT_EQ(gather.traces[0].delayMs, -10);
    EXPECT_EQ(gather.traces[0].intervalUs, 500);

    // A SEG-2 file is one shot.
    EXPECT_EQ(run({"--plot", path("n.png"), shot, "--ssn", "1"}).status, 2);
}

// Many pointers to one block would multiply a small file in memory.
TEST_F(TavinfoTest, Seg2PointersSharingABlockAreRefusedForPlotAndChecks) {
    seg2w::FileSpec spec;
    spec.traces.push_back(seg2w::makeTrace(4, std::vector<double>(10000, 1.0), {}));
    spec.pointerBlockSize = 8000;
    spec.traceCount = 2000;
    const std::uint32_t block = seg2w::traceOffsets(spec).at(0);
    spec.pointers = std::vector<std::uint32_t>(2000, block);
    const std::string shared = file("SHARED.DAT", seg2w::buildSeg2(spec));
    const std::string refusal = "tavinfo: " + shared +
                                ": its traces would hold 20000000 samples, more than a file of " +
                                std::to_string(std::filesystem::file_size(shared)) +
                                " bytes holds (trace pointers that share a block or lie past the end)\n";
    // Each pointer after the first names a dead trace, one finding each
    // where the reader's findings are told (--plot); dead traces as long as
    // the live one would still fill memory.
    const std::string repeated = "tavinfo: " + shared + ": warning: trace 2 (channel 2): trace pointer " +
                                 std::to_string(block) + " names the block of trace 1 again\n";
    const Outcome checked = run({"--qc", shared});
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.err, refusal);
    const Outcome plotted = run({"--plot", path("p.png"), shared});
    EXPECT_EQ(plotted.status, 1);
    EXPECT_EQ(plotted.err.rfind(repeated, 0), 0u) << plotted.err.substr(0, 300);
    ASSERT_GE(plotted.err.size(), refusal.size());
    EXPECT_EQ(plotted.err.substr(plotted.err.size() - refusal.size()), refusal);
    EXPECT_EQ(std::count(plotted.err.begin(), plotted.err.end(), '\n'), 2000);
    EXPECT_FALSE(std::filesystem::exists(path("p.png")));
    EXPECT_EQ(run({shared}).status, 0);
}

TEST_F(TavinfoTest, SeveralSeg2FilesGiveTheSurvey) {
    const std::string first = file("SHOT0007.DAT", seg2Shot());
    const std::string second = file("SHOT0008.DAT", seg2Shot());
    const Outcome survey = run({first, second});
    ASSERT_EQ(survey.status, 0) << survey.err;
    std::istringstream lines(survey.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    // One line of headings and one for each file.
    ASSERT_EQ(rows.size(), 3u) << survey.out;
    // The contents of the two files are identical, so the 7 and the 8 can only come from the file
    // names. The rest of the row is taken from the file: 5 traces, 400 samples, the interval in
    // seconds and the date.
    EXPECT_EQ(rows[1].rfind("     7       5     2      400      0.0005  12/JAN/2024", 0), 0u) << rows[1];
    EXPECT_EQ(rows[2].rfind("     8 ", 0), 0u) << rows[2];
    EXPECT_NE(rows[1].find(first), std::string::npos);
    EXPECT_NE(rows[2].find(second), std::string::npos);

    // One that cannot be opened is said, the others still listed.
    const Outcome missing = run({first, path("SHOT0009.DAT"), second});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot open " + path("SHOT0009.DAT")), std::string::npos) << missing.err;
    // The listing must be the same as without the missing file; only the status and standard error
    // tell of it.
    EXPECT_EQ(missing.out, survey.out);
    // Another kind among them is a usage error.
    const Outcome mixed = run({first, file("t.tav", tavinfotest::twoShots())});
    EXPECT_EQ(mixed.status, 2);
    // The kinds must be checked before the first row is printed, or the SEG-2 file given first
    // would already be listed.
    EXPECT_EQ(mixed.out, "");
    // Several files are taken for the survey alone; with --qc a second one is a usage error.
    EXPECT_EQ(run({"--qc", first, second}).status, 2);
}

}  // namespace
