#pragma once
// OUT's samples from the values the reader gives.
#include <cstdint>

#include "seg2sgy/plan.h"
#include "segy/sample_conversion.h"

namespace seg2sgy {

// The one loop that turns values (times a factor) into OUT's samples,
// chosen once for the run.
segy::DoublesConversion sampleConversion(const RunPlan& plan);

// Whether the loop counts the values its format cannot hold exactly.
bool countsInexact(const RunPlan& plan);

}  // namespace seg2sgy
