/*
 * Scales a trace's samples for display and describes the chosen gains in words. applyGains runs
 * the whole chain in place on one vector: applyPointGains cleans the samples and applies the time
 * power, then applyAgc and applyClip work on what the earlier steps left. Only the point gains can
 * run on a piece of a trace, since they need no neighbouring samples; gainsNeedWholeTrace tells a
 * caller when pieces will not do.
 */
#include "tavinfo/display_gain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tavinfo {

namespace {

std::string formatNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A double as a float, held at the largest float rather than overflowing.
float toFloat(double value) {
    constexpr double LARGEST = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(value, -LARGEST, LARGEST));
}

void applyTimePower(std::vector<float>& samples, std::int64_t firstIndex, TraceTiming timing, double power) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double index = static_cast<double>(firstIndex) + static_cast<double>(i);
        // With a 2 ms interval and a 100 ms delay, sample 200 lies at (100 + 400) / 1000 = 0.5 s.
        // The absolute value below keeps pow from returning NaN for a negative time under a
        // fractional power.
        const double t = timing.intervalMs > 0 ? (timing.delayMs + index * timing.intervalMs) / 1000.0 : index;
        samples[i] = toFloat(samples[i] * std::pow(std::fabs(t), power));
    }
}

// Each sample divided by the RMS of the window centred on it (shortened at
// the ends of the trace). The sums run over the trace scaled to its peak,
// where a quiet stretch after a loud one still keeps its digits.
void applyAgc(std::vector<float>& samples, TraceTiming timing, double windowMs) {
    const std::size_t count = samples.size();
    double peak = 0;
    for (const float sample : samples) peak = std::max(peak, std::fabs(static_cast<double>(sample)));
    if (count == 0 || peak == 0) return;
    const double windowSamples = timing.intervalMs > 0 ? windowMs / timing.intervalMs : windowMs;
    // Capping at the trace length keeps the cast to an integer in range, however long the window.
    const double rounded = std::min(std::round(windowSamples), static_cast<double>(count));
    // A window of 250 ms at 2 ms is 125 samples, so half is 62 and the window is 62 + 1 + 62. An
    // even count gains one sample, because the centre is added to both halves.
    const std::size_t half = static_cast<std::size_t>(std::max(1.0, rounded)) / 2;
    std::vector<double> prefix(count + 1, 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        const double scaled = samples[i] / peak;
        prefix[i + 1] = prefix[i] + scaled * scaled;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t from = i > half ? i - half : 0;
        const std::size_t to = std::min(count, i + half + 1);
        // The difference of two prefix sums covers samples from up to, but not including, to, so
        // the cost per sample does not grow with the window.
        const double meanSquare = (prefix[to] - prefix[from]) / static_cast<double>(to - from);
        const double scaled = samples[i] / peak;
        // Both the sample and the RMS are relative to the peak, so the peak cancels out. A window
        // of zeros gives 0 instead of a division by zero.
        samples[i] = meanSquare > 0 ? static_cast<float>(scaled / std::sqrt(meanSquare)) : 0.0f;
    }
}

void applyClip(std::vector<float>& samples, double factor) {
    const double limit = factor * rootMeanSquare(samples);
    for (float& sample : samples) sample = static_cast<float>(std::clamp<double>(sample, -limit, limit));
}

}  // namespace

double rootMeanSquare(const std::vector<float>& samples) {
    if (samples.empty()) return 0;
    double peak = 0;
    for (const float sample : samples) peak = std::max(peak, std::fabs(static_cast<double>(sample)));
    if (peak == 0) return 0;
    double sum = 0;
    for (const float sample : samples) {
        const double scaled = sample / peak;
        sum += scaled * scaled;
    }
    // For samples 3 and 4 the peak is 4, the scaled squares add up to 1.5625, and 4 *
    // sqrt(0.78125) is about 3.54.
    return peak * std::sqrt(sum / static_cast<double>(samples.size()));
}

bool gainsNeedWholeTrace(const DisplayGains& gains) { return gains.agcWindowMs > 0 || gains.clipFactor > 0; }

void applyPointGains(std::vector<float>& piece, std::int64_t firstIndex, TraceTiming timing, const DisplayGains& gains) {
    for (float& sample : piece) {
        if (!std::isfinite(sample)) sample = 0;
    }
    if (gains.timePower != 0) applyTimePower(piece, firstIndex, timing, gains.timePower);
}

void applyGains(std::vector<float>& samples, TraceTiming timing, const DisplayGains& gains) {
    // The vector holds the whole trace, so its first sample has index 0.
    applyPointGains(samples, 0, timing, gains);
    if (gains.agcWindowMs > 0) applyAgc(samples, timing, gains.agcWindowMs);
    if (gains.clipFactor > 0) applyClip(samples, gains.clipFactor);
}

// The conditions mirror those in applyGains, so the text names just the gains that are applied;
// keep the two in step.
std::string describeGains(const DisplayGains& gains) {
    std::string text;
    auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    if (gains.timePower != 0) add("t^" + formatNumber(gains.timePower));
    if (gains.agcWindowMs > 0) add("AGC " + formatNumber(gains.agcWindowMs) + " ms");
    if (gains.clipFactor > 0) add("clip " + formatNumber(gains.clipFactor) + " x RMS");
    return text;
}

}  // namespace tavinfo
