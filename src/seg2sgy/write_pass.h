#pragma once
// The write pass: OUT made from the plan, each trace's samples streamed once.
#include <array>
#include <cstddef>
#include <ostream>
#include <string>

#include "seg2sgy/plan.h"
#include "segy/segy_fields.h"

namespace seg2sgy {

std::array<unsigned char, segy::TEXT_HEADER_BYTES> textualHeader(const RunPlan& plan);
std::array<unsigned char, segy::BINARY_HEADER_BYTES> binaryHeader(const RunPlan& plan);

// Writes OUT; returns the exit status, every failure and warning told on err.
int writeRun(const RunPlan& plan, std::ostream& err);

}  // namespace seg2sgy
