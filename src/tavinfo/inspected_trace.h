#pragma once
// One trace of any input (TAV, SEG-Y, SEG-2) as the plot and the quality
// checks take it: full samples, timing and position.
#include <cstdint>
#include <optional>
#include <vector>

#include "tavinfo/display_gain.h"
#include "tavinfo/trace_qc.h"

namespace tavinfo {

struct InspectedTrace {
    std::int64_t number = 0;  // from 1, in the file
    std::int64_t channel = 0;
    bool markedDead = false;  // its header says dead
    double intervalUs = 0;    // 0 or below: unknown
    double delayMs = 0;       // time of the first sample
    std::optional<double> offset;  // source to receiver, signed, when positions are known
    FormatLimits limits;
    std::vector<float> samples;

    TraceTiming timing() const { return {intervalUs / 1000.0, delayMs}; }
};

// The signed distance from source to receiver: negative where the receiver's
// x is smaller than the source's (with equal x, where its y is smaller).
double signedOffset(double sourceX, double sourceY, double receiverX, double receiverY);

}  // namespace tavinfo
