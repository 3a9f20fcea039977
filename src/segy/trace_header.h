#pragma once
// What every exporter and reader does with trace headers alike.
#include <cstdint>

namespace segy {

// The signed source-to-receiver distance from the differences of the
// receiver's coordinates and the source's (receiver minus source): negative
// where the receiver's x is smaller than the source's (with equal x, its y).
double signedDistance(double dx, double dy);

// A distance as the 4-byte offset field holds it: rounded half away from
// zero, held at +-2147483647.
std::int32_t offsetFieldValue(double distance);

// The offset field from 4-byte coordinates under the coordinate scalar (0
// taken as 1): the distance in whole units of the coordinates after the
// scalar.
std::int32_t sourceToReceiverOffset(std::int64_t sourceX, std::int64_t sourceY, std::int64_t groupX,
                                    std::int64_t groupY, std::int64_t scalar);

}  // namespace segy
