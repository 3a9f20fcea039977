// The display gains against their formulas, and the trace quality checks on
// made-up traces. Built for Windows too: neither needs cairo.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tavinfo/display_gain.h"
#include "tavinfo/trace_qc.h"
#include "tavinfo_fixture.h"

namespace {

using tavinfo::DisplayGains;
using tavinfotest::Outcome;
using tavinfotest::run;
using tavinfotest::TavinfoTest;
using tavinfotest::tavRecord;

std::vector<float> spike(std::size_t count, std::size_t at, float value = 1) {
    std::vector<float> samples(count, 0.0f);
    samples[at] = value;
    return samples;
}

std::vector<float> sine(std::size_t count, double amplitude, double period, double phase = 0) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * static_cast<double>(i) / period + phase));
    }
    return samples;
}

// A train of wavelets of one period, each `decay` times the one before; with
// `ceiling`, softly saturated: tanh flattens every peak below the ceiling.
std::vector<float> wavelets(std::size_t count, double period, double decay, double ceiling = 0, std::size_t delay = 0) {
    std::vector<float> samples(count, 0.0f);
    for (std::size_t i = delay; i < count; ++i) {
        const double t = static_cast<double>(i - delay);
        double value = std::pow(decay, t / period) * std::sin(2 * std::numbers::pi * t / period);
        if (ceiling > 0) value = ceiling * std::tanh(8 * value / ceiling);
        samples[i] = static_cast<float>(value);
    }
    return samples;
}

std::vector<float> gained(std::vector<float> samples, double intervalMs, double delayMs, DisplayGains gains) {
    tavinfo::applyGains(samples, {intervalMs, delayMs}, gains);
    return samples;
}

TEST(DisplayGains, TimePowerMultipliesByTheSampleTimeInSeconds) {
    // 1 ms samples: sample 10 lies at 10 ms, or at 5 ms after a delay of -5 ms.
    EXPECT_FLOAT_EQ(gained(spike(20, 10), 1, 0, {.timePower = 2})[10], 0.01f * 0.01f);
    EXPECT_FLOAT_EQ(gained(spike(20, 10), 1, -5, {.timePower = 2})[10], 0.005f * 0.005f);
    EXPECT_FLOAT_EQ(gained(spike(20, 2, 3), 1, -10, {.timePower = 1})[2], 3 * 0.008f);  // |t| before zero
    EXPECT_EQ(gained(spike(20, 0), 1, 0, {.timePower = 0.5})[0], 0.0f);                // t = 0
    // No interval known: time counts in samples.
    EXPECT_FLOAT_EQ(gained(spike(20, 4), 0, 0, {.timePower = 2})[4], 16.0f);
}

TEST(DisplayGains, AgcDividesByTheRmsOfTheWindowAroundEachSample) {
    // An 11-sample window over a unit spike: RMS 1/sqrt(11) there, and
    // 1/sqrt(6) where the window is cut by the trace's start.
    const auto middle = gained(spike(101, 50), 1, 0, {.agcWindowMs = 11});
    EXPECT_FLOAT_EQ(middle[50], std::sqrt(11.0f));
    for (std::size_t i = 0; i < middle.size(); ++i) {
        if (i != 50) {
            EXPECT_EQ(middle[i], 0.0f) << i;
        }
    }
    EXPECT_FLOAT_EQ(gained(spike(101, 0, -7), 1, 0, {.agcWindowMs = 11})[0], -std::sqrt(6.0f));
    // A 200 ms window at 0.5 ms over a sine of any amplitude: sqrt(2) sin.
    const auto wave = gained(sine(4000, 5000, 20), 0.5, 0, {.agcWindowMs = 200});
    const auto unit = sine(4000, 1, 20);
    for (std::size_t i = 500; i < 3500; ++i) ASSERT_NEAR(wave[i], std::numbers::sqrt2 * unit[i], 0.005) << i;
    // A silent trace stays silent.
    EXPECT_EQ(gained(std::vector<float>(50, 0.0f), 1, 0, {.agcWindowMs = 10}), std::vector<float>(50, 0.0f));
}

