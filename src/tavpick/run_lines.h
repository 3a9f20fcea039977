#pragma once
// The lines a run prints about itself: the count of its picks and of the
// traces left out, the given picks that join no trace, and what --check
// shows of the plan and of what would be written.
#include <array>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tavpick/inputs.h"
#include "tavpick/options.h"
#include "tavpick/pick_files.h"
#include "tavpick/survey.h"

namespace tavpick {

constexpr std::size_t NO_PICK_KINDS = 8;  // NoPick's values

struct TraceCounts {
    std::size_t traces = 0, picked = 0, untrusted = 0;
    std::array<std::size_t, NO_PICK_KINDS> leftOut{};  // by NoPick
};
TraceCounts countPicks(const Survey& survey);

// "tavpick: 240 traces, 231 picked (12 untrusted); left out: 3 dead, 6 with
// no arrival above the noise" ("given" in place of "picked" with --picks).
std::string countsLine(const TraceCounts& counts, bool given);

// "tavpick: warning: 2 given picks join no trace: P line 4, P line 9" (the
// first ten named, then how many more).
std::string unjoinedLine(const std::vector<GivenPick>& unjoined);

// Whether some swapped pair differs by more than limit seconds.
bool pairsOver(const Reciprocity& reciprocity, double limit);

// PICKS as the lines name it: "standard output" for "-".
std::string picksPath(const RunOptions& options);

// The title of the gather picture: its file and field record.
std::string plotTitle(const Survey& survey, const Gather& gather);

// --check: what each file was found to hold, and the picker's settings.
void printPlan(const InputPlan& plan, const RunOptions& options, std::ostream& out);
// --check: what the run would write and draw.
void printWouldWrite(const RunOptions& options, std::ostream& out);

// Every file the run reads that exists, so that no output replaces one.
std::vector<platform::FileStatus> inputStatuses(const RunOptions& options);

}  // namespace tavpick
