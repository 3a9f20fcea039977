#include "tavpick/waveform_alignment.h"

#include <algorithm>
#include <cmath>

namespace tavpick {

namespace {

// The waveform compared: trace a from 2 ms before its onset to 5 ms after,
// about its first swing. A longer window takes in the later, stronger
// arrival past a crossover (the direct wave behind the head wave) and
// lines that up instead.
constexpr double ALIGNMENT_BEFORE = 0.002;
constexpr double ALIGNMENT_AFTER = 0.005;
// The delay looked for within this much of the onsets' own difference.
constexpr double ALIGNMENT_MAX_LAG = 0.003;
// A step between the waveforms weighs as much as one onset.
constexpr double ALIGNMENT_WEIGHT = 1.0;

// The normalised correlation of a's samples [from, to) with b's `lag` samples later.
double correlation(const TraceSums& a, const TraceSums& b, std::size_t from, std::size_t to, std::size_t lagged) {
    const double count = static_cast<double>(to - from);
    const double meanA = (a.sum[to] - a.sum[from]) / count;
    const double meanB = (b.sum[lagged + (to - from)] - b.sum[lagged]) / count;
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double x = a.value(i) - meanA, y = b.value(lagged + (i - from)) - meanB;
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : -1;
}

}  // namespace

std::optional<double> arrivalDelay(const TraceSearch& a, std::size_t onsetA, const TraceSearch& b, double expected) {
    if (a.interval != b.interval) return std::nullopt;
    const double dt = a.interval;
    const double before = std::round(ALIGNMENT_BEFORE / dt), after = std::round(ALIGNMENT_AFTER / dt);
    const double reach = std::round(ALIGNMENT_MAX_LAG / dt), centre = std::round(expected / dt);
    const double from = static_cast<double>(onsetA) - before, to = static_cast<double>(onsetA) + after;
    if (from < 0 || !(to <= static_cast<double>(a.sums.size())) || !std::isfinite(centre)) return std::nullopt;
    // Lags whose window lies in b: b's start from + lag in [0, size - length].
    const double length = to - from;
    const double lowest = std::max(centre - reach, -from);
    const double highest = std::min(centre + reach, static_cast<double>(b.sums.size()) - length - from);
    if (!(lowest <= highest) || length < 8) return std::nullopt;
    const auto first = static_cast<std::size_t>(from), last = static_cast<std::size_t>(to);
    std::vector<double> scores;
    for (double lag = lowest; lag <= highest; ++lag)
        scores.push_back(correlation(a.sums, b.sums, first, last, static_cast<std::size_t>(from + lag)));
    const std::size_t best = static_cast<std::size_t>(std::max_element(scores.begin(), scores.end()) - scores.begin());
    double shift = 0;  // a parabola through the peak and its neighbours
    if (best > 0 && best + 1 < scores.size()) {
        const double l = scores[best - 1], c = scores[best], r = scores[best + 1];
        const double curve = l - 2 * c + r;
        if (curve < 0) shift = std::clamp(0.5 * (l - r) / curve, -0.5, 0.5);
    }
    return (lowest + static_cast<double>(best) + shift) * dt;
}

std::vector<double> alignedTimes(const std::vector<double>& own, const std::vector<std::optional<double>>& delays) {
    const std::size_t n = own.size();
    if (n < 2) return own;
    // The normal equations are tridiagonal: t[k] - own[k] plus, per step k,
    // w (t[k+1] - t[k] - delay[k]) on both of its times.
    std::vector<double> diagonal(n, 1.0), upper(n, 0.0), right(own);
    for (std::size_t k = 0; k + 1 < n; ++k) {
        if (k >= delays.size() || !delays[k]) continue;
        diagonal[k] += ALIGNMENT_WEIGHT;
        diagonal[k + 1] += ALIGNMENT_WEIGHT;
        upper[k] = -ALIGNMENT_WEIGHT;
        right[k] -= ALIGNMENT_WEIGHT * *delays[k];
        right[k + 1] += ALIGNMENT_WEIGHT * *delays[k];
    }
    // Forward elimination, then back substitution (the matrix is
    // diagonally dominant: no pivoting needed).
    std::vector<double> factor(n, 0.0), value(n, 0.0);
    factor[0] = upper[0] / diagonal[0];
    value[0] = right[0] / diagonal[0];
    for (std::size_t k = 1; k < n; ++k) {
        const double pivot = diagonal[k] - upper[k - 1] * factor[k - 1];
        factor[k] = upper[k] / pivot;
        value[k] = (right[k] - upper[k - 1] * value[k - 1]) / pivot;
    }
    std::vector<double> times(n);
    times[n - 1] = value[n - 1];
    for (std::size_t k = n - 1; k-- > 0;) times[k] = value[k] - factor[k] * times[k + 1];
    return times;
}

}  // namespace tavpick
