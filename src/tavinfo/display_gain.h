#pragma once
// The display gains a shot plot applies to each trace's full samples before
// the picture reduces them.
#include <cstdint>
#include <string>
#include <vector>

namespace tavinfo {

struct DisplayGains {
    double timePower = 0;     // multiply by |t|^P, t in seconds; 0: none
    double agcWindowMs = 0;   // RMS automatic gain over this window; 0: none
    double clipFactor = 0;    // clip at this many times the trace's RMS; 0: none
};

// Where a trace's samples lie in time: the first at delayMs, the others
// intervalMs apart. An interval of 0 or below counts time in samples.
struct TraceTiming {
    double intervalMs = 0;
    double delayMs = 0;
};

// Applies the gains in the order time power, AGC, clip. Samples that are not
// finite become 0 first, so that one of them cannot blank a window.
void applyGains(std::vector<float>& samples, TraceTiming timing, const DisplayGains& gains);

// Whether a gain needs the whole trace at once (AGC's windows, the clip's RMS).
bool gainsNeedWholeTrace(const DisplayGains& gains);

// The gains that act sample by sample (the non-finite ones to 0, the time
// power) on a piece of a trace whose first sample is sample firstIndex.
void applyPointGains(std::vector<float>& piece, std::int64_t firstIndex, TraceTiming timing, const DisplayGains& gains);

// The samples' root mean square, 0 for none.
double rootMeanSquare(const std::vector<float>& samples);

// "t^2, AGC 250 ms, clip 3 x RMS", in the order applied; "" for none.
std::string describeGains(const DisplayGains& gains);

}  // namespace tavinfo
