// The pictures read back as PNG: the picks where they must be, in their
// colours, and nothing on the traces without one; the travel times with
// each shot's colour and its source where it stands. A build without
// pictures has only the line that says so.
#include <gtest/gtest.h>

#include "tavpick/pictures.h"

#if TAVPICK_PICTURES

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>

#include "seg2_writer.h"
#include "support/test_platform.h"

namespace tavpick {
void PrintTo(const Colour& c, std::ostream* out) {
    *out << "rgb(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ")";
}
}  // namespace tavpick

namespace {

using tavpick::Colour;
namespace fs = std::filesystem;

struct TempDir {
    fs::path path;
    TempDir() {
        std::string made;
        if (!testplatform::makeTemporaryDirectory(fs::temp_directory_path().string(), "tavpick-pictures-", made)) {
            path = made;
        }
    }
    ~TempDir() {
        std::error_code ignored;
        fs::permissions(path / "locked", fs::perms::owner_all, ignored);
        fs::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    fs::path operator/(const std::string& name) const { return path / name; }
    void write(const std::string& name, const std::string& bytes) const { std::ofstream(path / name) << bytes; }
    bool exists(const std::string& name) const { return fs::exists(path / name); }
};

struct Png {
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface{nullptr, cairo_surface_destroy};

    explicit Png(const fs::path& path) : surface(cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy) {}
    bool ok() const { return cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(surface.get()); }
    int height() const { return cairo_image_surface_get_height(surface.get()); }
    Colour at(int x, int y) const {
        cairo_surface_flush(surface.get());
        const unsigned char* row = cairo_image_surface_get_data(surface.get()) +
                                   static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface.get());
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, row + 4 * x, 4);  // native-endian xRGB
        return {static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
                static_cast<unsigned char>(pixel)};
    }
    Colour at(const tavpick::PicturePoint& point) const {
        return at(static_cast<int>(std::floor(point.x)), static_cast<int>(std::floor(point.y)));
    }
    // Whether colour is within the box of half side `half` around (x, y).
    bool near(int x, int y, int half, Colour colour) const {
        for (int dy = -half; dy <= half; ++dy) {
            for (int dx = -half; dx <= half; ++dx) {
                if (x + dx >= 0 && x + dx < width() && y + dy >= 0 && y + dy < height() && at(x + dx, y + dy) == colour) return true;
            }
        }
        return false;
    }
};


// A deterministic noise of about unit size.
struct Noise {
    std::uint32_t state = 12345;
    float next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / static_cast<float>(1 << 24) - 0.5f;
    }
};

constexpr std::size_t TRACES = 12;
constexpr std::size_t DEAD_TRACE = 5;
constexpr std::size_t UNPICKED_TRACE = 8;
constexpr std::size_t UNTRUSTED_TRACE = 3;

double arrivalOf(std::size_t trace) { return 0.010 + 0.004 * static_cast<double>(trace); }

// Twelve traces of 250 ms at 0.25 ms, each a wavelet at its arrival on a
// faint noise; one dead, one left without a pick, one pick untrusted.
struct MadeGather {
    tavpick::Gather gather;
    std::vector<tavpick::TracePick> picks;

    MadeGather() {
        Noise noise;
        for (std::size_t i = 0; i < TRACES; ++i) {
            tavpick::TraceInfo info;
            info.indexInFile = i;
            info.channel = static_cast<std::int64_t>(i) + 1;
            info.interval = 0.00025;
            info.samples = 1000;
            std::vector<float> samples(info.samples);
            for (std::size_t s = 0; s < samples.size(); ++s) {
                const double t = static_cast<double>(s) * info.interval - arrivalOf(i);
                samples[s] = 0.02f * noise.next();
                if (t > 0) samples[s] += static_cast<float>(std::sin(2 * M_PI * 60 * t) * std::exp(-t / 0.05));
            }
            tavpick::TracePick pick;
            if (i == DEAD_TRACE) {
                info.dead = tavpick::NoPick::DEAD;
                samples.clear();
                pick.reason = tavpick::NoPick::DEAD;
            } else if (i == UNPICKED_TRACE) {
                pick.reason = tavpick::NoPick::NO_ARRIVAL;
            } else {
                pick.pick = tavpick::Pick{arrivalOf(i), 0.0005, i != UNTRUSTED_TRACE};
                pick.reason = tavpick::NoPick::NONE;
            }
            gather.traces.push_back(info);
            gather.samples.push_back(std::move(samples));
            picks.push_back(pick);
        }
    }
};

