#pragma once
// The 400-byte binary file header of an export.
#include <array>

#include "segy/segy_fields.h"

#include "tav2segy/export_plan.h"
#include "tav2segy/segy_export.h"

namespace tav2segy {

std::array<unsigned char, segy::BINARY_HEADER_BYTES> binaryHeader(const ExportOptions& options, const ExportPlan& plan);

}  // namespace tav2segy
