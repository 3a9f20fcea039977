#pragma once
#include <cstdint>
#include <string>

namespace core {
struct Console;
struct ConversionState;
struct TraceBuffers;
}  // namespace core

namespace output {

struct OutputFile;
struct TraceHeader;

// Keeps every r-th of the first `positions` samples, in place: the samples
// writeTrace writes, in the form the benchmark compares it with.
void decimateSamples(float* samples, std::int32_t positions, int factor);

// Adds the trace's record to the output: the header, with word 58 set to
// ns / r, and ns / r samples, every r-th (picked as they are written: the
// float buffer is left as it is), and ends the dead-trace state. The record reaches the file with the
// next large write, at the latest when writePendingRecords runs; a failed
// write ends the program (status 1).
void writeTrace(TraceHeader& header, core::TraceBuffers& buffers, std::uint32_t sampleCount, int factor,
                core::ConversionState& state, OutputFile& output, core::Console& console);

// Where the samples of a 1:1 record of sampleCount samples go in the output
// buffer, so that they can be decoded straight there (with room for 3 more
// floats); the next writeTrace then takes them from there. nullptr on hosts
// whose floats are not little-endian. A failed write on the way is the
// write-failure stop.
float* samplePlace(OutputFile& output, std::uint32_t sampleCount, core::Console& console);

// Writes every record still in the output buffer; a failure is the
// write-failure stop.
void writePendingRecords(OutputFile& output, core::Console& console);

// The output is cut back to where the records of the input being converted
// began, the message printed and the program ended with status 1.
[[noreturn]] void writeFailureStop(OutputFile& output, core::Console& console);

enum class InputCut;
// What became of the input being converted and its records, after a cut that
// took `removed` of them (from the file or from the buffer): "SEG00003.DAT
// kept, its 13 records removed."
std::string describeInputCut(const OutputFile& output, InputCut cut, long long removed);

}  // namespace output