bool anyPickColourInColumn(const Png& png, int x, int half) {
    for (int y = 0; y < png.height(); ++y) {
        for (int dx = -half; dx <= half; ++dx) {
            const Colour c = png.at(x + dx, y);
            if (c == tavpick::TRUSTED_PICK || c == tavpick::UNTRUSTED_PICK) return true;
        }
    }
    return false;
}

TEST(GatherPicture, PicksStandOnTheirTracesInTheirColours) {
    TempDir dir;
    const MadeGather made;
    tavpick::PictureSettings settings;
    settings.width = 900;
    settings.height = 600;
    std::string error;
    const fs::path png = dir / "gather.png";
    ASSERT_TRUE(tavpick::drawGatherPicks(made.gather, made.picks, "shot 1.dat", settings, png.string(), error)) << error;
    const Png picture(png);
    ASSERT_TRUE(picture.ok());
    EXPECT_EQ(picture.width(), 900);
    EXPECT_EQ(picture.height(), 600);
    for (std::size_t i = 0; i < TRACES; ++i) {
        const auto point = tavpick::gatherPickPoint(made.gather, made.picks, settings, i);
        if (i == DEAD_TRACE || i == UNPICKED_TRACE) {
            EXPECT_FALSE(point) << "trace " << i;
            continue;
        }
        ASSERT_TRUE(point) << "trace " << i;
        const Colour expected = i == UNTRUSTED_TRACE ? tavpick::UNTRUSTED_PICK : tavpick::TRUSTED_PICK;
        EXPECT_EQ(picture.at(*point), expected) << "trace " << i << " at " << point->x << ", " << point->y;
        // A pick lies lower the later it is: 4 ms a trace.
        if (i > 0 && i - 1 != DEAD_TRACE && i - 1 != UNPICKED_TRACE) {
            EXPECT_GT(point->y, tavpick::gatherPickPoint(made.gather, made.picks, settings, i - 1)->y);
        }
    }
    // The traces without a pick stand between picked neighbours, evenly
    // spaced: halfway between the bars either side, no pick colour at all.
    for (const std::size_t bare : {DEAD_TRACE, UNPICKED_TRACE}) {
        const double left = tavpick::gatherPickPoint(made.gather, made.picks, settings, bare - 1)->x;
        const double right = tavpick::gatherPickPoint(made.gather, made.picks, settings, bare + 1)->x;
        const int x = static_cast<int>(std::floor((left + right) / 2));
        EXPECT_FALSE(anyPickColourInColumn(picture, x, 8)) << "trace " << bare;
        EXPECT_TRUE(anyPickColourInColumn(picture, static_cast<int>(std::floor(left)), 0));
    }
}

TEST(GatherPicture, TheTimeShownEndsAtTwiceTheLatestPick) {
    const MadeGather made;
    tavpick::PictureSettings settings;
    // The latest pick (trace 11, 54 ms) lies halfway down the plot area;
    // the earliest (10 ms) near its top.
    const auto latest = tavpick::gatherPickPoint(made.gather, made.picks, settings, TRACES - 1);
    const auto earliest = tavpick::gatherPickPoint(made.gather, made.picks, settings, 0);
    ASSERT_TRUE(latest && earliest);
    const double top = 78, bottom = settings.height - 24;  // tavinfo's margins
    EXPECT_NEAR(latest->y, top + (bottom - top) * 0.5, 2);
    EXPECT_NEAR(earliest->y, top + (bottom - top) * 10.0 / 108.0, 2);
}

// Three shots along a line of twelve receivers 5 m apart, named out of
// their order along it: in the middle, off one end, off the other end;
// straight lines of 1000 m/s. Their colours go by their order along the line.
constexpr double SOURCES[] = {27.5, -2.5, 57.5};
constexpr std::size_t PLACE[] = {1, 0, 2};

tavpick::Survey madeSurvey() {
    tavpick::Survey survey;
    survey.units = "m";
    const auto& sources = SOURCES;
    for (std::size_t shot = 0; shot < 3; ++shot) {
        survey.files.push_back("shot" + std::to_string(shot + 1) + ".dat");
        for (std::size_t r = 0; r < 12; ++r) {
            tavpick::TraceInfo trace;
            trace.file = shot;
            trace.indexInFile = r;
            trace.channel = static_cast<std::int64_t>(r) + 1;
            trace.source = tavpick::Point{sources[shot], 0, 0};
            trace.receiver = tavpick::Point{5.0 * static_cast<double>(r), 0, 0};
            survey.traces.push_back(trace);
            tavpick::TracePick pick;
            pick.pick = tavpick::Pick{std::fabs(trace.receiver->x - sources[shot]) / 1000.0, 0.0005, true};
            pick.reason = tavpick::NoPick::NONE;
            survey.picks.push_back(pick);
        }
    }
    survey.picks[1 * 12 + 9].pick->trusted = false;  // the shot off the start, the receiver at 45 m
    survey.picks[2 * 12 + 4] = {std::nullopt, tavpick::NoPick::NO_ARRIVAL};
    return survey;
}

