#pragma once
// Neighbouring traces of a side record nearly the same first arrival, so the
// delay between their arrivals is measured well by lining up their
// waveforms; an onset read on each trace alone wanders more from trace to
// trace (the bend of an emergent arrival reads differently in different
// noise). The side's onsets are moved towards the waveforms' delays.
#include <cstddef>
#include <optional>
#include <vector>

#include "tavpick/trace_onset.h"

namespace tavpick {

// The delay (seconds) of b's arrival after a's: the lag within
// ALIGNMENT_MAX_LAG of `expected` that best correlates a's first swing
// (from a little before `onsetA`) with b's (normalised cross-correlation, the peak
// refined between samples). Empty when the traces' intervals differ or the
// window does not fit in both.
std::optional<double> arrivalDelay(const TraceSearch& a, std::size_t onsetA, const TraceSearch& b, double expected);

// The times nearest the onsets `own` whose steps follow `delays` (delays[k]
// between times k and k+1; empty: no constraint there): least squares with
// each step weighted as ALIGNMENT_WEIGHT times an onset.
std::vector<double> alignedTimes(const std::vector<double>& own, const std::vector<std::optional<double>>& delays);

}  // namespace tavpick
