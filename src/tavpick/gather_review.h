#pragma once
// The gather's part in picking: first arrivals move out smoothly with
// offset on each side of the source, so a trace's onset is checked against
// its neighbours' and, where noise hid it, looked for again around the time
// they predict; the accepted onsets are lined up by their waveforms; then
// each side's move-out is fitted, to say how far each onset lies from it.
#include <cstddef>
#include <optional>
#include <vector>

#include "tavpick/survey.h"
#include "tavpick/trace_onset.h"

namespace tavpick {

// One trace of the gather as the review sees it.
struct TraceState {
    std::optional<TraceSearch> search;  // empty: not searched (reason says why)
    NoPick reason = NoPick::NONE;
    std::optional<Onset> own;     // the onset the trace shows by itself
    std::optional<Onset> chosen;  // after the review
    double time = 0;              // of the chosen onset, seconds after the shot, after the alignment
    bool onASide = false;               // its source and receiver positions are known
    bool agreesWithNeighbours = false;  // the chosen onset lies where its side's move-out puts it
    bool repicked = false;              // chosen around the neighbours' prediction, not its own
    std::optional<double> fitted;       // the time its side's fitted move-out gives it
    double fitSpread = 0;               // the median distance of that side's onsets from the fit
};

// Checks every trace's own onset against the move-out of its side of the
// source, re-picks those that disagree around the predicted time, moves the
// accepted onsets of each side towards the delays their waveforms show, and
// fits each side's move-out.
void reviewGather(const Gather& gather, std::vector<TraceState>& states);

}  // namespace tavpick