TEST(TravelTimePicture, EachShotInItsColourWithItsSource) {
    TempDir dir;
    const tavpick::Survey survey = madeSurvey();
    tavpick::PictureSettings settings;
    settings.title = "made survey";
    std::string error;
    const fs::path png = dir / "times.png";
    ASSERT_TRUE(tavpick::drawTravelTimes(survey, settings, png.string(), error)) << error;
    const Png picture(png);
    ASSERT_TRUE(picture.ok());
    EXPECT_EQ(picture.width(), 1200);
    EXPECT_EQ(picture.height(), 800);
    for (std::size_t i = 0; i < survey.traces.size(); ++i) {
        const auto& pick = survey.picks[i].pick;
        if (!pick) continue;
        const auto point = tavpick::travelTimePoint(survey, settings, survey.traces[i].receiver->x, pick->time);
        ASSERT_TRUE(point);
        const Colour colour = tavpick::shotColour(PLACE[survey.traces[i].file]);
        if (pick->trusted) {
            EXPECT_EQ(picture.at(*point), colour) << "trace " << i;
        } else {
            // Hollow: white inside, the shot's colour around.
            EXPECT_EQ(picture.at(*point), (Colour{255, 255, 255})) << "trace " << i;
            EXPECT_TRUE(picture.near(static_cast<int>(point->x), static_cast<int>(point->y), 5, colour));
        }
    }
    for (std::size_t shot = 0; shot < 3; ++shot) {
        const auto foot = tavpick::travelTimePoint(survey, settings, SOURCES[shot], 0);
        ASSERT_TRUE(foot);
        // The triangle stands on time 0, its apex upwards.
        EXPECT_EQ(picture.at(static_cast<int>(std::floor(foot->x)), static_cast<int>(std::floor(foot->y)) - 4),
                  tavpick::shotColour(PLACE[shot]))
            << "shot " << shot;
    }
    // Time grows upwards: the later pick stands higher.
    const auto near = tavpick::travelTimePoint(survey, settings, 0, 0.0025);
    const auto far = tavpick::travelTimePoint(survey, settings, 55, 0.0575);
    EXPECT_LT(far->y, near->y);
    EXPECT_LT(near->x, far->x);
}

TEST(TravelTimePicture, TheMissingPickBreaksItsShotsLine) {
    TempDir dir;
    const tavpick::Survey survey = madeSurvey();
    tavpick::PictureSettings settings;
    std::string error;
    const fs::path png = dir / "times.png";
    ASSERT_TRUE(tavpick::drawTravelTimes(survey, settings, png.string(), error)) << error;
    const Png picture(png);
    ASSERT_TRUE(picture.ok());
    // Shot 3 has no pick at 20 m: nothing of its colour halfway from 15 m to
    // 20 m, where its line would run; its line from 25 m to 30 m is there.
    const Colour colour = tavpick::shotColour(PLACE[2]);
    auto midway = [&](double a, double b) {
        const auto pa = tavpick::travelTimePoint(survey, settings, a, (57.5 - a) / 1000);
        const auto pb = tavpick::travelTimePoint(survey, settings, b, (57.5 - b) / 1000);
        return std::make_pair(static_cast<int>((pa->x + pb->x) / 2), static_cast<int>((pa->y + pb->y) / 2));
    };
    const auto [gapX, gapY] = midway(15, 20);
    EXPECT_FALSE(picture.near(gapX, gapY, 3, colour));
    const auto [lineX, lineY] = midway(25, 30);
    EXPECT_TRUE(picture.near(lineX, lineY, 1, colour));
}

