#pragma once
// The 400-byte binary file header.
#include <array>
#include <cstddef>

#include "tav2segy/export_plan.h"
#include "tav2segy/segy_export.h"

namespace tav2segy {

constexpr std::size_t BINARY_HEADER_BYTES = 400;
constexpr int BINARY_HEADER_FIRST_BYTE = 3201;

std::array<unsigned char, BINARY_HEADER_BYTES> binaryHeader(const ExportOptions& options, const ExportPlan& plan);

}  // namespace tav2segy
