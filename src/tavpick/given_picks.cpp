// Given picks joined to the survey's traces: by positions within 1 mm, else
// by stations.
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "tavpick/pick_files.h"
#include "tavpick/pick_geometry.h"
#include "tavpick/pick_text.h"

namespace tavpick {

namespace {

// The traces with both positions, sorted by a source coordinate, so that a
// pick looks only at the traces of its own shot.
struct SourceIndex {
    std::vector<std::pair<double, std::size_t>> bySource;

    template <typename Key>
    SourceIndex(const Survey& survey, Key key) {
        for (std::size_t i = 0; i < survey.traces.size(); ++i) {
            const TraceInfo& trace = survey.traces[i];
            if (usable(trace.source) && usable(trace.receiver) && std::isfinite(key(*trace.source)))
                bySource.emplace_back(key(*trace.source), i);
        }
        std::sort(bySource.begin(), bySource.end());
    }
    template <typename Near>
    void find(double key, double tolerance, Near near, std::vector<std::size_t>& found) const {
        auto it = std::lower_bound(bySource.begin(), bySource.end(), std::make_pair(key - tolerance, std::size_t{0}));
        for (; it != bySource.end() && it->first <= key + tolerance; ++it)
            if (near(it->second)) found.push_back(it->second);
    }
};

struct TraceIndex {
    const Survey& survey;
    LineFrame frame;
    double tolerance;
    std::optional<SourceIndex> alongLine, plane;
    std::optional<std::map<std::pair<std::string, std::string>, std::vector<std::size_t>>> byStations;

    explicit TraceIndex(const Survey& s) : survey(s), frame(lineFrameOf(s)), tolerance(oneMillimetre(s)) {}

    std::vector<std::size_t> tracesOf(const GivenPick& given);
    std::vector<std::size_t> byPositions(const GivenPick& given);
    std::vector<std::size_t> stationTraces(const GivenPick& given);
};

std::vector<std::size_t> TraceIndex::byPositions(const GivenPick& given) {
    std::vector<std::size_t> found;
    const Point& source = *given.source;
    const Point& receiver = *given.receiver;
    if (given.alongLine) {
        auto line = [this](const Point& p) { return lineCoordinate(frame, p); };
        if (!alongLine) alongLine.emplace(survey, line);
        alongLine->find(source.x, tolerance, [&](std::size_t i) {
            return std::abs(line(*survey.traces[i].receiver) - receiver.x) <= tolerance;
        }, found);
        return found;
    }
    if (!plane) plane.emplace(survey, [](const Point& p) { return p.x; });
    plane->find(source.x, tolerance, [&](std::size_t i) {
        return horizontalDistance(*survey.traces[i].source, source) <= tolerance &&
               horizontalDistance(*survey.traces[i].receiver, receiver) <= tolerance;
    }, found);
    return found;
}

std::vector<std::size_t> TraceIndex::stationTraces(const GivenPick& given) {
    if (!byStations) {
        byStations.emplace();
        for (std::size_t i = 0; i < survey.traces.size(); ++i) {
            const TraceInfo& trace = survey.traces[i];
            if (trace.sourceStation.empty() || trace.receiverStation.empty()) continue;
            (*byStations)[{stationKey(trace.sourceStation), stationKey(trace.receiverStation)}].push_back(i);
        }
    }
    const auto it = byStations->find({stationKey(given.sourceStation), stationKey(given.receiverStation)});
    return it == byStations->end() ? std::vector<std::size_t>() : it->second;
}

std::vector<std::size_t> TraceIndex::tracesOf(const GivenPick& given) {
    if (given.source && given.receiver) return byPositions(given);
    if (!given.sourceStation.empty() && !given.receiverStation.empty()) return stationTraces(given);
    return {};
}

}  // namespace

std::vector<GivenPick> joinPicks(Survey& survey, const std::vector<GivenPick>& given) {
    survey.picks.assign(survey.traces.size(), TracePick{std::nullopt, NoPick::NOT_GIVEN});
    TraceIndex index(survey);
    std::vector<GivenPick> unjoined;
    for (const GivenPick& pick : given) {
        const std::vector<std::size_t> traces = index.tracesOf(pick);
        if (traces.empty()) unjoined.push_back(pick);
        // A shot repeated at one place: the pick joins each of its traces; a
        // trace two picks join keeps the first.
        for (const std::size_t trace : traces)
            if (!survey.picks[trace].pick) survey.picks[trace] = TracePick{pick.pick, NoPick::NONE};
    }
    return unjoined;
}

}  // namespace tavpick
