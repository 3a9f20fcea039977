#pragma once
// OUT's file headers: the textual header that tells the run, and the binary
// header of its revision.
#include <array>

#include "seg2sgy/plan.h"
#include "segy/segy_fields.h"

namespace seg2sgy {

std::array<unsigned char, segy::TEXT_HEADER_BYTES> textualHeader(const RunPlan& plan);
std::array<unsigned char, segy::BINARY_HEADER_BYTES> binaryHeader(const RunPlan& plan);

}  // namespace seg2sgy
