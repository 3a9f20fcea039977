#pragma once
// SEG-2 traces, as the SEG-2 input loads them, for the plot and the checks.
#include <cstdint>
#include <vector>

#include "tavinfo/inspected_trace.h"
#include "tavinfo/seg2_input.h"

namespace tavinfo {

// The samples' limits by format code: 16-bit and 32-bit integers have them.
FormatLimits seg2Limits(std::uint8_t formatCode);

// The loaded trace as the plot takes it, its samples moved out. Its offset is
// known when both LOCATION strings are.
InspectedTrace inspectedSeg2Trace(Seg2LoadedTrace& loaded);

// The checks of one SEG-2 file: it is one shot, in channel order.
std::vector<TraceQuality> checkSeg2Traces(const std::vector<Seg2LoadedTrace>& loaded);

}  // namespace tavinfo
