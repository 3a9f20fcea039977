#pragma once
// OUT's samples from the values the reader gives.
#include <cstdint>

#include "seg2sgy/plan.h"

namespace seg2sgy {

// count values (times factor) into OUT's format at to, by the one loop of
// that format; returns how many the format could not hold exactly, when
// that is worth counting.
std::uint64_t convertSamples(const RunPlan& plan, const double* values, std::uint32_t count, double factor,
                             unsigned char* to);

}  // namespace seg2sgy
