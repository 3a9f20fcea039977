#include "tavinfo/trace_qc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

#include "tavinfo/display_gain.h"

namespace tavinfo {

namespace {

constexpr std::size_t MIN_FLAT_TOP = 3;
constexpr double CLIPPED_SHARE = 0.01;
constexpr double HEAD_SHARE = 0.2;
constexpr double REVERSED_BELOW = -0.5;
// Soft saturation: this many separate half-cycles whose peaks come within
// SATURATED_WITHIN of the largest magnitude. A recorded trace decays, so
// one or two of its peaks come that near.
constexpr int SATURATED_HALF_CYCLES = 5;
constexpr double SATURATED_WITHIN = 0.02;
// Neighbours are compared at the lag of strongest agreement, up to an
// eighth of the head (2.5 % of the trace) and at most this many samples:
// first-break moveout shifts a neighbour by a few milliseconds.
constexpr std::size_t MAX_LAG = 100;

// Six significant digits keep the longest finite result, such as -1.23457e+308, at 13 characters,
// the width of the RMS and peak columns.
std::string formatReal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// Samples in runs of three or more at the trace's own extreme, and every
// sample at the format's limit.
std::int64_t clippedSamples(const std::vector<float>& samples, double low, double high, FormatLimits limits) {
    std::int64_t clipped = 0;
    std::size_t i = 0;
    while (i < samples.size()) {
        const double value = samples[i];
        // Exact comparison is sound here: low and high are samples of this same trace widened to
        // double.
        const bool extreme = value == low || value == high;
        std::size_t run = 1;
        while (i + run < samples.size() && static_cast<double>(samples[i + run]) == value) ++run;
        const bool atLimit = limits.known && (value <= limits.lowest || value >= limits.highest);
        // With a highest value of 5, the samples 5 5 5 1 count 3 and 5 5 1 count none, unless 5 is
        // at the format's limit, where even a single sample counts.
        if (atLimit || (extreme && run >= MIN_FLAT_TOP)) clipped += static_cast<std::int64_t>(run);
        i += run;
    }
    return clipped;
}

// Separate half-cycles (runs of one sign; zeros join the run they are in)
// whose largest magnitude reaches within SATURATED_WITHIN of the peak.
int saturatedHalfCycles(const std::vector<float>& samples, double peak) {
    const double level = (1 - SATURATED_WITHIN) * peak;
    int count = 0;
    int sign = 0;
    bool reached = false;
    for (const float sample : samples) {
        const int now = sample > 0 ? 1 : sample < 0 ? -1 : sign;
        if (now != sign) {
            count += reached ? 1 : 0;
            reached = false;
            sign = now;
        }
        if (std::fabs(sample) >= level) reached = true;
    }
    return count + (reached ? 1 : 0);
}

std::optional<double> pearson(std::span<const float> a, std::span<const float> b) {
    const std::size_t n = std::min(a.size(), b.size());
    if (n < 2) return std::nullopt;
    double meanA = 0, meanB = 0;
    for (std::size_t i = 0; i < n; ++i) {
        meanA += a[i];
        meanB += b[i];
    }
    meanA /= static_cast<double>(n);
    meanB /= static_cast<double>(n);
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double da = a[i] - meanA, db = b[i] - meanB;
        ab += da * db;
        aa += da * da;
        bb += db * db;
    }
    if (aa == 0 || bb == 0) return std::nullopt;
    return ab / std::sqrt(aa * bb);
}

// The correlation of a with b shifted by every lag within the bound, the one
// of largest magnitude.
std::optional<double> strongestCorrelation(const std::vector<float>& a, const std::vector<float>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    const std::size_t bound = std::min(n / 8, MAX_LAG);
    const std::span<const float> spanA(a.data(), n), spanB(b.data(), n);
    std::optional<double> strongest;
    for (std::size_t lag = 0; lag <= bound; ++lag) {
        for (const auto& r : {pearson(spanA.subspan(lag), spanB), pearson(spanA, spanB.subspan(lag))}) {
            if (r && (!strongest || std::fabs(*r) > std::fabs(*strongest))) strongest = r;
        }
    }
    return strongest;
}

}  // namespace

