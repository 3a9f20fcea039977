#include "tavpick/trace_onset.h"

#include <algorithm>
#include <cmath>

namespace tavpick {

namespace {

// The energy ratio compares this long a stretch after a sample with the
// whole trace before it: about a period of a refraction survey's arrivals.
constexpr double RATIO_WINDOW_SECONDS = 0.010;
// An onset whose energy ratio stays below this (less its scatter) does not
// stand out.
constexpr double MIN_ENERGY_RATIO = 4.0;
// The running sums reach this many ratio windows past the largest swing.
constexpr std::size_t SUMS_PAST_SWING = 4;

// The first sample of the largest swing in `range` (two simple passes, the
// first a plain maximum the compiler can do many samples at a time).
std::size_t largestSwing(const std::vector<float>& samples, SampleRange range) {
    const std::size_t end = std::min(range.end, samples.size());
    float largest = 0;
    for (std::size_t i = range.begin; i < end; ++i) largest = std::max(largest, std::fabs(samples[i]));
    for (std::size_t i = range.begin; i < end; ++i)
        if (std::fabs(samples[i]) == largest) return i;
    return range.begin;
}

struct Swings {
    std::size_t inRange = 0, anywhere = 0;
};

Swings largestSwings(const std::vector<float>& samples, SampleRange range) {
    Swings swings;
    swings.anywhere = largestSwing(samples, {0, samples.size()});
    const bool whole = range.begin == 0 && range.end >= samples.size();
    swings.inRange = whole ? swings.anywhere : largestSwing(samples, range);
    return swings;
}

}  // namespace

std::size_t TraceSearch::sampleAt(double seconds) const {
    const double index = std::ceil((seconds - firstSample) / interval - 1e-9);
    if (!(index > 0)) return 0;
    if (index >= static_cast<double>(count)) return count;
    return static_cast<std::size_t>(index);
}

std::optional<double> offsetOf(const TraceInfo& trace) {
    if (!trace.source || !trace.receiver) return std::nullopt;
    const double offset = std::hypot(trace.receiver->x - trace.source->x, trace.receiver->y - trace.source->y,
                                     trace.receiver->z - trace.source->z);
    if (!std::isfinite(offset)) return std::nullopt;
    return offset;
}

SearchOrReason prepareTrace(const TraceInfo& trace, const std::vector<float>& samples, const PickerSettings& settings) {
    SearchOrReason result;
    if (trace.dead != NoPick::NONE) {
        result.reason = trace.dead;
        return result;
    }
    const std::optional<double> offset = offsetOf(trace);
    if (settings.minOffset > 0 && offset && *offset < settings.minOffset) {
        result.reason = NoPick::NEAR_OFFSET;
        return result;
    }
    if (!(trace.interval > 0) || !std::isfinite(trace.interval) || !std::isfinite(trace.firstSample) ||
        samples.size() < 16) {
        result.reason = NoPick::NO_ARRIVAL;
        return result;
    }
    TraceSearch search;
    search.firstSample = trace.firstSample;
    search.interval = trace.interval;
    const std::size_t n = samples.size();
    search.count = n;
    const double length = std::max(8.0, std::round(RATIO_WINDOW_SECONDS / trace.interval));
    search.length = static_cast<std::size_t>(std::min(length, static_cast<double>(n / 4)));
    double earliest = settings.windowStart.value_or(trace.firstSample);
    if (settings.maxVelocity && offset && *settings.maxVelocity > 0)
        earliest = std::max(earliest, *offset / *settings.maxVelocity);
    search.allowed = {search.sampleAt(earliest), settings.windowEnd ? search.sampleAt(*settings.windowEnd) : n};
    if (search.allowed.empty()) {
        result.reason = NoPick::OUTSIDE_WINDOW;
        return result;
    }
    const Swings swings = largestSwings(samples, search.allowed);
    const std::size_t swing = swings.inRange, swingAnywhere = swings.anywhere;
    search.firstLook = {search.allowed.begin, std::min(search.allowed.end, swing + search.length)};
    search.anywhereLook = {0, std::min(n, swingAnywhere + search.length)};
    // Nothing after a few windows past the largest swing is ever searched
    // (a re-pick window ends within them), so the running sums stop there.
    search.sums = traceSums(samples, std::max(swing, swingAnywhere) + SUMS_PAST_SWING * search.length);
    result.search = std::move(search);
    return result;
}

std::optional<Onset> onsetIn(const TraceSearch& search, SampleRange range, Search how) {
    if (how != Search::ANYWHERE) {
        range.begin = std::max(range.begin, search.allowed.begin);
        range.end = std::min(range.end, search.allowed.end);
    }
    range.end = std::min(range.end, search.sums.size());
    if (range.end < range.begin + 8) return std::nullopt;
    const EnergyRatioPeak peak =
        energyRatioPeak(search.sums, range, search.length, how == Search::EXPECTED ? 0.0 : MIN_ENERGY_RATIO);
    if (!(peak.excess >= std::log(MIN_ENERGY_RATIO)) && how != Search::EXPECTED) return std::nullopt;
    const SampleRange refine{range.begin, std::min(search.sums.size(), peak.sample + search.length)};
    Onset onset;
    onset.changePoint = aicOnset(search.sums, refine);
    const std::optional<std::size_t> knee = kneeOnset(search.sums, onset.changePoint, range.begin, search.length);
    onset.sample = knee ? *knee : noiseDeparture(search.sums, onset.changePoint, range.begin, search.length);
    onset.ratio = peak.ratio;
    onset.contrast = amplitudeContrast(search.sums, onset.changePoint, search.length);
    return onset;
}

}  // namespace tavpick
