#include "tavpick/reciprocal_review.h"

#include <algorithm>
#include <cmath>

namespace tavpick {

namespace {

double distance(const Point& a, const Point& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

bool finite(const std::optional<Point>& p) { return p && std::isfinite(p->x) && std::isfinite(p->y) && std::isfinite(p->z); }

// RECIPROCAL_POSITION_SHARE of the smallest distance between two distinct
// receivers (closer than a millimetre is one); a millimetre with fewer than
// two. Positions that are no finite numbers pair with nothing.
double positionTolerance(const Survey& survey) {
    std::vector<Point> receivers;
    for (const TraceInfo& trace : survey.traces)
        if (finite(trace.receiver)) receivers.push_back(*trace.receiver);
    std::sort(receivers.begin(), receivers.end(), [](const Point& a, const Point& b) {
        if (a.x != b.x) return a.x < b.x;
        if (a.y != b.y) return a.y < b.y;
        return a.z < b.z;
    });
    double smallest = 0;
    for (std::size_t i = 1; i < receivers.size(); ++i) {
        const double d = distance(receivers[i - 1], receivers[i]);
        if (d >= 1e-3 && (smallest == 0 || d < smallest)) smallest = d;
    }
    return smallest > 0 ? std::max(1e-3, RECIPROCAL_POSITION_SHARE * smallest) : 1e-3;
}

}  // namespace

std::vector<ReciprocalPair> reciprocalPairs(const Survey& survey) {
    const std::vector<TraceInfo>& traces = survey.traces;
    const double tolerance = positionTolerance(survey);
    std::vector<std::size_t> bySource;
    for (std::size_t t = 0; t < traces.size(); ++t)
        if (finite(traces[t].source) && finite(traces[t].receiver)) bySource.push_back(t);
    std::sort(bySource.begin(), bySource.end(), [&](std::size_t a, std::size_t b) {
        if (traces[a].source->x != traces[b].source->x) return traces[a].source->x < traces[b].source->x;
        return a < b;
    });
    std::vector<ReciprocalPair> pairs;
    for (std::size_t i : bySource) {
        const Point& source = *traces[i].source;
        const Point& receiver = *traces[i].receiver;
        // Candidates: shots within the tolerance of this receiver, in x.
        auto first = std::lower_bound(bySource.begin(), bySource.end(), receiver.x - tolerance,
                                      [&](std::size_t t, double x) { return traces[t].source->x < x; });
        for (auto it = first; it != bySource.end() && traces[*it].source->x <= receiver.x + tolerance; ++it) {
            const std::size_t j = *it;
            if (j <= i) continue;
            if (distance(*traces[j].source, receiver) <= tolerance && distance(*traces[j].receiver, source) <= tolerance)
                pairs.push_back({i, j});
        }
    }
    std::sort(pairs.begin(), pairs.end(), [](const ReciprocalPair& a, const ReciprocalPair& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    return pairs;
}

void reviewReciprocalPicks(Survey& survey) {
    if (survey.picks.size() != survey.traces.size()) return;
    for (const ReciprocalPair& pair : reciprocalPairs(survey)) {
        std::optional<Pick>& a = survey.picks[pair.first].pick;
        std::optional<Pick>& b = survey.picks[pair.second].pick;
        if (!a || !b) continue;
        const double difference = std::fabs(a->time - b->time);
        if (difference <= std::max(RECIPROCAL_TOLERANCE, a->uncertainty + b->uncertainty)) continue;
        for (Pick* pick : {&*a, &*b}) {
            pick->trusted = false;
            pick->uncertainty = std::max(pick->uncertainty, 0.5 * difference);
        }
    }
}

}  // namespace tavpick
