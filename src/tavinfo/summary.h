#pragma once
// The at-a-glance summary of a TAV SEG-Y file.
#include <cstdint>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <string_view>

#include "tavfile/tav_walk.h"

namespace tavinfo {

// Header word value -> number of records holding it.
using ValueCounts = std::map<std::int16_t, std::int64_t>;

struct SampleStatistics {
    std::int64_t count = 0;
    std::int64_t finiteCount = 0;
    std::int64_t nanCount = 0;
    std::int64_t infiniteCount = 0;
    std::int64_t firstNanRecord = 0;       // 0 = none
    std::int64_t firstInfiniteRecord = 0;  // 0 = none
    double min = 0.0;
    double max = 0.0;
    double sumOfSquares = 0.0;

    double rms() const;
};

struct TavSummary {
    tavfile::WalkResult walk;
    std::int64_t fileBytes = -1;  // -1 when unknown
    ValueCounts channelCounts;    // word 2
    ValueCounts fileNumbers;      // word 6
    ValueCounts channels;         // word 8
    ValueCounts traceKinds;       // word 15
    ValueCounts sampleCounts;     // word 58
    ValueCounts sampleIntervals;  // word 59
    ValueCounts lastTraceFlags;   // word 88
    ValueCounts ssns;             // word 92, so also the traces of each shot
    bool finalRecordFlagged = false;
    SampleStatistics samples;
};

TavSummary summarizeTavFile(std::istream& in);

void printSummary(std::ostream& out, const TavSummary& summary, const std::string& fileName);

// "1 trace", "3 traces": the counts of the TAV, SEG-Y and SEG-2 summaries.
inline std::string plural(std::int64_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// One line of a summary: the label padded to 18 columns (a longer one and a
// blank), then the text.
inline void printLine(std::ostream& out, std::string_view label, const std::string& text) {
    constexpr std::size_t LABEL_WIDTH = 18;
    out << label << std::string(label.size() < LABEL_WIDTH ? LABEL_WIDTH - label.size() : 1, ' ') << text << '\n';
}

// "1-3, 7, 9-12": the distinct values of counts, runs of consecutive values joined.
std::string compressValues(const ValueCounts& counts);

}  // namespace tavinfo
