#include "tavpick/picker.h"

#include <algorithm>
#include <cmath>

#include "tavpick/gather_review.h"
#include "tavpick/trace_onset.h"

namespace tavpick {

namespace {

// Trust needs the onset to stand out this much (RMS after over RMS before).
constexpr double TRUSTED_CONTRAST = 3.0;

TracePick pickOf(const TraceState& state) {
    TracePick result;
    if (!state.search) {
        result.reason = state.reason;
        return result;
    }
    if (!state.chosen) {
        result.reason = NoPick::NO_ARRIVAL;
        return result;
    }
    const TraceSearch& search = *state.search;
    Pick pick;
    pick.time = search.time(state.chosen->sample);
    pick.uncertainty = 2 * search.interval;
    pick.trusted = state.agreesWithNeighbours && state.chosen->contrast >= TRUSTED_CONTRAST;
    result.pick = pick;
    result.reason = NoPick::NONE;
    return result;
}

}  // namespace

std::vector<TracePick> pickGather(const Gather& gather, const PickerSettings& settings) {
    std::vector<TraceState> states(gather.traces.size());
    for (std::size_t t = 0; t < gather.traces.size(); ++t) {
        static const std::vector<float> none;
        SearchOrReason prepared = prepareTrace(gather.traces[t], t < gather.samples.size() ? gather.samples[t] : none, settings);
        states[t].search = std::move(prepared.search);
        states[t].reason = prepared.reason;
        if (states[t].search) states[t].own = onsetIn(*states[t].search, states[t].search->firstLook);
    }
    reviewGather(gather, states);
    std::vector<TracePick> picks(gather.traces.size());
    for (std::size_t t = 0; t < gather.traces.size(); ++t) picks[t] = pickOf(states[t]);
    return picks;
}

void reviewPicks(Survey&, const PickerSettings&) {}

}  // namespace tavpick
