#pragma once
// The corrections table: what was shot, where the strings say otherwise.
// One correction a line, FILE KIND VALUE..., FILE a file's number or `*`
// for every file, a channel its number in bytes 13-16, N or N-M.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "seg2sgy/decimal.h"

namespace seg2sgy {

struct Correction {
    enum Kind { SHIFT, SOURCE, KILL, FLIP, RECEIVER };
    Kind kind = SHIFT;
    std::optional<std::int64_t> file;  // nullopt: `*`
    std::int64_t firstChannel = 0, lastChannel = 0;  // KILL, FLIP, RECEIVER
    Decimal value;  // SHIFT: seconds; SOURCE, RECEIVER: the station
    int line = 0;
    bool perChannel() const { return kind == KILL || kind == FLIP || kind == RECEIVER; }
};

struct CorrectionTable {
    std::string path;
    std::vector<Correction> rows;
};

// nullopt with error set ("line N: ...") at the first bad line, or at the
// second of two corrections of one kind for one file and channel.
std::optional<CorrectionTable> parseCorrections(const std::string& text, std::string& error);

// What the table does to one trace. A row matched is kept as (row, channel)
// (channel 0 for the rows of a whole file), so that the rows and channels
// nothing matched are told once every file is read.
struct TraceCorrection {
    std::optional<Decimal> shift, sourceStation, receiverStation;
    bool kill = false, flip = false;
};
using CorrectionMatches = std::set<std::pair<std::size_t, std::int64_t>>;
TraceCorrection correctionOf(const CorrectionTable& table, std::int64_t file, std::optional<std::int64_t> channel,
                             CorrectionMatches* matched);

// The lines refusing what matched nothing: a file the run does not have, a
// channel its file (or, for `*`, every file) does not have.
std::vector<std::string> unmatchedCorrections(const CorrectionTable& table, const std::set<std::int64_t>& files,
                                              const CorrectionMatches& matched);

// One row as --check shows it: "kill channels 7-9 (line 5)".
std::string correctionText(const Correction& row);

}  // namespace seg2sgy
