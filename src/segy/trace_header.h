#pragma once
// What every exporter does to its 240-byte trace headers alike.
#include <cstdint>
#include <vector>

#include "segy/segy_fields.h"

namespace segy {

// The signed source-to-receiver distance in whole units of the coordinates
// after the coordinate scalar (0 taken as 1), rounded half away from zero:
// negative where the receiver's x is smaller than the source's (with equal
// x, its y). Beyond the 4-byte field it stays at the field's end.
std::int32_t sourceToReceiverOffset(std::int64_t sourceX, std::int64_t sourceY, std::int64_t groupX,
                                    std::int64_t groupY, std::int64_t scalar);

// Swaps the given fields of a big-endian header into little-endian order
// (Seismic Unix writes its headers so).
void toLittleEndian(unsigned char* header, const std::vector<SegyField>& fields);

}  // namespace segy
