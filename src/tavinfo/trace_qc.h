#pragma once
// Trace quality checks: per trace its RMS, peak and share of clipped samples,
// then dead, flat, clipped and reversed traces named.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tavinfo {

// The largest magnitudes a sample format holds; a sample there was clipped
// by the recorder. None for floating-point formats.
struct FormatLimits {
    double lowest = 0;
    double highest = 0;
    bool known = false;
};

struct TraceQuality {
    std::int64_t number = 0;   // from 1, in the file
    std::int64_t channel = 0;
    std::int64_t sampleCount = 0;
    double rms = 0;
    double peak = 0;           // largest magnitude
    double clippedShare = 0;   // 0 to 1
    bool dead = false;         // all zero (or no samples)
    bool flat = false;         // all equal, not zero
    bool clipped = false;
    bool reversed = false;
    std::vector<float> head;   // the first 20 % of the samples, for the neighbours
};

// Measures one trace. Samples that are not finite count as 0.
TraceQuality measureTrace(const std::vector<float>& samples, FormatLimits limits);

// Pearson correlation of the common length of a and b; nullopt when either
// is constant there or shorter than two samples.
std::optional<double> correlation(const std::vector<float>& a, const std::vector<float>& b);

// Marks the reversed traces of one shot, given in plot order: a live trace
// whose correlation with the nearest live trace on each side, at the lag
// (up to an eighth of the head, at most 100 samples) where its magnitude is
// largest, is below -0.5.
void markReversed(std::vector<TraceQuality>& shot);

// The table, then one line per finding: "trace N (channel C): WORD".
void printQcTable(std::ostream& out, const std::vector<TraceQuality>& traces);
void printQcFindings(std::ostream& out, const std::vector<TraceQuality>& traces);

// The words found for one trace, "" for none: "dead", "clipped, reversed".
std::string findingsOf(const TraceQuality& trace);

}  // namespace tavinfo
