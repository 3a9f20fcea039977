#include "tavpick/characteristic.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavpick {

TraceSums traceSums(const std::vector<float>& samples, std::size_t count) {
    TraceSums sums;
    const std::size_t n = std::min(count, samples.size());
    // The mean of the whole trace, in four sums (a fixed order, so the same
    // on every machine) that do not wait on each other.
    double parts[4] = {0, 0, 0, 0};
    const std::size_t all = samples.size();
    std::size_t i = 0;
    for (; i + 4 <= all; i += 4)
        for (std::size_t k = 0; k < 4; ++k) parts[k] += samples[i + k];
    for (; i < all; ++i) parts[0] += samples[i];
    double mean = (parts[0] + parts[1]) + (parts[2] + parts[3]);
    if (all > 0) mean /= static_cast<double>(all);
    sums.sum.assign(n + 1, 0.0);
    sums.squares.assign(n + 1, 0.0);
    for (std::size_t j = 0; j < n; ++j) {
        const double value = static_cast<double>(samples[j]) - mean;
        sums.sum[j + 1] = sums.sum[j] + value;
        sums.squares[j + 1] = sums.squares[j] + value * value;
    }
    return sums;
}

namespace {

double meanEnergy(const TraceSums& sums, std::size_t from, std::size_t to) {
    return to > from ? sums.energy(from, to) / static_cast<double>(to - from) : 0.0;
}

// Energies below this share of the trace's mean count as this much, so that
// a stretch of exact zeros divides nothing by zero.
constexpr double ENERGY_FLOOR = 1e-9;

double energyFloor(const TraceSums& sums) {
    const std::size_t n = sums.size();
    const double mean = n > 0 ? sums.energy(0, n) / static_cast<double>(n) : 0.0;
    return std::max(mean * ENERGY_FLOOR, std::numeric_limits<double>::min());
}

// The noise's trend: a least-squares line over [from, to), and the RMS of
// the samples about it.
struct Trend {
    double mean = 0, slope = 0, middle = 0, noise = 0;
    double off(const TraceSums& sums, std::size_t i) const {
        return sums.value(i) - (mean + slope * (static_cast<double>(i) - middle));
    }
};

Trend trendOf(const TraceSums& sums, std::size_t from, std::size_t to) {
    Trend trend;
    const double count = static_cast<double>(to - from);
    trend.middle = 0.5 * static_cast<double>(from + to - 1);
    for (std::size_t i = from; i < to; ++i) trend.mean += sums.value(i);
    trend.mean /= count;
    double spread = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double t = static_cast<double>(i) - trend.middle;
        trend.slope += t * (sums.value(i) - trend.mean);
        spread += t * t;
    }
    trend.slope = spread > 0 ? trend.slope / spread : 0;
    for (std::size_t i = from; i < to; ++i) trend.noise += trend.off(sums, i) * trend.off(sums, i);
    trend.noise = std::sqrt(trend.noise / count);
    return trend;
}

// The walk back stops where the trace is within this many noise RMS of the
// trend, or within this share of the first swing (so that a slow drift of
// the noise does not carry it off).
constexpr double DEPARTURE_NOISE_RMS = 2.0;
constexpr double DEPARTURE_SWING_SHARE = 0.04;
constexpr int DEPARTURE_ROUNDS = 3;
constexpr double RATIO_SCATTERS = 3.0;
// The knee's chord runs to where the first swing reaches this share of its
// size, and is trusted while the noise stays within KNEE_NOISE_SHARE of its rise.
constexpr double KNEE_SWING_SHARE = 0.2;
constexpr double KNEE_NOISE_SHARE = 0.02;

}  // namespace

EnergyRatioPeak energyRatioPeak(const TraceSums& sums, SampleRange range, std::size_t length, double least) {
    EnergyRatioPeak peak;
    const std::size_t n = sums.size();
    const double floor = energyFloor(sums);
    const std::size_t begin = range.begin + std::max<std::size_t>(4, length / 4);
    const std::size_t end = std::min(range.end, n);
    peak.sample = begin;
    peak.excess = -std::numeric_limits<double>::infinity();
    double boundOfBest = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const std::size_t after = std::min(n, i + length);
        const double ratio = std::max(meanEnergy(sums, i, after), floor) / std::max(meanEnergy(sums, range.begin, i), floor);
        // The excess is never above log(ratio): most ratios need no logarithm.
        if (ratio < least || ratio <= boundOfBest) continue;
        // The logarithm of a ratio of two noise energies over m and l samples
        // scatters by about sqrt(2/m + 2/l): a ratio counts by how far it
        // stands above that scatter, so that a short stretch of noise at the
        // start of a trace is no arrival.
        const double scatter = std::sqrt(2.0 / static_cast<double>(i - range.begin) + 2.0 / static_cast<double>(after - i));
        const double excess = std::log(ratio) - RATIO_SCATTERS * scatter;
        if (excess > peak.excess) {
            peak.excess = excess;
            peak.ratio = ratio;
            peak.sample = i;
            boundOfBest = std::exp(excess);
        }
    }
    return peak;
}

