#pragma once
#include <cstdint>
#include <string>

namespace core {
struct RunSettings;
}  // namespace core

namespace run {

struct Program;

// prefix + the number, zero-padded to the width of the ending text (no
// number when the starting text is empty) + extension.
std::string inputFileName(const core::RunSettings& settings, std::int16_t fileNumber);

// Converts one opened input file: its file descriptor, then every trace.
void convertFile(Program& program);

// The file-number loop over the whole range.
void convertRun(Program& program);

}  // namespace run
