#pragma once
// The move-out of one side of a shot: first-arrival time against distance
// from the source, fitted with a continuous line of one to three straight
// segments (the direct wave and the head waves of one or two refractors),
// robustly, so that a few wrong onsets do not bend it.
#include <cstddef>
#include <vector>

namespace tavpick {

struct MoveoutPoint {
    double distance = 0;  // from the source
    double time = 0;      // seconds after the shot
};

// t(d) = intercept + slowness * d + sum over the bends of bendSlowness[k] * max(0, d - bends[k])
struct MoveoutFit {
    double intercept = 0, slowness = 0;
    std::vector<double> bends, bendSlowness;
    double spread = 0;  // the median absolute difference of the points from it
    bool valid = false;
    double at(double distance) const;
};

// Needs at least three points; with fewer, or all at one distance, invalid.
MoveoutFit fitMoveout(const std::vector<MoveoutPoint>& points);

// How far from a fit a time still lies near it: three of the fit's
// spreads, and at least 2 ms.
double nearFitDistance(double spread);

}  // namespace tavpick
