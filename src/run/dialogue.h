#pragma once
#include <string>

namespace output {
struct OutputCheck;
}  // namespace output

namespace run {

struct Program;

// Asks the operator for the run's settings, opens the output file and loads
// the keyword table. Ends the program when the output file cannot be opened,
// the keyword file cannot be loaded, or the answers end early.
void askRunSettings(Program& program);

// The two steps the dialogue and the answer options share. A check run opens
// no output file, but refuses one that a conversion would refuse.
void openRunOutput(Program& program);
void loadRunKeywords(Program& program);
// Refuses, on standard error, an output file that is also standard output or
// standard error: the console text would land among the records.
void refuseConsoleAsOutput(Program& program);

// The line that refuses an output whose bytes are not whole TAV records:
// what is wrong, where its whole records and its last whole shot end.
std::string describeOutputRefusal(const std::string& name, const output::OutputCheck& check);

}  // namespace run
