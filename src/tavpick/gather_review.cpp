#include "tavpick/gather_review.h"

#include <algorithm>
#include <cmath>

#include "tavpick/moveout_fit.h"
#include "tavpick/waveform_alignment.h"

namespace tavpick {

namespace {

// How far a first arrival may lie from the time its nearer neighbours
// predict: this share of that time, and at least MOVE_OUT_SLACK seconds
// (static shifts of a few milliseconds are common).
constexpr double MOVE_OUT_SHARE = 0.08;
constexpr double MOVE_OUT_SLACK = 0.003;
// A side's first pick, which nothing predicts, starts the chain only when it
// stands out this much (RMS after over RMS before).
constexpr double CHAIN_START_CONTRAST = 3.0;

// A re-pick where the neighbours expect the arrival is taken when the trace
// showed an onset of its own elsewhere, or rises at least this much there
// (RMS after over RMS before), so that pure noise stays without a pick.
constexpr double REPICK_CONTRAST = 1.5;

struct SideTrace {
    std::size_t index = 0;
    double distance = 0;  // from the source
};

// The gather's line: the direction between its two receivers farthest apart
// (x before y, so that the trace order changes nothing), of the traces
// whose offsets are known.
void lineDirection(const std::vector<TraceInfo>& traces, double& dx, double& dy) {
    dx = 0;
    dy = 0;
    double longest = 0;
    for (const TraceInfo& a : traces)
        for (const TraceInfo& b : traces) {
            if (!offsetOf(a) || !offsetOf(b)) continue;
            const double x = b.receiver->x - a.receiver->x, y = b.receiver->y - a.receiver->y;
            if ((x > 0 || (x == 0 && y > 0)) && std::hypot(x, y) > longest) {
                longest = std::hypot(x, y);
                dx = x;
                dy = y;
            }
        }
    if (longest == 0) dx = 1;
}

// The gather's traces on either side of the source, each side in order of
// distance (ties by receiver position, then channel, so that the order of
// the traces in the gather changes nothing). A receiver at the source
// starts both sides.
std::vector<std::vector<SideTrace>> sidesOf(const Gather& gather) {
    const std::vector<TraceInfo>& traces = gather.traces;
    double dx = 0, dy = 0;
    lineDirection(traces, dx, dy);
    std::vector<std::vector<SideTrace>> sides(2);
    for (std::size_t t = 0; t < traces.size(); ++t) {
        const std::optional<double> offset = offsetOf(traces[t]);
        if (!offset) continue;
        const double along = (traces[t].receiver->x - traces[t].source->x) * dx +
                             (traces[t].receiver->y - traces[t].source->y) * dy;
        if (along >= 0 || *offset < 1e-6) sides[0].push_back({t, *offset});
        if (along < 0 || *offset < 1e-6) sides[1].push_back({t, *offset});
    }
    for (std::vector<SideTrace>& side : sides)
        std::sort(side.begin(), side.end(), [&](const SideTrace& a, const SideTrace& b) {
            if (a.distance != b.distance) return a.distance < b.distance;
            const Point& pa = *traces[a.index].receiver;
            const Point& pb = *traces[b.index].receiver;
            if (pa.x != pb.x) return pa.x < pb.x;
            if (pa.y != pb.y) return pa.y < pb.y;
            return traces[a.index].channel < traces[b.index].channel;
        });
    return sides;
}

struct Accepted {
    double distance = 0, time = 0;
};

// The time the accepted picks nearer the source predict at `distance`: the
// last one moved out with the slowness between the last two (or, with one,
// the slowness from the shot to it).
std::optional<double> predictedTime(const std::vector<Accepted>& accepted, double distance) {
    if (accepted.empty()) return std::nullopt;
    const Accepted& last = accepted.back();
    double slowness = -1;
    for (std::size_t k = accepted.size() - 1; k-- > 0;)
        if (last.distance - accepted[k].distance > 1e-6) {
            slowness = (last.time - accepted[k].time) / (last.distance - accepted[k].distance);
            break;
        }
    if (slowness < 0 && last.distance > 1e-6) slowness = last.time / last.distance;
    if (slowness < 0) return std::nullopt;
    return last.time + slowness * (distance - last.distance);
}

// Outwards from the source: each onset that lies between the last accepted
// pick and the move-out the accepted ones predict is accepted; for another,
// the onset is looked for again in that window, where the neighbours say
// an arrival lies (so it is taken even if it stands out less than a first
// look asks).
void reviewSide(const std::vector<SideTrace>& side, std::vector<TraceState>& states) {
    std::vector<Accepted> accepted;
    for (const SideTrace& member : side) {
        TraceState& state = states[member.index];
        if (!state.search) continue;
        const TraceSearch& search = *state.search;
        state.onASide = true;
        state.chosen = state.own;
        state.repicked = false;
        const std::optional<double> predicted = predictedTime(accepted, member.distance);
        if (!predicted) {
            state.agreesWithNeighbours = state.own && state.own->contrast >= CHAIN_START_CONTRAST;
            if (state.agreesWithNeighbours) accepted.push_back({member.distance, search.time(state.own->sample)});
            continue;
        }
        const double slack = std::max(MOVE_OUT_SLACK, MOVE_OUT_SHARE * *predicted);
        const double earliest = accepted.back().time - slack, latest = *predicted + slack;
        auto fits = [&](const Onset& onset) {
            const double time = search.time(onset.sample);
            return time >= earliest && time <= latest;
        };
        if (!state.chosen || !fits(*state.chosen)) {
            // The noise before the window is measured from a window earlier.
            const std::size_t from = search.sampleAt(earliest);
            const SampleRange range{from >= search.length ? from - search.length : 0,
                                    search.sampleAt(latest) + search.length};
            const std::optional<Onset> again = onsetIn(search, range, Search::EXPECTED);
            if (again && (state.own || again->contrast >= REPICK_CONTRAST)) {
                state.chosen = again;
                state.repicked = true;
            }
        }
        state.agreesWithNeighbours = state.chosen && fits(*state.chosen);
        if (state.agreesWithNeighbours) accepted.push_back({member.distance, search.time(state.chosen->sample)});
    }
}

// The side's accepted onsets (not re-picked), in order of offset, moved
// towards the delays between neighbouring waveforms.
void alignSide(const std::vector<SideTrace>& side, std::vector<TraceState>& states) {
    std::vector<std::size_t> members;
    for (const SideTrace& member : side) {
        const TraceState& state = states[member.index];
        if (state.search && state.chosen && state.agreesWithNeighbours && !state.repicked) members.push_back(member.index);
    }
    if (members.size() < 2) return;
    std::vector<double> own;
    std::vector<std::optional<double>> delays;
    for (std::size_t k = 0; k < members.size(); ++k) {
        const TraceState& state = states[members[k]];
        own.push_back(state.search->time(state.chosen->sample));
        if (k == 0) continue;
        const TraceState& previous = states[members[k - 1]];
        delays.push_back(arrivalDelay(*previous.search, previous.chosen->sample, *state.search, own[k] - own[k - 1]));
    }
    const std::vector<double> times = alignedTimes(own, delays);
    for (std::size_t k = 0; k < members.size(); ++k) states[members[k]].time = times[k];
}

void fitSide(const std::vector<SideTrace>& side, std::vector<TraceState>& states) {
    std::vector<MoveoutPoint> points;
    for (const SideTrace& member : side) {
        const TraceState& state = states[member.index];
        if (state.chosen && state.agreesWithNeighbours) points.push_back({member.distance, state.time});
    }
    const MoveoutFit fit = fitMoveout(points);
    if (!fit.valid) return;
    for (const SideTrace& member : side) {
        TraceState& state = states[member.index];
        if (!state.search || state.fitted) continue;
        state.fitted = fit.at(member.distance);
        state.fitSpread = fit.spread;
    }
}

}  // namespace

void reviewGather(const Gather& gather, std::vector<TraceState>& states) {
    for (TraceState& state : states) state.chosen = state.own;
    const std::vector<std::vector<SideTrace>> sides = sidesOf(gather);
    for (const std::vector<SideTrace>& side : sides) reviewSide(side, states);
    for (TraceState& state : states)
        if (state.chosen) state.time = state.search->time(state.chosen->sample);
    for (const std::vector<SideTrace>& side : sides) {
        alignSide(side, states);
        fitSide(side, states);
    }
}

}  // namespace tavpick
