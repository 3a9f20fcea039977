#pragma once
// One trace's headers from its strings (else its file's), the geometry and
// the plan's decisions. The plan pass makes them for its tallies and
// refusals, the write pass's header thread for the bytes it writes: one
// maker, so that what the plan told is what is written.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "seg2/seg2_reader.h"
#include "seg2sgy/plan.h"
#include "segy/segy_fields.h"

namespace seg2sgy {

struct TraceHeaders {
    std::array<unsigned char, segy::TRACE_HEADER_BYTES> standard{};
    std::array<unsigned char, segy::TRACE_HEADER_BYTES> extension{};  // rev 2
    double descale = 1.0;  // DESCALING_FACTOR, for --descale
    bool flip = false;     // a flip correction: the samples negated
    std::optional<Position> source;  // after the station table
    std::optional<StationLookup> sourceRow;  // with --sources, a file's first trace's in the plan pass
    // For a picker, exact where the fields round: the receiver's position
    // after the station table, the delay in ms (bytes 109-110 before the
    // times scalar), and the stations as decimal text: the row a station
    // table matched, else SOURCE_STATION_NUMBER (a correction's source) and
    // RECEIVER_STATION_NUMBER; empty when none.
    std::optional<Position> receiver;
    std::optional<Decimal> delay;
    std::string sourceStation, receiverStation;
};

struct TraceSource {
    const FilePlan& file;
    const seg2::Seg2File& seg2;
    const seg2::Seg2Trace& trace;
    std::size_t index;        // in its file, from 0
    std::uint64_t sequence;   // in the output, from 1
};

// tally: the plan pass's tallies (nullptr in the write pass); refusals: the
// lines that refuse this trace.
void makeTraceHeaders(const RunPlan& plan, const TraceSource& source, TraceHeaders& headers, PlanTally* tally,
                      std::vector<std::string>* refusals);

// The file's strings and the trace's, the trace's first where both have one.
const seg2::Seg2String* findString(const TraceSource& source, std::string_view keyword);

// The values of one string as numbers, brought into the survey's units.
Decimal inSurveyUnits(const Decimal& value, UnitReading::Kind units);

}  // namespace seg2sgy