TraceQuality measureTrace(const std::vector<float>& raw, FormatLimits limits) {
    TraceQuality quality;
    std::vector<float> samples = raw;
    for (float& sample : samples) {
        if (!std::isfinite(sample)) sample = 0;
    }
    quality.sampleCount = static_cast<std::int64_t>(samples.size());
    quality.rms = rootMeanSquare(samples);
    if (samples.empty()) {
        quality.dead = true;
        return quality;
    }
    const auto [lowest, highest] = std::minmax_element(samples.begin(), samples.end());
    const double low = *lowest, high = *highest;
    quality.peak = std::max(std::fabs(low), std::fabs(high));
    if (low == high) {
        quality.dead = low == 0;
        quality.flat = low != 0;
        return quality;
    }
    quality.clippedShare =
        static_cast<double>(clippedSamples(samples, low, high, limits)) / static_cast<double>(samples.size());
    quality.clipped = quality.clippedShare > CLIPPED_SHARE ||
                      saturatedHalfCycles(samples, quality.peak) >= SATURATED_HALF_CYCLES;
    const auto headLength = static_cast<std::size_t>(std::ceil(HEAD_SHARE * static_cast<double>(samples.size())));
    quality.head.assign(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(headLength));
    return quality;
}

std::optional<double> correlation(const std::vector<float>& a, const std::vector<float>& b) {
    return pearson(a, b);
}

void markReversed(std::vector<TraceQuality>& shot) {
    auto live = [&](std::size_t i) { return !shot[i].dead && !shot[i].flat; };
    std::vector<bool> reversed(shot.size(), false);
    for (std::size_t i = 0; i < shot.size(); ++i) {
        if (!live(i)) continue;
        std::optional<std::size_t> before, after;
        for (std::size_t k = i; k-- > 0;) {
            if (live(k)) {
                before = k;
                break;
            }
        }
        for (std::size_t k = i + 1; k < shot.size(); ++k) {
            if (live(k)) {
                after = k;
                break;
            }
        }
        if (!before || !after) continue;
        const auto withBefore = strongestCorrelation(shot[i].head, shot[*before].head);
        const auto withAfter = strongestCorrelation(shot[i].head, shot[*after].head);
        reversed[i] = withBefore && withAfter && *withBefore < REVERSED_BELOW && *withAfter < REVERSED_BELOW;
    }
    for (std::size_t i = 0; i < shot.size(); ++i) shot[i].reversed = reversed[i];
}

std::string findingsOf(const TraceQuality& trace) {
    std::string text;
    auto add = [&](bool found, const char* word) {
        if (found) text += (text.empty() ? "" : ", ") + std::string(word);
    };
    add(trace.dead, "dead");
    add(trace.flat, "flat");
    add(trace.clipped, "clipped");
    add(trace.reversed, "reversed");
    return text;
}

void printQcTable(std::ostream& out, const std::vector<TraceQuality>& traces) {
    char line[160];
    std::snprintf(line, sizeof line, "%7s %8s %8s %13s %13s %8s\n", "trace", "channel", "samples", "RMS", "peak",
                  "clipped");
    out << line;
    for (const auto& trace : traces) {
        std::snprintf(line, sizeof line, "%7lld %8lld %8lld %13s %13s %7.2f%%\n", static_cast<long long>(trace.number),
                      static_cast<long long>(trace.channel), static_cast<long long>(trace.sampleCount),
                      formatReal(trace.rms).c_str(), formatReal(trace.peak).c_str(), 100 * trace.clippedShare);
        out << line;
    }
}

void printQcFindings(std::ostream& out, const std::vector<TraceQuality>& traces) {
    std::int64_t found = 0;
    for (const auto& trace : traces) {
        const std::pair<bool, const char*> words[] = {
            {trace.dead, "dead"}, {trace.flat, "flat"}, {trace.clipped, "clipped"}, {trace.reversed, "reversed"}};
        for (const auto& [flagged, word] : words) {
            if (!flagged) continue;
            out << "trace " << trace.number << " (channel " << trace.channel << "): " << word << '\n';
            ++found;
        }
    }
    // Counts findings, not traces, so a trace both clipped and reversed adds two.
    if (found == 0) out << "no findings in " << traces.size() << (traces.size() == 1 ? " trace\n" : " traces\n");
}

}  // namespace tavinfo