std::size_t aicOnset(const TraceSums& sums, SampleRange range) {
    const std::size_t end = std::min(range.end, sums.size());
    if (end < range.begin + 4) return range.begin;
    const double floor = energyFloor(sums);
    auto variance = [&](std::size_t from, std::size_t to) {
        const double count = static_cast<double>(to - from);
        const double mean = (sums.sum[to] - sums.sum[from]) / count;
        return std::max(sums.energy(from, to) / count - mean * mean, floor);
    };
    std::size_t best = range.begin + 2;
    double bestValue = std::numeric_limits<double>::infinity();
    // k splits [begin, k) from [k, end).
    for (std::size_t k = range.begin + 2; k + 2 <= end; ++k) {
        const double first = static_cast<double>(k - range.begin), second = static_cast<double>(end - k);
        const double value = first * std::log(variance(range.begin, k)) + second * std::log(variance(k, end));
        if (value < bestValue) {
            bestValue = value;
            best = k;
        }
    }
    return best;
}

std::size_t noiseDeparture(const TraceSums& sums, std::size_t onset, std::size_t earliest, std::size_t length) {
    const std::size_t margin = length / 10;
    const std::size_t swingEnd = std::min(sums.size(), onset + length);
    std::size_t point = onset;
    for (int round = 0; round < DEPARTURE_ROUNDS; ++round) {
        const std::size_t to = point >= earliest + margin ? point - margin : earliest;
        const std::size_t from = to >= earliest + length ? to - length : earliest;
        if (to < from + 8) break;
        const Trend trend = trendOf(sums, from, to);
        double swing = 0;
        for (std::size_t i = onset; i < swingEnd; ++i) swing = std::max(swing, std::fabs(trend.off(sums, i)));
        const double level = std::max(DEPARTURE_NOISE_RMS * trend.noise, DEPARTURE_SWING_SHARE * swing);
        std::size_t back = point;
        while (back > from && std::fabs(trend.off(sums, back - 1)) > level) --back;
        if (back == point) break;
        point = back;
    }
    return point;
}

std::optional<std::size_t> kneeOnset(const TraceSums& sums, std::size_t changePoint, std::size_t earliest,
                                     std::size_t length) {
    const std::size_t start = changePoint >= earliest + length / 2 ? changePoint - length / 2 : earliest;
    const std::size_t noiseFrom = start >= earliest + length ? start - length : earliest;
    const std::size_t swingEnd = std::min(sums.size(), changePoint + length);
    if (start < noiseFrom + 8 || swingEnd <= changePoint) return std::nullopt;
    const double base = sums.value(start);
    double swing = 0;
    for (std::size_t i = changePoint; i < swingEnd; ++i) swing = std::max(swing, std::fabs(sums.value(i) - base));
    std::size_t end = changePoint;
    while (end < swingEnd && std::fabs(sums.value(end) - base) < KNEE_SWING_SHARE * swing) ++end;
    if (end >= swingEnd || end < start + 3) return std::nullopt;
    const double rise = sums.value(end) - base;
    if (!(trendOf(sums, noiseFrom, start).noise <= KNEE_NOISE_SHARE * std::fabs(rise))) return std::nullopt;
    std::size_t knee = start;
    double farthest = -std::numeric_limits<double>::infinity();
    for (std::size_t i = start; i <= end; ++i) {
        const double across = static_cast<double>(i - start) / static_cast<double>(end - start) - (sums.value(i) - base) / rise;
        if (across > farthest) {
            farthest = across;
            knee = i;
        }
    }
    return knee;
}

double amplitudeContrast(const TraceSums& sums, std::size_t sample, std::size_t length) {
    const std::size_t n = sums.size();
    const double floor = energyFloor(sums);
    const double before = meanEnergy(sums, sample >= length ? sample - length : 0, sample);
    const double after = meanEnergy(sums, sample, std::min(n, sample + length));
    return std::sqrt(std::max(after, floor) / std::max(before, floor));
}

}  // namespace tavpick
