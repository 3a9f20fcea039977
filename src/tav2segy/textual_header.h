#pragma once
// The textual file header of an export, saying what the file holds.
#include <array>
#include <string>

#include "segy/segy_fields.h"

#include "tav2segy/export_plan.h"
#include "tav2segy/segy_export.h"

namespace tav2segy {

std::array<unsigned char, segy::TEXT_HEADER_BYTES> textualHeader(const std::string& in, const ExportOptions& options,
                                                           const ExportPlan& plan);

}  // namespace tav2segy
