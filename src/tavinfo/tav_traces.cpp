#include "tavinfo/tav_traces.h"

#include <algorithm>

#include "segy/trace_header.h"

namespace tavinfo {

double signedOffset(double sourceX, double sourceY, double receiverX, double receiverY) {
    return segy::signedDistance(receiverX - sourceX, receiverY - sourceY);
}

InspectedTrace inspectedTraceOf(const tavfile::TavRecord& record) {
    InspectedTrace trace;
    trace.number = record.number;
    trace.channel = record.word(tav::WORD_CHANNEL);
    trace.markedDead = record.word(tav::WORD_TRACE_KIND) == tav::TRACE_KIND_DEAD;
    trace.intervalUs = record.word(tav::WORD_SAMPLE_INTERVAL);
    trace.delayMs = record.word(WORD_DELAY);
    const int positions[] = {WORD_RECEIVER_X, WORD_RECEIVER_Y, WORD_SOURCE_X, WORD_SOURCE_Y};
    if (std::any_of(std::begin(positions), std::end(positions), [&](int k) { return record.word(k) != 0; })) {
        trace.offset = signedOffset(record.word(WORD_SOURCE_X), record.word(WORD_SOURCE_Y),
                                    record.word(WORD_RECEIVER_X), record.word(WORD_RECEIVER_Y)) /
                       10.0;
    }
    trace.samples = record.samples;
    return trace;
}

namespace {

void closeShot(std::vector<TraceQuality>& shot, std::vector<TraceQuality>& all) {
    std::vector<std::size_t> order(shot.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // markReversed gets the traces in channel order; the later sort by number restores file order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return shot[a].channel < shot[b].channel; });
    std::vector<TraceQuality> sorted;
    for (const std::size_t i : order) sorted.push_back(std::move(shot[i]));
    markReversed(sorted);
    std::sort(sorted.begin(), sorted.end(),
              [](const TraceQuality& a, const TraceQuality& b) { return a.number < b.number; });
    for (auto& trace : sorted) {
        trace.head.clear();
        // clear alone would keep the memory allocated for every trace of the file.
        trace.head.shrink_to_fit();
        all.push_back(std::move(trace));
    }
    shot.clear();
}

}  // namespace

QcResult checkTavFile(std::istream& in) {
    QcResult result;
    std::vector<TraceQuality> shot;
    std::int16_t shotSsn = 0;
    result.walk = tavfile::walkTavFile(in, [&](const tavfile::TavRecord& record) {
        if (!shot.empty() && record.word(tav::WORD_SSN) != shotSsn) closeShot(shot, result.traces);
        shotSsn = record.word(tav::WORD_SSN);
        TraceQuality quality = measureTrace(record.samples, {});
        quality.number = record.number;
        quality.channel = record.word(tav::WORD_CHANNEL);
        shot.push_back(std::move(quality));
        return tavfile::Visit::CONTINUE;
    });
    closeShot(shot, result.traces);
    return result;
}

}  // namespace tavinfo
