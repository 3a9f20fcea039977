#include "tavpick/picker.h"

#include <algorithm>
#include <cmath>

#include "tavpick/gather_review.h"
#include "tavpick/reciprocal_review.h"
#include "tavpick/trace_onset.h"

namespace tavpick {

namespace {

// A pick is trusted when its onset stands out this much (RMS of the 10 ms
// after the change point over the RMS of the 10 ms before it) and, when the
// trace's positions are known, its own onset lies where its nearer
// neighbours predict (not re-picked from them) and within this many of its
// side's median distances from the fitted move-out (and at least
// MIN_FIT_DISTANCE seconds). Reciprocal pairs may take trust away later.
constexpr double TRUSTED_CONTRAST = 3.0;
constexpr double FIT_SPREADS = 3.0;
constexpr double MIN_FIT_DISTANCE = 0.002;
// A pick is never surer than this many sample intervals.
constexpr double MIN_UNCERTAINTY_SAMPLES = 2.0;

bool fitAgrees(const TraceState& state, double time) {
    if (!state.fitted) return true;
    return std::fabs(time - *state.fitted) <= std::max(MIN_FIT_DISTANCE, FIT_SPREADS * state.fitSpread);
}

// The reason for no pick: nothing stood out in the search window; with a
// window given, an arrival that stands out outside it says so.
NoPick reasonForNone(const TraceState& state, const PickerSettings& settings) {
    const bool windowGiven = settings.windowStart || settings.windowEnd;
    if (windowGiven && state.search) {
        if (onsetIn(*state.search, state.search->anywhereLook, Search::ANYWHERE)) return NoPick::OUTSIDE_WINDOW;
    }
    return NoPick::NO_ARRIVAL;
}

TracePick pickOf(const TraceState& state, const PickerSettings& settings) {
    TracePick result;
    if (!state.search) {
        result.reason = state.reason;
        return result;
    }
    if (!state.chosen) {
        result.reason = reasonForNone(state, settings);
        return result;
    }
    const TraceSearch& search = *state.search;
    const Onset& onset = *state.chosen;
    Pick pick;
    pick.time = state.time;
    // As unsure as the onset is emergent (half its distance from the change
    // point), as far as the waveforms' alignment moved it, and as far as it
    // lies from its side's move-out.
    const double walked = std::fabs(static_cast<double>(onset.changePoint) - static_cast<double>(onset.sample)) * search.interval;
    pick.uncertainty = std::max(MIN_UNCERTAINTY_SAMPLES * search.interval, 0.5 * walked);
    pick.uncertainty = std::max(pick.uncertainty, std::fabs(pick.time - search.time(onset.sample)));
    if (state.fitted) pick.uncertainty = std::max(pick.uncertainty, std::fabs(pick.time - *state.fitted));
    pick.trusted = onset.contrast >= TRUSTED_CONTRAST &&
                   (!state.onASide || (state.agreesWithNeighbours && !state.repicked && fitAgrees(state, pick.time)));
    result.pick = pick;
    result.reason = NoPick::NONE;
    return result;
}

}  // namespace

std::vector<TracePick> pickGather(const Gather& gather, const PickerSettings& settings) {
    static const std::vector<float> noSamples;
    std::vector<TraceState> states(gather.traces.size());
    for (std::size_t t = 0; t < gather.traces.size(); ++t) {
        const std::vector<float>& samples = t < gather.samples.size() ? gather.samples[t] : noSamples;
        SearchOrReason prepared = prepareTrace(gather.traces[t], samples, settings);
        states[t].search = std::move(prepared.search);
        states[t].reason = prepared.reason;
        if (states[t].search) states[t].own = onsetIn(*states[t].search, states[t].search->firstLook);
    }
    reviewGather(gather, states);
    std::vector<TracePick> picks(gather.traces.size());
    for (std::size_t t = 0; t < gather.traces.size(); ++t) picks[t] = pickOf(states[t], settings);
    return picks;
}

void reviewPicks(Survey& survey, const PickerSettings&) { reviewReciprocalPicks(survey); }

}  // namespace tavpick
