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
std::vector<TracePick> pickGather(const Gather& gather, const PickerSettings& settings);

// After every gather is picked: the picks of reciprocal traces and of
// neighbours across shots weighed against each other (trust and
// uncertainty only; no sample is read again).
void reviewPicks(Survey& survey, const PickerSettings& settings);

}  // namespace tavpick
