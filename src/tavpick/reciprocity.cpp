// Reciprocity: a trace and the one with its source and receiver swapped
// should see the same time.
#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "tavpick/pick_files.h"
#include "tavpick/pick_geometry.h"
#include "tavpick/pick_text.h"

namespace tavpick {

namespace {

// Positions in the horizontal plane, the axis of the larger extent first so
// that a sweep along it skips most of them.
struct PlanePoints {
    bool swapped = false;  // x and y exchanged
    std::vector<std::pair<double, double>> points;

    void add(const Point& p) { points.emplace_back(p.x, p.y); }
    double key(const Point& p) const { return swapped ? p.y : p.x; }
    void sortAlongLongerAxis() {
        double low[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
        double high[2] = {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
        for (const auto& [x, y] : points) {
            low[0] = std::min(low[0], x), high[0] = std::max(high[0], x);
            low[1] = std::min(low[1], y), high[1] = std::max(high[1], y);
        }
        swapped = !points.empty() && high[1] - low[1] > high[0] - low[0];
        if (swapped)
            for (auto& [x, y] : points) std::swap(x, y);
        std::sort(points.begin(), points.end());
        points.erase(std::unique(points.begin(), points.end()), points.end());
    }
    // The smallest distance between two points more than 1 mm apart.
    std::optional<double> closest(double millimetre) const {
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < points.size(); ++i)
            for (std::size_t j = i + 1; j < points.size() && points[j].first - points[i].first < best; ++j) {
                const double d = std::hypot(points[j].first - points[i].first, points[j].second - points[i].second);
                if (d > millimetre) best = std::min(best, d);
            }
        if (!std::isfinite(best)) return std::nullopt;
        return best;
    }
};

// The smallest distance between two receiver positions; with fewer than two
// receiver positions, between any two positions.
std::optional<double> stationSpacing(const Survey& survey) {
    const double millimetre = oneMillimetre(survey);
    PlanePoints receivers, all;
    for (const TraceInfo& trace : survey.traces) {
        if (usable(trace.receiver)) receivers.add(*trace.receiver), all.add(*trace.receiver);
        if (usable(trace.source)) all.add(*trace.source);
    }
    receivers.sortAlongLongerAxis();
    if (const std::optional<double> spacing = receivers.closest(millimetre)) return spacing;
    all.sortAlongLongerAxis();
    return all.closest(millimetre);
}

}  // namespace

namespace {

// The picked traces with both positions, sorted by their receiver along the
// longer axis: a trace's partners are found among those whose receiver lies
// near its source, not among all.
struct PickedByReceiver {
    const Survey& survey;
    PlanePoints axis;
    std::vector<std::size_t> picked;
    std::vector<std::pair<double, std::size_t>> byReceiver;

    explicit PickedByReceiver(const Survey& s) : survey(s) {
        for (std::size_t i = 0; i < survey.traces.size() && i < survey.picks.size(); ++i) {
            const TraceInfo& trace = survey.traces[i];
            if (!survey.picks[i].pick || !usable(trace.source) || !usable(trace.receiver)) continue;
            picked.push_back(i);
            axis.add(*trace.receiver);
        }
        axis.sortAlongLongerAxis();
        for (const std::size_t i : picked) byReceiver.emplace_back(axis.key(*survey.traces[i].receiver), i);
        std::sort(byReceiver.begin(), byReceiver.end());
    }

    // The traces after a whose source and receiver are a's swapped.
    void partnersOf(std::size_t a, double tolerance, std::vector<std::size_t>& partners) const {
        const TraceInfo& first = survey.traces[a];
        const double key = axis.key(*first.source);
        auto it = std::lower_bound(byReceiver.begin(), byReceiver.end(), std::make_pair(key - tolerance, std::size_t{0}));
        for (; it != byReceiver.end() && it->first <= key + tolerance; ++it) {
            const TraceInfo& second = survey.traces[it->second];
            if (it->second > a && horizontalDistance(*second.receiver, *first.source) <= tolerance &&
                horizontalDistance(*second.source, *first.receiver) <= tolerance)
                partners.push_back(it->second);
        }
    }
};

}  // namespace

Reciprocity checkReciprocity(const Survey& survey) {
    Reciprocity reciprocity;
    const std::optional<double> spacing = stationSpacing(survey);
    if (!spacing) return reciprocity;
    const double tolerance = 0.05 * *spacing;
    const PickedByReceiver index(survey);
    std::vector<double> differences;
    std::vector<std::size_t> partners;
    for (const std::size_t a : index.picked) {
        const TraceInfo& trace = survey.traces[a];
        // Source and receiver at one place: nothing to swap.
        if (horizontalDistance(*trace.source, *trace.receiver) <= tolerance) continue;
        partners.clear();
        index.partnersOf(a, tolerance, partners);
        for (const std::size_t b : partners) {
            const double difference = survey.picks[a].pick->time - survey.picks[b].pick->time;
            reciprocity.pairs.push_back({a, b, difference});
            differences.push_back(std::abs(difference));
        }
    }
    std::sort(reciprocity.pairs.begin(), reciprocity.pairs.end(),
              [](const ReciprocalPair& x, const ReciprocalPair& y) { return std::tie(x.a, x.b) < std::tie(y.a, y.b); });
    if (!differences.empty()) reciprocity.largest = *std::max_element(differences.begin(), differences.end());
    reciprocity.median = medianOf(differences);
    return reciprocity;
}

void printReciprocity(const Survey& survey, const Reciprocity& reciprocity, double limit, std::ostream& out) {
    if (reciprocity.pairs.empty()) {
        out << "tavpick: reciprocity: no pair of picked traces with source and receiver swapped\n";
        return;
    }
    std::size_t over = 0;
    for (const ReciprocalPair& pair : reciprocity.pairs)
        if (std::abs(pair.difference) > limit) ++over;
    const std::size_t count = reciprocity.pairs.size();
    out << "tavpick: reciprocity: " << count << (count == 1 ? " swapped pair" : " swapped pairs")
        << ", median difference " << millisecondsText(reciprocity.median) << " ms, largest "
        << millisecondsText(reciprocity.largest) << " ms, " << over << " over " << millisecondsText(limit) << " ms\n";
    for (const ReciprocalPair& pair : reciprocity.pairs)
        if (std::abs(pair.difference) > limit)
            out << "tavpick: reciprocity: " << traceName(survey, pair.a) << " and " << traceName(survey, pair.b)
                << " differ by " << millisecondsText(std::abs(pair.difference)) << " ms\n";
}

}  // namespace tavpick