TEST(DisplayGains, ClipHoldsSamplesAtKTimesTheTraceRms) {
    // A unit spike in 100 samples has RMS 0.1.
    EXPECT_FLOAT_EQ(gained(spike(100, 3), 1, 0, {.clipFactor = 3})[3], 0.3f);
    EXPECT_FLOAT_EQ(gained(spike(100, 3, -1), 1, 0, {.clipFactor = 3})[3], -0.3f);
    // A sine of amplitude 2 (RMS sqrt 2) clipped at one RMS.
    const auto clipped = gained(sine(400, 2, 40), 1, 0, {.clipFactor = 1});
    EXPECT_FLOAT_EQ(*std::max_element(clipped.begin(), clipped.end()), static_cast<float>(std::numbers::sqrt2));
    EXPECT_FLOAT_EQ(clipped[1], static_cast<float>(2 * std::sin(2 * std::numbers::pi / 40)));  // below: untouched
}

TEST(DisplayGains, AppliedInOrderAndNamed) {
    // t^1 then the clip: the RMS is that of the gained trace.
    std::vector<float> ramp(10, 1.0f);
    const auto both = gained(ramp, 1000, 0, {.timePower = 1, .clipFactor = 1});
    double squares = 0;
    for (int i = 0; i < 10; ++i) squares += i * i;
    EXPECT_FLOAT_EQ(both[9], static_cast<float>(std::sqrt(squares / 10)));
    EXPECT_FLOAT_EQ(both[2], 2.0f);
    std::vector<float> odd = {1, NAN, INFINITY, -2};
    EXPECT_EQ(gained(odd, 1, 0, {}), (std::vector<float>{1, 0, 0, -2}));

    EXPECT_EQ(tavinfo::describeGains({}), "");
    EXPECT_EQ(tavinfo::describeGains({.timePower = 2, .agcWindowMs = 250, .clipFactor = 3}),
              "t^2, AGC 250 ms, clip 3 x RMS");
    EXPECT_EQ(tavinfo::describeGains({.clipFactor = 2.5}), "clip 2.5 x RMS");
}

TEST(TraceQuality, MeasuresAndFlagsOneTrace) {
    const tavinfo::FormatLimits int16{-32768, 32767, true};
    std::vector<float> flatTops = sine(1000, 2, 50);
    for (float& s : flatTops) s = std::clamp(s, -1.5f, 1.5f);
    // 2 % of the samples at the limit, in one half-cycle: no saturation of
    // separate peaks, no flat top.
    std::vector<float> fewAtTheLimit = wavelets(1000, 50, 0.8, 0);
    for (float& s : fewAtTheLimit) s *= 20000;
    for (std::size_t i = 0; i < 40; ++i) fewAtTheLimit[505 + i] = i % 2 ? 30000.0f : 32767.0f;
    std::vector<float> oneFlatTop = wavelets(1000, 50, 0.8);
    std::fill(oneFlatTop.begin() + 10, oneFlatTop.begin() + 15, 1.0f);  // 0.5 %
    const struct {
        const char* name;
        std::vector<float> samples;
        tavinfo::FormatLimits limits;
        const char* findings;
    } cases[] = {
        {"decaying wavelet train", wavelets(1000, 50, 0.8), {}, ""},
        {"the same softly saturated", wavelets(1000, 50, 0.8, 0.6), {}, "clipped"},
        {"a steady sine: every peak at the largest", sine(1000, 1, 50), {}, "clipped"},
        {"zeros", std::vector<float>(300, 0.0f), {}, "dead"},
        {"no samples", {}, {}, "dead"},
        {"constant", std::vector<float>(300, 0.25f), {}, "flat"},
        {"flat tops", flatTops, {}, "clipped"},
        {"isolated samples at the format's limit", fewAtTheLimit, int16, "clipped"},
        {"the same without a limit", fewAtTheLimit, {}, ""},
        {"one short flat top", oneFlatTop, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tavinfo::findingsOf(tavinfo::measureTrace(c.samples, c.limits)), c.findings);
    }
    const auto measured = tavinfo::measureTrace(sine(1000, 2, 40), {});
    EXPECT_NEAR(measured.rms, std::numbers::sqrt2, 1e-6);
    EXPECT_FLOAT_EQ(static_cast<float>(measured.peak), 2.0f);
    EXPECT_EQ(measured.head.size(), 200u);
    EXPECT_NEAR(tavinfo::measureTrace(flatTops, {}).clippedShare, 0.46, 0.03);
}

