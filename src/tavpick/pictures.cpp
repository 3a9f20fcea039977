// The gather picture: tavinfo's shot plot of the gather's traces, each pick a
// bar across its trace.
#include "tavpick/pictures.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "tavinfo/display_gain.h"
#include "tavinfo/inspected_trace.h"
#include "tavinfo/shot_plot.h"

namespace tavpick {

static_assert(MIN_PICTURE_SIDE == tavinfo::MIN_PLOT_SIDE && MAX_PICTURE_SIDE == tavinfo::MAX_PLOT_SIDE);

namespace {

tavinfo::PlotOptions plotOptionsOf(const PictureSettings& settings, const std::string& title) {
    tavinfo::PlotOptions options;
    options.width = settings.width;
    options.height = settings.height;
    options.gains.agcWindowMs = settings.agcMs > 0 ? settings.agcMs : DEFAULT_AGC_MS;
    options.title = title;
    return options;
}

// The time the picture ends at: twice the latest pick, none without picks.
std::optional<double> shownUntil(const std::vector<TracePick>& picks) {
    std::optional<double> latest;
    for (const TracePick& pick : picks) {
        if (pick.pick && std::isfinite(pick.pick->time)) latest = std::max(latest.value_or(pick.pick->time), pick.pick->time);
    }
    if (!latest || *latest <= 0) return std::nullopt;
    return *latest * SHOWN_PAST_LATEST_PICK;
}

// How many samples of a trace lie at or before until.
std::size_t samplesUntil(const TraceInfo& info, std::size_t count, std::optional<double> until) {
    if (!until || !(info.interval > 0)) return count;
    const double last = std::floor((*until - info.firstSample) / info.interval);
    // A couple of samples at least, so the trace still shows as a trace.
    if (!std::isfinite(last) || last >= static_cast<double>(count)) return count;
    return std::min(count, static_cast<std::size_t>(std::max(last, 1.0)) + 1);
}

bool isDead(const TraceInfo& info, const std::vector<float>* samples) {
    return info.dead != NoPick::NONE || samples == nullptr || samples->empty();
}

tavinfo::PlotMark markOf(const Pick& pick) {
    const Colour colour = pick.trusted ? TRUSTED_PICK : UNTRUSTED_PICK;
    return {pick.time * 1000.0, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0};
}

// One trace as tavinfo's plot takes it: gained over the whole record, then
// cut to the time shown. A dead trace is drawn as tavinfo draws its dead.
tavinfo::PlotTrace plotTraceOf(const TraceInfo& info, const std::vector<float>* samples, const TracePick* pick,
                               const tavinfo::PlotOptions& options, int rows, std::optional<double> until) {
    tavinfo::InspectedTrace trace;
    trace.number = static_cast<std::int64_t>(info.indexInFile) + 1;
    trace.channel = info.channel;
    trace.markedDead = isDead(info, samples);
    // An interval or a first sample that is no number is drawn as tavinfo
    // draws an unknown one: in samples, from 0.
    trace.intervalUs = std::isfinite(info.interval * 1e6) ? info.interval * 1e6 : 0;
    trace.delayMs = std::isfinite(info.firstSample * 1000.0) ? info.firstSample * 1000.0 : 0;
    if (!trace.markedDead) {
        trace.samples = *samples;
        tavinfo::applyGains(trace.samples, trace.timing(), options.gains);
        trace.samples.resize(samplesUntil(info, trace.samples.size(), until));
    }
    tavinfo::PlotTrace plotted = tavinfo::reduceTrace(std::move(trace), rows, {});
    if (pick != nullptr && pick->pick && std::isfinite(pick->pick->time)) plotted.marks.push_back(markOf(*pick->pick));
    return plotted;
}

std::string counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The legend's words: drawn into the picture, never printed.
struct LegendWords {
    const char *trusted, *untrusted, *dead, *none;
};
constexpr LegendWords LEGEND{" trusted (blue), ", " untrusted (orange)", " dead", " without a pick"};

// The legend in the title: "18 picks: 15 trusted (blue), 3 untrusted
// (orange); 2 dead, 1 without a pick".
std::string legendOf(const Gather& gather, const std::vector<TracePick>& picks) {
    std::size_t trusted = 0, untrusted = 0, dead = 0, none = 0;
    for (std::size_t i = 0; i < gather.traces.size(); ++i) {
        const TracePick* pick = i < picks.size() ? &picks[i] : nullptr;
        if (pick != nullptr && pick->pick) ++(pick->pick->trusted ? trusted : untrusted);
        else if (isDead(gather.traces[i], i < gather.samples.size() ? &gather.samples[i] : nullptr)) ++dead;
        else ++none;
    }
    std::string legend = counted(trusted + untrusted, "pick", "picks") + ": " + std::to_string(trusted) +
                         LEGEND.trusted + std::to_string(untrusted) + LEGEND.untrusted;
    if (dead > 0) legend += "; " + std::to_string(dead) + LEGEND.dead;
    if (none > 0) legend += (dead > 0 ? ", " : "; ") + std::to_string(none) + LEGEND.none;
    return legend;
}

tavinfo::ShotGather shotGatherOf(const Gather& gather, const std::vector<TracePick>& picks,
                                 const tavinfo::PlotOptions& options) {
    tavinfo::ShotGather shot;
    shot.rows = tavinfo::plotRows(options);
    const std::optional<double> until = shownUntil(picks);
    for (std::size_t i = 0; i < gather.traces.size(); ++i) {
        const std::vector<float>* samples = i < gather.samples.size() ? &gather.samples[i] : nullptr;
        const TracePick* pick = i < picks.size() ? &picks[i] : nullptr;
        shot.traces.push_back(plotTraceOf(gather.traces[i], samples, pick, options, shot.rows, until));
    }
    shot.titleParts.push_back(legendOf(gather, picks));
    return shot;
}

}  // namespace

bool picturesBuilt() { return true; }

bool drawGatherPicks(const Gather& gather, const std::vector<TracePick>& picks, const std::string& title,
                     const PictureSettings& settings, const std::string& pngPath, std::string& error) {
    if (pictureSizeRefused(settings, error)) return false;
    const tavinfo::PlotOptions options = plotOptionsOf(settings, title);
    return tavinfo::plotShot(shotGatherOf(gather, picks, options), options, pngPath, error);
}

std::optional<PicturePoint> gatherPickPoint(const Gather& gather, const std::vector<TracePick>& picks,
                                            const PictureSettings& settings, std::size_t trace) {
    if (trace >= picks.size() || trace >= gather.traces.size() || !picks[trace].pick) return std::nullopt;
    const tavinfo::PlotOptions options = plotOptionsOf(settings, "");
    const std::optional<tavinfo::PlotPoint> point =
        tavinfo::markPoint(shotGatherOf(gather, picks, options), options, trace, picks[trace].pick->time * 1000.0);
    if (!point) return std::nullopt;
    return PicturePoint{point->x, point->y};
}

}  // namespace tavpick