// A picture that cannot be written leaves nothing behind and says why.
TEST(Pictures, AFailedWriteLeavesNoFile) {
    TempDir dir;
    const MadeGather made;
    const tavpick::Survey survey = madeSurvey();
    dir.write("plain", "a file, not a directory");
    fs::create_directories(dir / "locked");
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    // Root writes into a read-only directory: that case then proves nothing.
    bool lockedHolds = false;
    {
        std::ofstream probe(dir / "locked" / "probe");
        lockedHolds = !probe.is_open();
    }
    if (!lockedHolds) fs::remove(dir / "locked" / "probe");
    std::vector<fs::path> targets{dir / "no" / "such" / "p.png", dir / "plain" / "p.png"};
    if (lockedHolds) targets.push_back(dir / "locked" / "p.png");
    for (const fs::path& target : targets) {
        std::string error;
        EXPECT_FALSE(tavpick::drawGatherPicks(made.gather, made.picks, "t", {}, target.string(), error)) << target;
        EXPECT_NE(error.find(target.parent_path().string()), std::string::npos) << error;
        error.clear();
        EXPECT_FALSE(tavpick::drawTravelTimes(survey, {}, target.string(), error)) << target;
        EXPECT_FALSE(error.empty());
    }
    fs::permissions(dir / "locked", fs::perms::owner_all);
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"locked", "plain"})) << "left: " << left.size();
}

// Nothing to draw, and values no picture can place: still a picture of the
// size asked for, the unplaceable left out rather than wrapped into it.
TEST(Pictures, EmptyAndUnplaceableInputsStillDraw) {
    TempDir dir;
    std::string error;
    tavpick::PictureSettings settings;
    settings.width = 400;
    settings.height = 300;
    ASSERT_TRUE(tavpick::drawGatherPicks({}, {}, "", settings, (dir / "g.png").string(), error)) << error;
    ASSERT_TRUE(tavpick::drawTravelTimes({}, settings, (dir / "t.png").string(), error)) << error;
    for (const char* name : {"g.png", "t.png"}) {
        const Png png(dir / name);
        ASSERT_TRUE(png.ok()) << name;
        EXPECT_EQ(png.width(), 400);
        EXPECT_EQ(png.height(), 300);
    }

    MadeGather made;
    made.picks[0].pick->time = -1;  // before the first sample: outside the picture
    made.picks[1].pick->time = 1e300;
    made.picks[2].pick->time = std::nan("");
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(tavpick::gatherPickPoint(made.gather, made.picks, settings, i)) << i;
    ASSERT_TRUE(tavpick::drawGatherPicks(made.gather, made.picks, "", settings, (dir / "g.png").string(), error)) << error;
    made.gather.traces[4].interval = std::nan("");
    made.gather.traces[6].firstSample = -std::numeric_limits<double>::infinity();
    ASSERT_TRUE(tavpick::drawGatherPicks(made.gather, made.picks, "", settings, (dir / "g.png").string(), error)) << error;
    EXPECT_TRUE(Png(dir / "g.png").ok());

    tavpick::Survey survey = madeSurvey();
    survey.picks[0].pick->time = std::numeric_limits<double>::infinity();
    survey.picks[1].pick->time = 1e306;  // finite, but not in milliseconds
    survey.traces[2].receiver->x = std::nan("");
    survey.traces[12].source->x = std::numeric_limits<double>::infinity();
    ASSERT_TRUE(tavpick::drawTravelTimes(survey, settings, (dir / "t.png").string(), error)) << error;
    // What can be placed is: the middle shot's pick at 15 m, where time runs
    // to the latest pick that is a time at all.
    const Png times(dir / "t.png");
    const auto point = tavpick::travelTimePoint(survey, settings, 15, 0.0125);
    ASSERT_TRUE(point);
    EXPECT_EQ(times.at(*point), tavpick::shotColour(PLACE[0]));
}

// A first sample years after the shot leaves a double no room for the time
// axis's step: the picture still comes (it used to stall on its ticks).
TEST(Pictures, AFirstSampleFarFromTheShotStillDraws) {
    TempDir dir;
    MadeGather made;
    for (auto& trace : made.gather.traces) trace.firstSample = 1e14;
    for (auto& pick : made.picks) {
        if (pick.pick) pick.pick->time += 1e14;
    }
    std::string error;
    EXPECT_TRUE(tavpick::drawGatherPicks(made.gather, made.picks, "", {}, (dir / "g.png").string(), error)) << error;
    EXPECT_TRUE(Png(dir / "g.png").ok());
}

TEST(Pictures, ASizeOutsideTavinfosIsRefused) {
    TempDir dir;
    const tavpick::Survey survey = madeSurvey();
    tavpick::PictureSettings settings;
    settings.width = 100;
    std::string error;
    EXPECT_FALSE(tavpick::drawTravelTimes(survey, settings, (dir / "p.png").string(), error));
    EXPECT_EQ(error, "a picture of 100 x 800 pixels: each side must be from 200 to 16000");
    EXPECT_FALSE(dir.exists("p.png"));
}

