#include "seg2sgy/cdp_bins.h"

#include <algorithm>
#include <cmath>

namespace seg2sgy {

namespace {

double cross(const PlanePoint& o, const PlanePoint& a, const PlanePoint& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Andrew's monotone chain: the points' convex hull, collinear points left
// out, so that a straight line keeps its two ends.
void makeHull(std::vector<PlanePoint>& points) {
    std::sort(points.begin(), points.end(),
              [](const PlanePoint& a, const PlanePoint& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    points.erase(std::unique(points.begin(), points.end(),
                             [](const PlanePoint& a, const PlanePoint& b) { return a.x == b.x && a.y == b.y; }),
                 points.end());
    if (points.size() < 3) return;
    std::vector<PlanePoint> hull(2 * points.size());
    std::size_t k = 0;
    for (const PlanePoint& p : points) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
        hull[k++] = p;
    }
    for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);
    points = std::move(hull);
}

// Made again once the points have doubled since the hull was last made:
// the memory stays a few times the hull's.
void keepSmall(CdpLineTally& tally) {
    if (tally.hull.size() < 2 * tally.hullKept + 64) return;
    makeHull(tally.hull);
    tally.hullKept = tally.hull.size();
}

}  // namespace

void addReceiver(CdpLineTally& tally, PlanePoint receiver) {
    if (!tally.firstReceiver) tally.firstReceiver = receiver;
    tally.lastReceiver = receiver;
}

void addMidpoint(CdpLineTally& tally, PlanePoint midpoint) {
    if (!tally.firstMidpoint) tally.firstMidpoint = midpoint;
    tally.hull.push_back(midpoint);
    keepSmall(tally);
}

void joinCdpLines(CdpLineTally& run, const CdpLineTally& file) {
    if (!run.firstReceiver) run.firstReceiver = file.firstReceiver;
    if (file.lastReceiver) run.lastReceiver = file.lastReceiver;
    if (!run.firstMidpoint) run.firstMidpoint = file.firstMidpoint;
    run.hull.insert(run.hull.end(), file.hull.begin(), file.hull.end());
    keepSmall(run);
}

std::optional<CdpBinning> cdpBinning(const CdpLineTally& tally, double bin) {
    if (tally.hull.empty() || !tally.firstReceiver || !tally.lastReceiver) return std::nullopt;
    CdpBinning binning;
    binning.start = *tally.firstReceiver;
    binning.end = *tally.lastReceiver;
    const double dx = binning.end.x - binning.start.x, dy = binning.end.y - binning.start.y;
    const double length = std::hypot(dx, dy);
    if (!(length > 0) || !std::isfinite(length)) return std::nullopt;
    binning.ux = dx / length;
    binning.uy = dy / length;
    binning.bin = bin;
    binning.smallest = INFINITY;
    for (const PlanePoint& p : tally.hull) {
        const double along = (p.x - binning.start.x) * binning.ux + (p.y - binning.start.y) * binning.uy;
        binning.smallest = std::min(binning.smallest, along);
    }
    return binning;
}

std::int64_t cdpNumber(const CdpBinning& binning, PlanePoint midpoint) {
    const double along = (midpoint.x - binning.start.x) * binning.ux + (midpoint.y - binning.start.y) * binning.uy;
    const double bins = (along - binning.smallest) / binning.bin;
    // Beyond 32 bits the field holds its end; no conversion out of range.
    if (!(bins < 4294967296.0)) return INT64_C(4294967296);
    return static_cast<std::int64_t>(std::floor(std::max(0.0, bins) + 1e-9)) + 1;
}

}  // namespace seg2sgy
