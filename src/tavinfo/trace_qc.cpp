/*
 * Measures traces one at a time, compares them within a shot, and reports the result. measureTrace
 * has to come first, because it sets the dead and flat flags and fills the head that markReversed
 * reads. markReversed needs the whole shot in plot order, since a trace is judged against its
 * neighbours. The table, the findings list and findingsOf only read the finished TraceQuality
 * records.
 */
#include "tavinfo/trace_qc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tavinfo/display_gain.h"

namespace tavinfo {

namespace {

constexpr std::size_t MIN_FLAT_TOP = 3;
constexpr double CLIPPED_SHARE = 0.01;
constexpr double HEAD_SHARE = 0.2;
constexpr double REVERSED_BELOW = -0.5;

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

}  // namespace

TraceQuality measureTrace(const std::vector<float>& raw, FormatLimits limits) {
    TraceQuality quality;
    std::vector<float> samples = raw;
    for (float& sample : samples) {
        // A NaN would break the ordering minmax_element relies on and spread into the RMS.
        if (!std::isfinite(sample)) sample = 0;
    }
    quality.sampleCount = static_cast<std::int64_t>(samples.size());
    quality.rms = rootMeanSquare(samples);
    // Without samples minmax_element returns end iterators, which must not be dereferenced.
    if (samples.empty()) {
        quality.dead = true;
        return quality;
    }
    const auto [lowest, highest] = std::minmax_element(samples.begin(), samples.end());
    const double low = *lowest, high = *highest;
    quality.peak = std::max(std::fabs(low), std::fabs(high));
    // Leaving here keeps a constant trace from counting as one long clipped run; its head stays
    // empty.
    if (low == high) {
        quality.dead = low == 0;
        quality.flat = low != 0;
        return quality;
    }
    quality.clippedShare =
        static_cast<double>(clippedSamples(samples, low, high, limits)) / static_cast<double>(samples.size());
    // The share must exceed the limit: of 1000 samples, 10 clipped pass and 11 are flagged.
    quality.clipped = quality.clippedShare > CLIPPED_SHARE;
    // Rounding up gives every non-empty trace a head of at least one sample; 6 samples give 1.2,
    // so 2.
    const auto headLength = static_cast<std::size_t>(std::ceil(HEAD_SHARE * static_cast<double>(samples.size())));
    quality.head.assign(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(headLength));
    return quality;
}

std::optional<double> correlation(const std::vector<float>& a, const std::vector<float>& b) {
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
    // A constant stretch has no variance, and the division below would be by zero.
    if (aa == 0 || bb == 0) return std::nullopt;
    return ab / std::sqrt(aa * bb);
}

void markReversed(std::vector<TraceQuality>& shot) {
    auto live = [&](std::size_t i) { return !shot[i].dead && !shot[i].flat; };
    std::vector<bool> reversed(shot.size(), false);
    for (std::size_t i = 0; i < shot.size(); ++i) {
        if (!live(i)) continue;
        std::optional<std::size_t> before, after;
        // The decrement inside the condition visits i-1 down to 0 without wrapping the unsigned
        // index, and does nothing for i = 0.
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
        // The first and last live traces lack a neighbour on one side, so they are never marked.
        if (!before || !after) continue;
        const auto withBefore = correlation(shot[i].head, shot[*before].head);
        const auto withAfter = correlation(shot[i].head, shot[*after].head);
        // Both sides must disagree: in a row where only trace 3 is inverted, trace 2 opposes 3 but
        // agrees with 1 and stays unmarked.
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
