// The survey writer's refraction shots, read back through the SEG-2 reader:
// each trace's first sample above its noise lies where the two-layer
// formula puts the first arrival, and its positions say where it was shot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness.h"
#include "seg2/input_file.h"
#include "seg2/seg2_reader.h"
#include "seg2writer/seg2_writer.h"

namespace {

using harness::TempDir;

// The first arrival over a layer v1 thick depth on a half-space v2: the
// direct wave, or the head wave once it overtakes it.
double firstArrival(double v1, double v2, double depth, double distance) {
    const double critical = std::asin(v1 / v2);
    return std::min(distance / v1, distance / v2 + 2 * depth * std::cos(critical) / v1);
}

double valueOf(const std::vector<seg2::Seg2String>& strings, const char* keyword) {
    const seg2::Seg2String* found = seg2::findSeg2String(strings, keyword);
    if (found == nullptr) throw std::runtime_error(std::string("no ") + keyword);
    return std::strtod(found->value.c_str(), nullptr);
}

struct Case {
    const char* name;
    int format, files;
    double v1, v2, depth, spacing, interval, delay;
    std::vector<double> sources;  // empty: spread along the line
    std::vector<double> expectedSources;
};

struct Found {
    int traces = 0, headFirst = 0;
};

// Checks one file's traces; counts those checked and those the head wave reaches first.
void checkShot(const std::string& path, const Case& c, double expectedSource, Found& found) {
    seg2::InputFile input;
    ASSERT_EQ(seg2::openInputFile(input, path), seg2::OpenResult::OPENED);
    const seg2::Seg2File file = seg2::readSeg2File(input);
    ASSERT_TRUE(file.isSeg2);
    ASSERT_TRUE(file.anomalies.empty());
    ASSERT_EQ(seg2::namedTraces(file), 24u);
    for (std::size_t t = 0; t < 24; ++t) {
        SCOPED_TRACE("trace " + std::to_string(t + 1));
        const seg2::Seg2Trace trace = seg2::readSeg2Trace(input, file, t);
        std::vector<double> samples(trace.sampleCount);
        ASSERT_EQ(seg2::readSeg2Samples(input, file, trace, samples.data()).missingSamples, 0u);
        const double source = valueOf(trace.strings, "SOURCE_LOCATION");
        const double receiver = valueOf(trace.strings, "RECEIVER_LOCATION");
        EXPECT_DOUBLE_EQ(source, expectedSource);
        EXPECT_DOUBLE_EQ(receiver, c.spacing * static_cast<double>(t));
        EXPECT_EQ(valueOf(trace.strings, "RECEIVER_STATION_NUMBER"), static_cast<double>(t + 1));

        const double distance = std::fabs(receiver - source);
        const double arrival = firstArrival(c.v1, c.v2, c.depth, distance);
        if (distance / c.v1 > arrival) ++found.headFirst;
        // The noise: every sample recorded before the arrival.
        const auto onset = static_cast<std::size_t>(std::ceil((arrival - c.delay) / c.interval - 1e-9));
        ASSERT_GT(onset, 4u);
        ASSERT_LT(onset, samples.size());
        double noise = 0, peak = 0;
        for (std::size_t i = 0; i < onset; ++i) noise = std::max(noise, std::fabs(samples[i]));
        for (std::size_t i = onset; i < samples.size(); ++i) peak = std::max(peak, std::fabs(samples[i]));
        EXPECT_GT(noise, 0.0);             // there is noise before it
        EXPECT_GT(peak, 10 * noise);       // and it is a little
        std::size_t first = 0;
        while (first < samples.size() && std::fabs(samples[first]) <= 2 * noise) ++first;
        const double time = c.delay + c.interval * static_cast<double>(first);
        EXPECT_GE(time, arrival - 1e-9);
        EXPECT_LT(time, arrival + c.interval) << "the arrival at " << arrival << " s shows at " << time << " s";
        ++found.traces;
    }
    seg2::closeInputFile(input);
}

TEST(RefractionShots, FirstArrivalsLieWhereTheTwoLayersPutThem) {
    const std::vector<Case> cases = {
        {"three shots, ends and middle", 2, 3, 600, 2400, 8, 4, 0.00025, 0, {}, {-2, 46, 94}},
        {"five shots, 16-bit, a delay", 1, 5, 500, 2000, 5, 5, 0.0005, 0.002, {}, {-2.5, 27.5, 57.5, 87.5, 117.5}},
        {"sources given, floats", 4, 3, 800, 3000, 12, 3, 0.000125, 0, {-15, 30.5, 80}, {-15, 30.5, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        seg2w::SurveySpec spec;
        spec.prefix = "REF";
        spec.format = c.format;
        spec.fileCount = c.files;
        spec.intervalSeconds = c.interval;
        spec.delaySeconds = c.delay;
        spec.samples = 1200;
        spec.refraction = seg2w::RefractionSpec{c.v1, c.v2, c.depth, c.spacing, c.sources};
        const std::vector<std::string> paths = seg2w::writeSurvey(dir.path.string(), spec);
        ASSERT_EQ(paths.size(), c.expectedSources.size());
        Found found;
        for (std::size_t f = 0; f < paths.size(); ++f) {
            SCOPED_TRACE(paths[f]);
            checkShot(paths[f], c, c.expectedSources[f], found);
        }
        EXPECT_EQ(found.traces, 24 * c.files);
        // Both branches: the direct wave first near the source, the head wave far from it.
        EXPECT_GT(found.headFirst, 0);
        EXPECT_LT(found.headFirst, found.traces);
    }
}

TEST(RefractionShots, AreDeterministicAndRefuseWhatNoLayersGive) {
    seg2w::SurveySpec spec;
    spec.refraction.emplace();
    spec.fileCount = 3;
    const std::string first = seg2w::buildShotGather(spec, 1);
    EXPECT_EQ(seg2w::buildShotGather(spec, 1), first);
    EXPECT_NE(seg2w::buildShotGather(spec, 0), first);

    const seg2w::RefractionSpec refused[] = {
        {2400, 600, 8, 4, {}},  // slower below: no head wave
        {600, 600, 8, 4, {}},
        {0, 2400, 8, 4, {}},
        {600, 2400, -1, 4, {}},
        {600, 2400, 8, 0, {}},
        {600, 2400, std::nan(""), 4, {}},
    };
    for (const seg2w::RefractionSpec& refraction : refused) {
        spec.refraction = refraction;
        EXPECT_THROW(seg2w::buildShotGather(spec, 0), std::invalid_argument);
    }
    spec.refraction = seg2w::RefractionSpec{600, 2400, 8, 4, {10, 20}};
    EXPECT_THROW(seg2w::buildShotGather(spec, 2), std::invalid_argument);  // no third source
}

}  // namespace
