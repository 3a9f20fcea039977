#pragma once
// TAV records as inspected traces, and the quality checks of a TAV file.
#include <istream>
#include <vector>

#include "tavinfo/inspected_trace.h"
#include "tavfile/tav_walk.h"

namespace tavinfo {

// Words 93/94 (receiver x, y) and 96/97 (source x, y) hold positions in
// tenths of a unit, as the example keyword file writes them.
constexpr int WORD_DELAY = 55;
constexpr int WORD_RECEIVER_X = 93;
constexpr int WORD_RECEIVER_Y = 94;
constexpr int WORD_SOURCE_X = 96;
constexpr int WORD_SOURCE_Y = 97;

// The record as a trace; its offset is set when any position word is not 0.
InspectedTrace inspectedTraceOf(const tavfile::TavRecord& record);

struct QcResult {
    std::vector<TraceQuality> traces;  // in file order
    tavfile::WalkResult walk;
};

// Every record measured; the traces of one SSN, in a run of records, are one
// shot for the reversed check, ordered by channel.
QcResult checkTavFile(std::istream& in);

}  // namespace tavinfo
