#pragma once
// The display gains a shot plot applies to each trace's full samples before
// the picture reduces them.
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

// The samples' root mean square, 0 for none.
double rootMeanSquare(const std::vector<float>& samples);

// "t^2, AGC 250 ms, clip 3 x RMS", in the order applied; "" for none.
std::string describeGains(const DisplayGains& gains);

}  // namespace tavinfo
