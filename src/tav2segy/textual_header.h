#pragma once
// The 3200-byte textual file header: forty 80-column lines in EBCDIC (or
// ASCII with --ascii), saying what the file holds.
#include <array>
#include <cstddef>
#include <string>

#include "tav2segy/export_plan.h"
#include "tav2segy/segy_export.h"

namespace tav2segy {

constexpr std::size_t TEXT_HEADER_BYTES = 3200;

// ASCII to EBCDIC (code page 037) for the printable characters; any other
// byte becomes '?'.
unsigned char toEbcdic(unsigned char c);

std::array<unsigned char, TEXT_HEADER_BYTES> textualHeader(const std::string& in, const ExportOptions& options,
                                                           const ExportPlan& plan);

}  // namespace tav2segy
