#include "tavpick/characteristic.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavpick {

TraceSums traceSums(const std::vector<float>& samples) {
    TraceSums sums;
    const std::size_t n = samples.size();
    double mean = 0;
    for (float value : samples) mean += value;
    if (n > 0) mean /= static_cast<double>(n);
    sums.sum.assign(n + 1, 0.0);
    sums.squares.assign(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double value = static_cast<double>(samples[i]) - mean;
        sums.sum[i + 1] = sums.sum[i] + value;
        sums.squares[i + 1] = sums.squares[i] + value * value;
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

}  // namespace

EnergyRatioPeak energyRatioPeak(const TraceSums& sums, SampleRange range, std::size_t length) {
    EnergyRatioPeak peak;
    const std::size_t n = sums.size();
    const double floor = energyFloor(sums);
    // The noise before the first samples is measured on at least a quarter
    // of the window, so that the trace's first wiggle is no onset of its own.
    const std::size_t minimumBefore = std::max<std::size_t>(4, length / 4);
    const std::size_t begin = range.begin + minimumBefore;
    const std::size_t end = std::min(range.end, n);
    peak.sample = begin;
    for (std::size_t i = begin; i < end; ++i) {
        const double before = meanEnergy(sums, range.begin, i);
        const double after = meanEnergy(sums, i, std::min(n, i + length));
        const double ratio = std::max(after, floor) / std::max(before, floor);
        if (ratio > peak.ratio) {
            peak.ratio = ratio;
            peak.sample = i;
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
    // k splits [begin, k) from [k, end): k is the first sample of the signal.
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

double amplitudeContrast(const TraceSums& sums, std::size_t sample, std::size_t length) {
    const std::size_t n = sums.size();
    const double floor = energyFloor(sums);
    const double before = meanEnergy(sums, sample >= length ? sample - length : 0, sample);
    const double after = meanEnergy(sums, sample, std::min(n, sample + length));
    return std::sqrt(std::max(after, floor) / std::max(before, floor));
}

}  // namespace tavpick