// A shot whose first arrivals move out by half a period from trace to trace:
// at zero lag each trace is the negative of its neighbours, at the moveout
// they agree. Reversing one trace is still found.
TEST(TraceQuality, ReversedComparesNeighboursAtTheirMoveout) {
    auto shot = [](std::size_t reversedTrace) {
        std::vector<tavinfo::TraceQuality> traces;
        for (std::size_t k = 0; k < 5; ++k) {
            std::vector<float> samples = wavelets(1000, 40, 0.7, 0, 20 + 20 * k);
            if (k == reversedTrace) {
                for (float& s : samples) s = -s;
            }
            traces.push_back(tavinfo::measureTrace(samples, {}));
        }
        tavinfo::markReversed(traces);
        std::string marks;
        for (const auto& trace : traces) marks += trace.reversed ? 'R' : '.';
        return marks;
    };
    const auto early = wavelets(200, 40, 0.7, 0, 20), later = wavelets(200, 40, 0.7, 0, 40);
    ASSERT_LT(*tavinfo::correlation(early, later), -0.5);  // what zero lag saw
    EXPECT_EQ(shot(99), ".....");
    EXPECT_EQ(shot(2), "..R..");
}

// One shot of made-up traces through the program.
TEST_F(TavinfoTest, QcNamesDeadFlatClippedAndReversedTraces) {
    // Wavelet trains whose onsets move out by a sample from trace to trace.
    auto wave = [](double moveout, double sign) {
        std::vector<float> samples = wavelets(1000, 40, 0.5, 0, 30 + static_cast<std::size_t>(10 * moveout));
        for (float& s : samples) s *= static_cast<float>(sign);
        return samples;
    };
    std::vector<float> clipped = wave(0.3, 8);
    for (float& s : clipped) s = std::clamp(s, -1.5f, 1.5f);
    const std::vector<std::vector<float>> shot = {
        wave(0.0, 1),
        std::vector<float>(1000, 0.0f),  // dead, passed over by the next
        wave(0.1, -1),                   // reversed against 1 and 4
        wave(0.2, 1),
        wave(0.25, 1),
        std::vector<float>(1000, 7.0f),  // flat
        clipped,
        wave(0.35, 1),
        wave(0.4, -1),  // reversed at the edge: one neighbour only
    };
    std::string bytes;
    for (std::size_t i = 0; i < shot.size(); ++i) {
        bytes += tavRecord({.ssn = 5, .channel = static_cast<std::int16_t>(i + 1), .samples = shot[i]});
    }
    // A second shot, whose first trace is not the first one's neighbour.
    bytes += tavRecord({.ssn = 6, .channel = 1, .samples = wave(0, -1)});
    const Outcome result = run({"--qc", file("qc.tav", bytes)});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string findings = result.out.substr(result.out.find("trace 2 (channel"));
    EXPECT_EQ(findings,
              "trace 2 (channel 2): dead\n"
              "trace 3 (channel 3): reversed\n"
              "trace 6 (channel 6): flat\n"
              "trace 7 (channel 7): clipped\n");
    EXPECT_EQ(result.out.substr(0, result.out.find('\n')), "  trace  channel  samples           RMS          peak  clipped");
    EXPECT_NE(result.out.find("\n      1        1     1000      0.119388      0.845061    0.00%\n"), std::string::npos)
        << result.out;

    const Outcome clean = run({"--qc", file("one.tav", tavRecord({.samples = wavelets(100, 10, 0.7)}))});
    EXPECT_EQ(clean.status, 0);
    EXPECT_TRUE(clean.out.ends_with("\nno findings in 1 trace\n")) << clean.out;
    // A file that does not walk cleanly is still status 1, after its table.
    const Outcome cut = run({"--qc", file("cut.tav", bytes.substr(0, bytes.size() - 10))});
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.out.find("trace 7 (channel 7): clipped"), std::string::npos);
}

}  // namespace
