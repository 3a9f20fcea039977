#pragma once
// The automatic first-break picker: one shot's gather at a time, the same
// picks on every machine.
#include <optional>
#include <vector>

#include "tavpick/survey.h"

namespace tavpick {

// The few options a geophysicist sets; none is needed on an ordinary survey.
struct PickerSettings {
    std::optional<double> windowStart, windowEnd;  // --window: seconds after the shot
    std::optional<double> maxVelocity;             // --max-velocity: survey units per second
    double minOffset = 0;                          // --min-offset: survey units
};

// One pick (or the reason for none) per trace of the gather, in its order.
// Each trace's onset: an energy ratio finds where the signal first stands
// out, the AIC change point puts it on a sample, and the onset is the bend a
// person sees there (the knee, or with more noise where the trace leaves
// it). Then along each side of the source, outwards, an onset off the
// move-out its nearer neighbours predict is looked for again there, and
// each side's move-out is fitted. A pick is trusted when its onset stands
// out (RMS after over before at least 3), lies where the neighbours predict
// without being re-picked, and lies near the fitted move-out; its
// uncertainty grows with how emergent it is and how far it lies from the fit.
std::vector<TracePick> pickGather(const Gather& gather, const PickerSettings& settings);

// After every gather is picked: reciprocal traces (source and receiver
// swapped) whose picks disagree lose trust and gain uncertainty (no time
// changes, no sample is read again).
void reviewPicks(Survey& survey, const PickerSettings& settings);

}  // namespace tavpick
