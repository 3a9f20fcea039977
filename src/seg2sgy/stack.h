#pragma once
// --stack: the repeated shots of one source summed trace by trace. The
// plan groups the files and refuses what cannot be summed; the write pass
// reads one trace of each file of a group at a time, piece by piece.
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "seg2sgy/plan.h"
#include "segy/output_target.h"
#include "segy/sample_conversion.h"
#include "segy/trace_output.h"

namespace seg2sgy {

// The groups into plan.stacks, the run's trace count and format set for
// them; the lines refusing what cannot be stacked. Reads every file's
// descriptor blocks once more, after the run-wide decisions.
std::vector<std::string> planStacks(RunPlan& plan);

// The --check lines of the groups.
void printStacks(const RunPlan& plan, std::ostream& out);

// What the write pass lends the stacked writer.
struct StackSink {
    segy::TraceOutput& out;
    platform::FileHandle file;
    bool& writing;
    std::uint64_t& inexact;
    bool& damaged;
    segy::DoublesConversion convert;
    bool countInexact;
    std::function<void()> stopWhenAsked;
};

// Every group's records into sink; the line of a failure, else nothing.
std::optional<std::string> writeStacks(const RunPlan& plan, StackSink& sink, std::ostream& err);

}  // namespace seg2sgy
