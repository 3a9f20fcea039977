#pragma once
// One trace's onset: where in its samples the picker may look (the search
// window, the velocity bound), and the onset found in a range of them.
#include <cstddef>
#include <optional>
#include <vector>

#include "tavpick/characteristic.h"
#include "tavpick/picker.h"
#include "tavpick/survey.h"

namespace tavpick {

// A live trace made ready for picking.
struct TraceSearch {
    TraceSums sums;
    SampleRange allowed;     // the search window and the velocity bound, in samples
    std::size_t length = 0;  // samples of the energy-ratio window
    // The allowed samples up to just after the trace's largest swing: the
    // first arrival comes before it (the direct wave, the ground roll or the
    // head wave itself), and a burst in the quiet tail of a long record has
    // a large energy ratio of its own.
    SampleRange firstLook;
    SampleRange anywhereLook;  // the same, ignoring the search window and the velocity bound
    std::size_t count = 0;     // the trace's samples (the sums may hold fewer)
    double firstSample = 0, interval = 0;
    double time(std::size_t sample) const { return firstSample + static_cast<double>(sample) * interval; }
    // The sample at or after `seconds`, clamped to the trace.
    std::size_t sampleAt(double seconds) const;
};

// The distance from source to receiver; empty when either is unknown or
// the distance is no finite number.
std::optional<double> offsetOf(const TraceInfo& trace);

// Why a trace is not searched at all (dead, too near), or the search.
struct SearchOrReason {
    std::optional<TraceSearch> search;
    NoPick reason = NoPick::NONE;
};
SearchOrReason prepareTrace(const TraceInfo& trace, const std::vector<float>& samples, const PickerSettings& settings);

struct Onset {
    std::size_t sample = 0;       // the onset: where the trace leaves the noise
    std::size_t changePoint = 0;  // the AIC change point it was walked back from
    double ratio = 0;             // the energy ratio at the coarse pick
    double contrast = 0;          // RMS after the change point over RMS before it
};

// The onset in `range`: the energy ratio's peak, then the AIC change point
// between the range's start and a window after that peak, then the walk
// back to where the trace leaves the noise. Empty when the ratio stays below
// what an arrival shows, unless `expected` (the neighbours say an arrival
// lies in the range). Only the allowed samples are searched unless
// `anywhere`.
enum class Search { ALLOWED, ANYWHERE, EXPECTED };
std::optional<Onset> onsetIn(const TraceSearch& search, SampleRange range, Search how = Search::ALLOWED);

}  // namespace tavpick
