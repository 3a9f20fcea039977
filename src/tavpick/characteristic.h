#pragma once
// The one-trace measures of the picker: running sums of a trace, the energy
// ratio that finds where the signal first stands out of the noise, the AIC
// change point that puts the onset on a sample, and the walk back to where
// the trace leaves the noise. Each reads a trace's samples a fixed number of
// times (running sums), whatever the window.
#include <cstddef>
#include <optional>
#include <vector>

namespace tavpick {

// Running sums of the first `count` samples of a trace, the whole trace's
// mean taken off: sum[i] and squares[i] hold the sums over samples 0 .. i-1.
struct TraceSums {
    std::vector<double> sum, squares;
    std::size_t size() const { return squares.empty() ? 0 : squares.size() - 1; }
    double energy(std::size_t from, std::size_t to) const { return squares[to] - squares[from]; }
    double value(std::size_t i) const { return sum[i + 1] - sum[i]; }
};
TraceSums traceSums(const std::vector<float>& samples, std::size_t count);

// Samples [begin, end) of a trace.
struct SampleRange {
    std::size_t begin = 0, end = 0;
    bool empty() const { return end <= begin; }
};

// The sample of `range` where the mean energy of the `length` samples from
// it stands out most against the mean energy of the range before it: the
// ratio's logarithm less three times the scatter that two noise energies
// over those many samples show. The first quarter window of the range only
// measures noise. Ratios below `least` are passed over (an excess needs a
// ratio above its bar): with none above it, the excess is -infinity.
struct EnergyRatioPeak {
    std::size_t sample = 0;
    double ratio = 0;
    double excess = 0;  // log(ratio) less the scatter's allowance
};
EnergyRatioPeak energyRatioPeak(const TraceSums& sums, SampleRange range, std::size_t length, double least = 0);

// The sample of `range` that splits it into the two parts whose variances
// explain it best (Akaike's criterion): the first sample of the signal.
std::size_t aicOnset(const TraceSums& sums, SampleRange range);

// Where the trace leaves the noise, as a person puts the onset: from the
// change point `onset` back, while the trace stays off the noise's trend by
// more than twice the noise's RMS and more than a small share of the
// arrival's first swing. The trend is a line fitted to `length` samples
// ending a little before the point reached, measured again as the point
// moves back (a few rounds); never before `earliest`.
std::size_t noiseDeparture(const TraceSums& sums, std::size_t onset, std::size_t earliest, std::size_t length);

// Where a clean onset bends, as a person sees it on a display scaled to the
// arrival: the sample farthest on the near side of the chord from half a
// window before the change point to where the first swing reaches a fifth
// of its size (time and amplitude each scaled to the chord). Only where the
// noise before stays within 2 % of the chord's rise; empty otherwise (the
// noise would move the bend), or when the swing cannot be measured.
std::optional<std::size_t> kneeOnset(const TraceSums& sums, std::size_t changePoint, std::size_t earliest,
                                     std::size_t length);

// The ratio of the RMS of `length` samples from `sample` to that of the
// `length` samples before it (the arrival's contrast with the noise).
double amplitudeContrast(const TraceSums& sums, std::size_t sample, std::size_t length);

}  // namespace tavpick
