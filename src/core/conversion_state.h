#pragma once
#include <cstdint>
#include <string>

namespace core {

// Run-wide counters and flags of the conversion.
struct ConversionState {
    std::int16_t currentFileNumber = 0;
    std::string inputFileName;
    std::int16_t traceCount = 0;  // N of the current file
    std::int16_t traceIndex = 0;
    std::int16_t ssn = 0;
    std::int16_t deadTrace = 0;        // 0, or -1 while the current trace is dead
    std::int16_t overflowWarning = 0;  // 1 when a value of the current file overflowed
    bool fileAbandoned = false;        // the rest of the current file was given up
    // Something of the current file did not reach the output as it stands
    // (samples or strings lost, a dead or abandoned trace, a read error, a
    // value that overflowed a float): the file is kept, whatever was asked.
    // Whoever loses something sets it; the end of the file reads it.
    bool fileIncomplete = false;
};

// What the run did, for its closing line.
struct RunSummary {
    int filesConverted = 0;
    int filesSkipped = 0;
    int filesKept = 0;
    long long recordsWritten = 0;
    long long deadTraces = 0;
    bool readsFailed = false;  // the system failed a read of an input
};

}  // namespace core