// --- the real program ------------------------------------------------------------

struct ProgramRun {
    int status = -1;
    std::string err;
};

// tavpick run in dir, its standard streams in files of a folder of their own.
ProgramRun runTavpick(const fs::path& dir, const std::vector<std::string>& args) {
    const TempDir streams;
    const fs::path err = streams / "err";
    testplatform::ProcessStart start{TAVPICK_EXE, args, dir.string(), "", "", err.string(), std::string("/nonexistent")};
    ProgramRun run;
    if (testplatform::runProcess(start, run.status)) run.status = 127;
    std::ifstream in(err);
    run.err.assign(std::istreambuf_iterator<char>(in), {});
    return run;
}

std::size_t pixelsOf(const Png& png, Colour colour) {
    std::size_t count = 0;
    for (int y = 0; y < png.height(); ++y) {
        for (int x = 0; x < png.width(); ++x) count += png.at(x, y) == colour ? 1 : 0;
    }
    return count;
}

// Three shots of seg2make's two-layer refraction, picked and drawn by the
// program: the gather with its picks, the travel times with every shot.
TEST(PicturesOfARun, TheGatherAndTheTravelTimesOfAMadeSurvey) {
    TempDir dir;
    seg2w::SurveySpec spec;
    spec.prefix = "SHOT";
    spec.fileCount = 3;
    spec.channels = 12;
    spec.samples = 1000;
    spec.format = 4;
    spec.refraction = seg2w::RefractionSpec{};
    spec.refraction->sources = {0, 22, 44};
    seg2w::writeSurvey(dir.path.string(), spec);
    std::vector<std::string> args;
    for (int file = 0; file < spec.fileCount; ++file) args.push_back(seg2w::surveyFileName(spec, file));
    for (const char* arg : {"--plot", "g.png", "--traveltimes", "t.png", "-o", "p.sgt"}) args.push_back(arg);
    const ProgramRun run = runTavpick(dir.path, args);
    ASSERT_EQ(run.status, 0) << run.err;
    const Png gather(dir / "g.png"), times(dir / "t.png");
    ASSERT_TRUE(gather.ok() && times.ok());
    EXPECT_EQ(gather.width(), 1200);
    EXPECT_EQ(times.height(), 800);
    // Twelve bars of 3 x 8 pixels at least, whatever their colour.
    EXPECT_GE(pixelsOf(gather, tavpick::TRUSTED_PICK) + pixelsOf(gather, tavpick::UNTRUSTED_PICK), 12u * 24u);
    for (std::size_t shot = 0; shot < 3; ++shot) {
        EXPECT_GE(pixelsOf(times, tavpick::shotColour(shot)), 100u) << "shot " << shot;
    }
    EXPECT_EQ(pixelsOf(times, tavpick::shotColour(3)), 0u);
}

// A picture that cannot be put in place fails the run, and leaves neither
// it nor a temporary file.
TEST(PicturesOfARun, APictureThatCannotBeWrittenFailsTheRun) {
    TempDir dir;
    seg2w::SurveySpec spec;
    spec.prefix = "SHOT";
    spec.channels = 12;
    spec.samples = 1000;
    spec.format = 4;
    spec.refraction = seg2w::RefractionSpec{};
    seg2w::writeSurvey(dir.path.string(), spec);
    const std::string input = seg2w::surveyFileName(spec, 0);
    for (const char* picture : {"--plot", "--traveltimes"}) {
        const ProgramRun run = runTavpick(dir.path, {input, picture, "no/such/p.png", "-o", "p.sgt"});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("tavpick: cannot create a temporary file in no/such"), std::string::npos) << run.err;
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(dir.path)) {
            if (entry.path().extension() != ".DAT" && entry.path().filename() != "p.sgt") {
                left.push_back(entry.path().filename().string());
            }
        }
        EXPECT_TRUE(left.empty()) << left.front();
    }
}

}  // namespace

#else

TEST(Pictures, NotInThisBuild) {
    std::string error;
    EXPECT_FALSE(tavpick::picturesBuilt());
    EXPECT_FALSE(tavpick::drawTravelTimes({}, {}, "p.png", error));
    EXPECT_EQ(error, "this build has no pictures: --plot and --traveltimes need cairo, which it was built without");
}

#endif
