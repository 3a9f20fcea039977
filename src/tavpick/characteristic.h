#pragma once
// The one-trace stages of the picker: a trace's samples made ready, the
// energy ratio that finds where the signal first stands out of the noise,
// and the AIC change point that puts the onset on a sample. Each reads the
// samples a fixed number of times (running sums), whatever the window.
#include <cstddef>
#include <vector>

namespace tavpick {

// Running sums of a trace with its mean taken off: sum[i] and squares[i]
// hold the sums over samples 0 .. i-1.
struct TraceSums {
    std::vector<double> sum, squares;
    std::size_t size() const { return squares.empty() ? 0 : squares.size() - 1; }
    double energy(std::size_t from, std::size_t to) const { return squares[to] - squares[from]; }
};
TraceSums traceSums(const std::vector<float>& samples);

// Samples [begin, end) of a trace.
struct SampleRange {
    std::size_t begin = 0, end = 0;
    bool empty() const { return end <= begin; }
};

// The sample in `range` where the mean energy of the `length` samples after
// it is largest against that of the `length` before it, and that ratio.
struct EnergyRatioPeak {
    std::size_t sample = 0;
    double ratio = 0;
};
EnergyRatioPeak energyRatioPeak(const TraceSums& sums, SampleRange range, std::size_t length);

// The sample of `range` that splits it into the two parts whose variances
// explain it best (Akaike's criterion): the onset, where noise ends.
std::size_t aicOnset(const TraceSums& sums, SampleRange range);

// The ratio of the RMS of `length` samples from `sample` to that of the
// `length` samples before it (the arrival's contrast with the noise).
double amplitudeContrast(const TraceSums& sums, std::size_t sample, std::size_t length);

}  // namespace tavpick
