#pragma once
#include <cstdint>

struct Console;
struct ConversionState;
struct OutputFile;
struct TraceBuffers;
struct TraceHeader;

// Keeps every r-th of the first `positions` samples, in place.
void decimateSamples(float* samples, std::int32_t positions, int factor);

// Decimates the trace, appends its record (header and ns / r samples) and
// ends the dead-trace state; a failed write ends the program (status 1).
void writeTrace(TraceHeader& header, TraceBuffers& buffers, std::uint32_t sampleCount, int factor,
                ConversionState& state, OutputFile& output, Console& console);

[[noreturn]] void writeFailureStop(Console& console);
