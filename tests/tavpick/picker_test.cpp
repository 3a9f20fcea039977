// The automatic picker on made traces: an arrival of known time in noise, a
// two-layer refraction shot, dead and noise-only traces, the options, the
// move-out fit, reciprocal pairs, and the same picks whatever the order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "tavpick/moveout_fit.h"
#include "tavpick/picker.h"
#include "tavpick/reciprocal_review.h"
#include "tavpick/trace_onset.h"
#include "tavpick/waveform_alignment.h"

namespace {

using namespace tavpick;

// A fixed-seed noise generator of our own (xorshift64*, then Box-Muller),
// so that every machine makes the same traces.
struct Noise {
    std::uint64_t state;
    explicit Noise(std::uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    double uniform() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return (static_cast<double>((state * 0x2545F4914F6CDD1Dull) >> 11) + 0.5) / 9007199254740992.0;
    }
    double gaussian() {
        const double u = uniform(), v = uniform();
        return std::sqrt(-2 * std::log(u)) * std::cos(2 * std::numbers::pi * v);
    }
};

// A causal wavelet starting at 0: a damped sine, its first peak 1.
struct Wavelet {
    double frequency = 100;  // Hz
    double damping = 1.5;    // e-foldings per period
    double at(double t) const {
        if (t < 0) return 0;
        const double w = 2 * std::numbers::pi * frequency;
        return std::sin(w * t) * std::exp(-damping * frequency * t);
    }
    double firstPeak() const {
        double peak = 0;
        for (double t = 0; t < 0.5 / frequency; t += 1e-3 / frequency) peak = std::max(peak, std::fabs(at(t)));
        return peak;
    }
};

struct MadeTrace {
    double interval = 0.001;
    std::size_t samples = 500;
    double noiseRms = 0.1;  // against an arrival whose first peak is 1
};

std::vector<float> trace(const MadeTrace& made, Noise& noise, const Wavelet& wavelet, double arrival, double amplitude = 1) {
    std::vector<float> samples(made.samples);
    const double scale = amplitude / wavelet.firstPeak();
    for (std::size_t i = 0; i < made.samples; ++i) {
        const double t = static_cast<double>(i) * made.interval;
        samples[i] = static_cast<float>(scale * wavelet.at(t - arrival) + made.noiseRms * noise.gaussian());
    }
    return samples;
}

TraceInfo info(double interval, std::size_t samples, std::optional<double> sourceX = {},
               std::optional<double> receiverX = {}, std::int64_t channel = 1) {
    TraceInfo t;
    t.interval = interval;
    t.samples = static_cast<std::uint32_t>(samples);
    t.channel = channel;
    if (sourceX) t.source = Point{*sourceX, 0, 0};
    if (receiverX) t.receiver = Point{*receiverX, 0, 0};
    return t;
}

Gather oneTrace(const TraceInfo& t, std::vector<float> samples) {
    Gather gather;
    gather.traces.push_back(t);
    gather.samples.push_back(std::move(samples));
    return gather;
}

struct ArrivalCase {
    double arrival;     // seconds
    double frequency;   // of the wavelet, Hz
    double interval;    // seconds
    std::uint64_t seed;
};

TEST(PickerOneTrace, ArrivalInNoiseFoundWithinOneSampleAtTenToOne) {
    // Wavelets of the periods refraction surveys record, sampled finely
    // enough that the onset's first sample already stands out of the noise.
    const ArrivalCase cases[] = {
        {0.1000, 100, 0.001, 1},  {0.1000, 100, 0.001, 2},   {0.2345, 100, 0.001, 3},
        {0.0500, 50, 0.002, 4},   {0.3100, 50, 0.002, 5},    {0.0733, 60, 0.002, 6},
        {0.0400, 75, 0.001, 7},   {0.0812, 75, 0.001, 8},    {0.0150, 150, 0.0005, 9},
        {0.0637, 150, 0.0005, 10}, {0.1500, 200, 0.0005, 11}, {0.4200, 120, 0.001, 12},
    };
    for (const ArrivalCase& c : cases) {
        SCOPED_TRACE("arrival " + std::to_string(c.arrival) + " s, " + std::to_string(c.frequency) + " Hz, seed " +
                     std::to_string(c.seed));
        MadeTrace made;
        made.interval = c.interval;
        made.samples = 2000;
        made.noiseRms = 0.1;  // the arrival's peak over the noise's RMS: 10
        Noise noise(c.seed);
        Wavelet wavelet;
        wavelet.frequency = c.frequency;
        const Gather gather = oneTrace(info(c.interval, made.samples), trace(made, noise, wavelet, c.arrival));
        const std::vector<TracePick> picks = pickGather(gather, {});
        ASSERT_EQ(picks.size(), 1u);
        ASSERT_TRUE(picks[0].pick);
        EXPECT_EQ(picks[0].reason, NoPick::NONE);
        EXPECT_NEAR(picks[0].pick->time, c.arrival, c.interval * (1 + 1e-9));
        EXPECT_TRUE(picks[0].pick->trusted);
        EXPECT_GE(picks[0].pick->uncertainty, 2 * c.interval);
    }
}

TEST(PickerOneTrace, DeadZeroAndNoiseTracesGetTheirReasons) {
    const MadeTrace made;
    Gather gather;
    for (NoPick dead : {NoPick::DEAD, NoPick::ZEROS, NoPick::UNREADABLE}) {
        TraceInfo t = info(made.interval, made.samples);
        t.dead = dead;
        gather.traces.push_back(t);
        gather.samples.emplace_back();  // a dead trace's samples are not kept
    }
    gather.traces.push_back(info(made.interval, made.samples));  // zeros not told dead
    gather.samples.emplace_back(made.samples, 0.0f);
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {  // nothing but noise
        Noise noise(seed);
        std::vector<float> samples(made.samples);
        for (float& s : samples) s = static_cast<float>(noise.gaussian());
        gather.traces.push_back(info(made.interval, made.samples));
        gather.samples.push_back(samples);
    }
    const std::vector<TracePick> picks = pickGather(gather, {});
    ASSERT_EQ(picks.size(), gather.traces.size());
    const NoPick expected[] = {NoPick::DEAD, NoPick::ZEROS, NoPick::UNREADABLE, NoPick::NO_ARRIVAL};
    for (std::size_t t = 0; t < picks.size(); ++t) {
        SCOPED_TRACE("trace " + std::to_string(t));
        EXPECT_FALSE(picks[t].pick);
        EXPECT_EQ(picks[t].reason, t < 4 ? expected[t] : NoPick::NO_ARRIVAL);
    }
}

// A two-layer refraction shot: a direct wave at v1 and a head wave from a
// refractor at depth h with speed v2 below, the earlier of the two first.
struct TwoLayers {
    double v1 = 500, v2 = 2000, depth = 5;
    double firstArrival(double offset) const {
        const double direct = offset / v1;
        const double critical = std::asin(v1 / v2);
        const double head = offset / v2 + 2 * depth * std::cos(critical) / v1;
        return std::min(direct, head);
    }
};

struct Shot {
    Gather gather;
    std::vector<double> arrivals;  // per trace
};

// Receivers every 4 m from -46 to 46 m, the source at 0; amplitudes fall
// with offset, the noise does not.
Shot refractionShot(std::uint64_t seed, std::optional<std::size_t> drowned = {}) {
    const TwoLayers ground;
    MadeTrace made;
    made.interval = 0.00025;
    made.samples = 1200;
    made.noiseRms = 0.02;
    Wavelet wavelet;
    wavelet.frequency = 300;
    Noise noise(seed);
    Shot shot;
    for (int k = 0; k < 24; ++k) {
        const double x = -46 + 4.0 * k;
        const double arrival = ground.firstArrival(std::fabs(x));
        const double amplitude = 1.0 / (1 + std::fabs(x) / 20);
        std::vector<float> samples = trace(made, noise, wavelet, arrival, amplitude);
        if (drowned && static_cast<std::size_t>(k) == *drowned) {
            // A burst of noise ten milliseconds before the onset, far stronger
            // than the arrival: the trace alone would pick the burst.
            Wavelet burst;
            burst.frequency = 150;
            for (std::size_t i = 0; i < made.samples; ++i)
                samples[i] += static_cast<float>(
                    3 * burst.at(static_cast<double>(i) * made.interval - (arrival - 0.010)));
        }
        shot.gather.traces.push_back(info(made.interval, made.samples, 0.0, x, k + 1));
        shot.gather.samples.push_back(samples);
        shot.arrivals.push_back(arrival);
    }
    return shot;
}

TEST(PickerGather, TwoLayerRefractionPickedWithinTwoSamples) {
    for (std::uint64_t seed : {21u, 22u, 23u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Shot shot = refractionShot(seed);
        const std::vector<TracePick> picks = pickGather(shot.gather, {});
        ASSERT_EQ(picks.size(), shot.arrivals.size());
        for (std::size_t t = 0; t < picks.size(); ++t) {
            SCOPED_TRACE("receiver at " + std::to_string(shot.gather.traces[t].receiver->x) + " m");
            ASSERT_TRUE(picks[t].pick);
            EXPECT_NEAR(picks[t].pick->time, shot.arrivals[t], 2 * shot.gather.traces[t].interval);
            EXPECT_TRUE(picks[t].pick->trusted);
        }
    }
}

TEST(PickerGather, OnsetDrownedInNoiseRepickedFromNeighboursOrUntrusted) {
    for (std::size_t drowned : {std::size_t{3}, std::size_t{8}, std::size_t{18}}) {
        SCOPED_TRACE("trace " + std::to_string(drowned));
        const Shot shot = refractionShot(31, drowned);
        // Alone, the trace picks the burst.
        const Gather alone = oneTrace(info(shot.gather.traces[drowned].interval, shot.gather.traces[drowned].samples),
                                      shot.gather.samples[drowned]);
        const std::vector<TracePick> lonely = pickGather(alone, {});
        ASSERT_TRUE(lonely[0].pick);
        EXPECT_LT(lonely[0].pick->time, shot.arrivals[drowned] - 0.005);
        const std::vector<TracePick> picks = pickGather(shot.gather, {});
        ASSERT_TRUE(picks[drowned].pick);
        const bool repicked = std::fabs(picks[drowned].pick->time - shot.arrivals[drowned]) <=
                              2 * shot.gather.traces[drowned].interval;
        EXPECT_TRUE(repicked || !picks[drowned].pick->trusted) << picks[drowned].pick->time;
    }
}

TEST(PickerGather, PositionsThatAreNoNumbersLeaveTheRestOfTheGatherAlone) {
    const Shot clean = refractionShot(81);
    Shot shot = refractionShot(81);
    shot.gather.traces[4].receiver->x = std::nan("");
    shot.gather.traces[9].receiver->x = std::numeric_limits<double>::infinity();
    shot.gather.traces[14].source.reset();
    const std::vector<TracePick> before = pickGather(clean.gather, {});
    const std::vector<TracePick> picks = pickGather(shot.gather, {});
    for (std::size_t t = 0; t < picks.size(); ++t) {
        SCOPED_TRACE("trace " + std::to_string(t));
        ASSERT_TRUE(picks[t].pick);
        EXPECT_NEAR(picks[t].pick->time, shot.arrivals[t], 2 * shot.gather.traces[t].interval);
    }
    // The traces whose positions are known are judged as before.
    for (std::size_t t : {std::size_t{0}, std::size_t{8}, std::size_t{12}, std::size_t{23}})
        EXPECT_EQ(picks[t].pick->trusted, before[t].pick->trusted) << t;
}

TEST(PickerGather, NoiseOnlyTraceAmongArrivalsGetsNoArrival) {
    Shot shot = refractionShot(61);
    Noise noise(62);
    for (std::size_t t : {std::size_t{5}, std::size_t{17}})
        for (float& s : shot.gather.samples[t]) s = static_cast<float>(0.02 * noise.gaussian());
    const std::vector<TracePick> picks = pickGather(shot.gather, {});
    for (std::size_t t : {std::size_t{5}, std::size_t{17}}) {
        EXPECT_FALSE(picks[t].pick) << picks[t].pick->time;
        EXPECT_EQ(picks[t].reason, NoPick::NO_ARRIVAL);
    }
    EXPECT_TRUE(picks[4].pick && picks[6].pick && picks[16].pick && picks[18].pick);
}

TEST(PickerOptions, WindowVelocityBoundAndMinimumOffset) {
    MadeTrace made;
    made.interval = 0.00025;
    made.samples = 1200;
    made.noiseRms = 0.02;
    Wavelet wavelet;
    wavelet.frequency = 300;
    Wavelet burst;
    burst.frequency = 150;
    Noise noise(41);
    // A receiver 40 m from the shot, its arrival at 60 ms, a stronger burst at 10 ms.
    std::vector<float> samples = trace(made, noise, wavelet, 0.060);
    for (std::size_t i = 0; i < made.samples; ++i)
        samples[i] += static_cast<float>(3 * burst.at(static_cast<double>(i) * made.interval - 0.010));
    const Gather gather = oneTrace(info(made.interval, made.samples, 0.0, 40.0), samples);
    const double sample = made.interval;

    const std::vector<TracePick> plain = pickGather(gather, {});
    ASSERT_TRUE(plain[0].pick);
    EXPECT_NEAR(plain[0].pick->time, 0.010, 2 * sample);

    PickerSettings window;  // the burst left out
    window.windowStart = 0.030;
    window.windowEnd = 0.200;
    const std::vector<TracePick> windowed = pickGather(gather, window);
    ASSERT_TRUE(windowed[0].pick);
    EXPECT_NEAR(windowed[0].pick->time, 0.060, 2 * sample);

    PickerSettings bound;  // nothing travels 40 m faster than 1000 m/s: not before 40 ms
    bound.maxVelocity = 1000;
    const std::vector<TracePick> bounded = pickGather(gather, bound);
    ASSERT_TRUE(bounded[0].pick);
    EXPECT_NEAR(bounded[0].pick->time, 0.060, 2 * sample);

    PickerSettings late;  // a window after every arrival
    late.windowStart = 0.200;
    const std::vector<TracePick> outside = pickGather(gather, late);
    EXPECT_FALSE(outside[0].pick);
    EXPECT_EQ(outside[0].reason, NoPick::OUTSIDE_WINDOW);

    PickerSettings near;
    near.minOffset = 50;
    const std::vector<TracePick> tooNear = pickGather(gather, near);
    EXPECT_FALSE(tooNear[0].pick);
    EXPECT_EQ(tooNear[0].reason, NoPick::NEAR_OFFSET);
    near.minOffset = 40;  // at the minimum offset: picked
    EXPECT_TRUE(pickGather(gather, near)[0].pick);
}

TEST(PickerGather, SamePicksTwiceAndWhateverTheTraceOrder) {
    const Shot shot = refractionShot(51, std::size_t{8});
    const std::vector<TracePick> first = pickGather(shot.gather, {});
    const std::vector<TracePick> second = pickGather(shot.gather, {});
    Gather reversed;
    for (std::size_t t = shot.gather.traces.size(); t-- > 0;) {
        reversed.traces.push_back(shot.gather.traces[t]);
        reversed.samples.push_back(shot.gather.samples[t]);
    }
    const std::vector<TracePick> backwards = pickGather(reversed, {});
    const std::size_t n = first.size();
    for (std::size_t t = 0; t < n; ++t) {
        SCOPED_TRACE("trace " + std::to_string(t));
        for (const TracePick* other : {&second[t], &backwards[n - 1 - t]}) {
            ASSERT_EQ(first[t].pick.has_value(), other->pick.has_value());
            EXPECT_EQ(first[t].reason, other->reason);
            if (!first[t].pick) continue;
            EXPECT_EQ(first[t].pick->time, other->pick->time);
            EXPECT_EQ(first[t].pick->uncertainty, other->pick->uncertainty);
            EXPECT_EQ(first[t].pick->trusted, other->pick->trusted);
        }
    }
}

TEST(MoveoutFit, TwoSegmentsFoundThroughAWrongPoint) {
    std::vector<MoveoutPoint> points;
    for (int k = 1; k <= 12; ++k) {
        const double d = 4.0 * k;
        points.push_back({d, d <= 16 ? d / 500 : 0.024 + d / 2000});
    }
    points[7].time += 0.015;  // one wrong onset
    const MoveoutFit fit = fitMoveout(points);
    ASSERT_TRUE(fit.valid);
    ASSERT_EQ(fit.bends.size(), 1u);
    EXPECT_NEAR(fit.bends[0], 16, 1e-9);
    for (std::size_t p = 0; p < points.size(); ++p) {
        if (p == 7) continue;
        EXPECT_NEAR(fit.at(points[p].distance), points[p].time, 1e-4) << points[p].distance;
    }
    EXPECT_NEAR(fit.at(points[7].distance), points[7].time - 0.015, 1e-4);
    EXPECT_FALSE(fitMoveout({{1, 0.1}, {2, 0.2}}).valid);
}

TEST(WaveformAlignment, DelayBetweenTwoArrivalsFoundBetweenSamples) {
    MadeTrace made;
    made.interval = 0.00025;
    made.samples = 1200;
    made.noiseRms = 0.01;
    Wavelet wavelet;
    wavelet.frequency = 60;
    for (double delay : {0.0033, 0.00105, -0.0021}) {
        SCOPED_TRACE("delay " + std::to_string(delay));
        Noise noise(91);
        const std::vector<float> a = trace(made, noise, wavelet, 0.050);
        const std::vector<float> b = trace(made, noise, wavelet, 0.050 + delay, 0.6);
        const SearchOrReason first = prepareTrace(info(made.interval, made.samples), a, {});
        const SearchOrReason second = prepareTrace(info(made.interval, made.samples), b, {});
        ASSERT_TRUE(first.search && second.search);
        // The onsets' own difference is off by a millisecond and a half.
        const std::optional<double> found = arrivalDelay(*first.search, 200, *second.search, delay + 0.0015);
        ASSERT_TRUE(found);
        EXPECT_NEAR(*found, delay, made.interval / 4);
    }
}

TEST(WaveformAlignment, OnsetsMovedTowardsTheDelaysTheirMeanKept) {
    const std::vector<double> own = {0.010, 0.0235, 0.030, 0.041};
    const std::vector<std::optional<double>> delays = {0.010, 0.010, std::nullopt};
    const std::vector<double> times = alignedTimes(own, delays);
    ASSERT_EQ(times.size(), own.size());
    double ownSum = 0, sum = 0;
    for (std::size_t k = 0; k < own.size(); ++k) {
        ownSum += own[k];
        sum += times[k];
    }
    EXPECT_NEAR(sum, ownSum, 1e-12);
    EXPECT_LT(std::fabs(times[1] - times[0] - 0.010), std::fabs(own[1] - own[0] - 0.010));
    EXPECT_LT(std::fabs(times[2] - times[1] - 0.010), std::fabs(own[2] - own[1] - 0.010));
    EXPECT_DOUBLE_EQ(times[3], own[3]);  // no delay ties it to the others
    EXPECT_EQ(alignedTimes({0.02}, {}), std::vector<double>{0.02});
}

TEST(ReciprocalReview, DisagreeingSwappedPairsLoseTrust) {
    Survey survey;
    auto add = [&](double source, double receiver, std::optional<double> time) {
        survey.traces.push_back(info(0.00025, 100, source, receiver));
        TracePick pick;
        if (time) {
            pick.pick = Pick{*time, 0.0005, true};
            pick.reason = NoPick::NONE;
        }
        survey.picks.push_back(pick);
    };
    add(0, 10, 0.020);        // 0: and 1 agree
    add(10, 0, 0.0205);       // 1
    add(0, 20, 0.030);        // 2: and 3 disagree by 5 ms
    add(20.3, 0, 0.035);      // 3: its shot 3 % of the 10 m spacing off
    add(0, 30, 0.040);        // 4: its swapped trace has no pick
    add(30, 0, std::nullopt); // 5
    add(10, 20, 0.050);       // 6: no swapped trace
    add(std::nan(""), 0, 0.020);  // 7, 8: positions that are no numbers pair with nothing
    add(0, std::nan(""), 0.030);
    add(std::numeric_limits<double>::infinity(), 0, 0.020);
    const std::vector<ReciprocalPair> pairs = reciprocalPairs(survey);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].first, 0u);
    EXPECT_EQ(pairs[0].second, 1u);
    EXPECT_EQ(pairs[1].first, 2u);
    EXPECT_EQ(pairs[1].second, 3u);
    EXPECT_EQ(pairs[2].first, 4u);
    EXPECT_EQ(pairs[2].second, 5u);
    reviewPicks(survey, {});
    const bool trusted[] = {true, true, false, false, true, false, true, true, true, true};
    for (std::size_t t = 0; t < survey.picks.size(); ++t) {
        if (!survey.picks[t].pick) continue;
        EXPECT_EQ(survey.picks[t].pick->trusted, trusted[t]) << t;
    }
    EXPECT_NEAR(survey.picks[2].pick->uncertainty, 0.0025, 1e-12);
    EXPECT_DOUBLE_EQ(survey.picks[0].pick->uncertainty, 0.0005);
}

}  // namespace
