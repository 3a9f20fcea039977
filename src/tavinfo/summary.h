#pragma once
// The at-a-glance summary of a TAV SEG-Y file.
#include <cstdint>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The separate runs of consecutive records that hold each value of a shot's
// key (a TAV file's SSN, a SEG-Y file's field record). A shot's key met again
// after other shots is a file written twice or two shots given one number:
// the bytes are sound, the survey is not.
struct KeyRuns {
    struct Runs {
        std::int64_t count = 0;
        std::vector<std::pair<std::int64_t, std::int64_t>> listed;  // the first few: first and last record
    };
    std::map<std::int64_t, Runs> byValue;
    bool walking = false;  // a run is open: value, first and last below
    std::int64_t value = 0;
    std::int64_t first = 0;
    std::int64_t last = 0;
};

// Record number `record` (counted on from the previous one) holds `value`.
void addToRuns(KeyRuns& runs, std::int64_t value, std::int64_t record);

// One line under `label` per value that stands in more than one run, "SSN
// 101 appears in 2 separate runs of records (1-24, 73-96)", key "SSN" and
// unit "records"; nothing when every value stands in one run.
void printSplitRuns(std::ostream& out, std::string_view label, KeyRuns runs, const std::string& key,
                    const std::string& unit);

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
    KeyRuns ssnRuns;              // word 92, run by run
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
