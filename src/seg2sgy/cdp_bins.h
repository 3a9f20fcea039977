#pragma once
// --cdp-bin: CDP numbers from the midpoints' distance along the line from
// the run's first receiver to its last. The plan gathers the line's ends
// and the midpoints' hull (a few points for a survey line), decides the
// binning, and every trace's number follows from it.
#include <cstdint>
#include <optional>
#include <vector>

namespace seg2sgy {

struct PlanePoint {
    double x = 0, y = 0;
};

// What the plan pass gathers, trace by trace; a file's joins the run's in file order.
struct CdpLineTally {
    std::optional<PlanePoint> firstReceiver, lastReceiver, firstMidpoint;
    std::vector<PlanePoint> hull;  // holds every midpoint's convex hull
    std::size_t hullKept = 0;      // the hull's size when last made
};

void addReceiver(CdpLineTally& tally, PlanePoint receiver);
void addMidpoint(CdpLineTally& tally, PlanePoint midpoint);
void joinCdpLines(CdpLineTally& run, const CdpLineTally& file);

struct CdpBinning {
    PlanePoint start, end;
    double ux = 1, uy = 0;  // the unit vector from start to end
    double smallest = 0;    // the smallest midpoint distance along it
    double bin = 1;
};

// None when the run has no midpoint, or its first and last receivers stand
// at one place (no line).
std::optional<CdpBinning> cdpBinning(const CdpLineTally& tally, double bin);

// The distance less the smallest, in bins, rounded down, plus 1; a
// billionth of a bin short of a bin's edge counts as on it, so that
// 0.3 / 0.1 is 3 as written.
std::int64_t cdpNumber(const CdpBinning& binning, PlanePoint midpoint);

}  // namespace seg2sgy
