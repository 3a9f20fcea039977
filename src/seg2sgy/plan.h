#pragma once
// The plan pass: every file's descriptor blocks and strings, not the
// samples, and everything decided from them before OUT is touched.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "seg2/seg2_reader.h"
#include "seg2sgy/cdp_bins.h"
#include "seg2sgy/corrections.h"
#include "seg2sgy/decimal.h"
#include "seg2sgy/field_rules.h"
#include "seg2sgy/geometry.h"
#include "seg2sgy/keyword_map.h"
#include "platform/platform.h"
#include "seg2sgy/options.h"

namespace seg2sgy {

// Per trace only what the write pass checks again.
struct TraceRecord {
    std::uint32_t samples = 0;
    std::uint8_t code = 0;
    bool readable = false;  // a trace block with a sample code the reader decodes
};

TraceRecord recordOf(const seg2::Seg2Trace& trace);

// How a trace's station row was looked for: by which key, and what it found.
struct StationLookup {
    std::string station;  // decimal text; empty when the trace has none to look by
    std::string by;       // "SOURCE_STATION_NUMBER", "file number", "correction", ...
    std::optional<StationRow> row;
};

struct FilePlan {
    std::string path;
    std::int64_t number = 0;  // bytes 9-12
    std::vector<TraceRecord> traces;
    bool byteReversed = false;
    std::optional<CalendarDate> date;
    std::optional<TimeOfDay> time;
    std::string dateText, timeText;
    bool utc = false;  // from ACQUISITION_DATE_UTC and ACQUISITION_TIME_UTC: time basis 4
    UnitReading::Kind units = UnitReading::NONE;
    std::uint32_t samples = 0;        // of its first readable trace
    std::string intervalText;         // its first trace's SAMPLE_INTERVAL
    std::optional<Decimal> shotNumber;
    std::optional<Position> source;   // its first trace's, after the station table
    std::optional<StationLookup> sourceRow;  // with --sources: its first trace's row
    int codes = 0;                    // bit n: code n seen
    bool damaged = false;             // the plan already sees samples that cannot be read
    std::set<std::size_t> corrections;  // the rows of --corrections applied to it
};

// --stack: consecutive files of one source, summed into one record that
// takes the first's number; each file's shift in whole samples.
struct StackGroup {
    std::string source;  // "source station 5"
    std::vector<std::size_t> files;
    std::vector<std::int64_t> shifts;
};

// How many traces a field was filled in, and its first value.
struct FieldUse {
    std::uint64_t traces = 0;
    std::string first;
};

struct RoundingCount {
    std::uint64_t values = 0;
    std::string first;  // "FILE trace N"
};

// (first byte, keyword) in the order of the pair, also found by a keyword
// view: every trace's fields are looked up without making a string.
struct FieldUseOrder {
    using is_transparent = void;
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
        if (a.first != b.first) return a.first < b.first;
        return std::string_view(a.second) < std::string_view(b.second);
    }
};

// The LINE_ID strings of the run's traces and files: the one whole number
// they all give, else where the first that does not agree is.
struct LineIdTally {
    std::optional<std::int64_t> value;  // the first's
    std::string first;                  // "FILE trace N: TEXT"
    std::string other;                  // the first that differs from it or is no whole number
};

enum class ScalarKind { COORDINATE, ELEVATION, TIME };

struct ScaledFirst {
    Decimal value;
    ScalarKind kind = ScalarKind::COORDINATE;
};

// Traces whose station a table lacks: one refusal a station, not a trace.
struct MissingStation {
    std::uint64_t traces = 0;
    std::string first;     // "FILE trace N"
    std::size_t file = 0;  // the first's index, to tell it in file order
};
// By (station, key); an empty station: traces with no key to look by.
using MissingStations = std::map<std::pair<std::string, std::string>, MissingStation>;

// What the --check report shows and the warnings count, gathered trace by
// trace; a file's own tally joins the run's in file order.
struct PlanTally {
    std::map<std::pair<int, std::string>, FieldUse, FieldUseOrder> fieldUses;  // by (first byte, keyword)
    std::map<std::string, std::uint64_t> unusedStrings;
    std::set<std::string> sourcesMatched, receiversMatched;
    MissingStations sourcesMissing, receiversMissing;
    RoundingCount outOfRange;
    // What the run's values allow of its one scalar of each kind, and the
    // first value of each field under one, written once the scalar is known.
    ScalarTally coordinates, elevations, times;
    std::map<std::pair<int, std::string>, ScaledFirst, FieldUseOrder> scaledFirsts;
    LineIdTally lineIds;
    std::set<std::int64_t> stacks;
    // --corrections: the (row, channel) pairs matched; the traces flipped.
    CorrectionMatches correctionsMatched;
    std::uint64_t flips = 0;
    // Positive DELAYs read by the standard's sign, and the first one's text.
    RoundingCount positiveDelays;
    std::string positiveDelay;
    // --cdp-bin: the line's ends and the midpoints.
    CdpLineTally cdpLine;
};

// Adds a later file's tally to the run's: counts summed, first values kept.
void addTally(PlanTally& run, const PlanTally& file);

struct RunPlan {
    Options options;
    std::vector<FilePlan> files;
    std::vector<platform::FileStatus> inputs;  // of the files opened, for the output target's checks
    std::uint64_t traceCount = 0;
    int formatCode = 5;
    bool inexactPossible = false;  // a conversion that may not hold every sample
    std::uint32_t samples = 0;     // per output trace
    Decimal intervalMicroseconds;
    DateOrder dateOrder = DateOrder::UNKNOWN;
    int measurementSystem = 1;
    std::string unitsSaid;         // for the textual header
    std::optional<std::int64_t> tracesPerEnsemble, sortCode, jobId, lineId;
    std::int64_t verticalSum = 1;
    // One scalar of each kind for every trace of the run.
    ScalarChoice coordinateScalar, elevationScalar, timeScalar;
    std::optional<StationTable> sources, receivers;
    std::optional<CorrectionTable> corrections;
    KeywordMap map;
    // The textual header's strings, of the first file that has them.
    std::map<std::string, std::string> fileTexts;
    std::vector<std::string> notes;
    std::string firstDate, lastDate;
    // Rev 2: a trace header extension after every trace header, and what needed it.
    bool extensions = false;
    std::string extensionsNeededBy;
    std::optional<CdpBinning> cdpBinning;  // --cdp-bin

    std::vector<StackGroup> stacks;

    PlanTally tally;
    bool damaged = false;
};

// False when anything is refused: every refusal has then been told on err,
// one line each in file order. A stop ends the program, its line told on
// err; a failure on a worker thread (out of memory, say) is thrown here, on
// the calling thread, once the workers are idle.
bool planRun(const Options& options, RunPlan& plan, std::ostream& err);

// The write pass converts and writes a trace in pieces of this many
// samples; a trace of one piece is looked at whole before its header
// leaves, and written dead when it holds only zeros.
constexpr std::uint32_t PIECE_SAMPLES = 16384;

// "1 trace", "2 traces": a count of traces as the lines say it.
std::string tracesText(std::uint64_t count);

// The --check report.
void printCheck(const RunPlan& plan, std::ostream& out);

}  // namespace seg2sgy
