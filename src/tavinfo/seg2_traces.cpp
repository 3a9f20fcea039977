/*
 * Shapes loaded SEG-2 traces for the plot and measures the traces of one shot, both numbering
 * traces from 1 and taking their sample limits from seg2Limits.
 */
#include "tavinfo/seg2_traces.h"

#include <algorithm>

namespace tavinfo {

FormatLimits seg2Limits(std::uint8_t formatCode) {
    if (formatCode == 1) return {-32768.0, 32767.0, true};
    if (formatCode == 2) return {-2147483648.0, 2147483647.0, true};
    return {};
}

InspectedTrace inspectedSeg2Trace(Seg2LoadedTrace& loaded) {
    InspectedTrace trace;
    trace.number = static_cast<std::int64_t>(loaded.index) + 1;
    trace.channel = loaded.channel;
    trace.markedDead = loaded.dead;
    // Both scale from seconds: an interval of 0.00025 becomes 250 us, a delay of -0.01 becomes -10
    // ms.
    trace.intervalUs = loaded.interval * 1e6;
    trace.delayMs = loaded.delay * 1000;
    if (loaded.source.known && loaded.receiver.known) {
        trace.offset = signedOffset(loaded.source.x, loaded.source.y, loaded.receiver.x, loaded.receiver.y);
    }
    trace.limits = seg2Limits(loaded.formatCode);
    trace.samples = std::move(loaded.samples);
    return trace;
}

std::vector<TraceQuality> checkSeg2Traces(const std::vector<Seg2LoadedTrace>& loaded) {
    std::vector<TraceQuality> shot;
    for (const auto& trace : loaded) {
        TraceQuality quality = measureTrace(trace.samples, seg2Limits(trace.formatCode));
        quality.number = static_cast<std::int64_t>(trace.index) + 1;
        quality.channel = trace.channel;
        shot.push_back(std::move(quality));
    }
    // markReversed gets the shot in channel order; the stable sort keeps traces that share a
    // channel in their loaded order.
    std::stable_sort(shot.begin(), shot.end(),
                     [](const TraceQuality& a, const TraceQuality& b) { return a.channel < b.channel; });
    markReversed(shot);
    std::sort(shot.begin(), shot.end(), [](const TraceQuality& a, const TraceQuality& b) { return a.number < b.number; });
    // Emptied after markReversed has run, so the returned results don't carry it.
    for (auto& trace : shot) trace.head = {};
    return shot;
}

}  // namespace tavinfo
