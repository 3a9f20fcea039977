#include "segy/trace_header.h"

#include <cmath>

namespace segy {

double signedDistance(double dx, double dy) {
    const double distance = std::hypot(dx, dy);
    return dx < 0 || (dx == 0 && dy < 0) ? -distance : distance;
}

std::int32_t offsetFieldValue(double distance) {
    const double largest = 2147483647.0;
    const double kept = std::round(distance);
    if (kept > largest) return 2147483647;
    if (kept < -largest) return -2147483647;
    return static_cast<std::int32_t>(kept);
}

std::int32_t sourceToReceiverOffset(std::int64_t sourceX, std::int64_t sourceY, std::int64_t groupX,
                                    std::int64_t groupY, std::int64_t scalar) {
    // Differences of the stored values first, exact in 64 bits; a source at
    // x.5 units then gives a distance of exactly x.5.
    auto scaled = [&](std::int64_t difference) {
        const auto value = static_cast<double>(difference);
        if (scalar < 0) return value / static_cast<double>(-scalar);
        return scalar > 0 ? value * static_cast<double>(scalar) : value;
    };
    return offsetFieldValue(signedDistance(scaled(groupX - sourceX), scaled(groupY - sourceY)));
}

}  // namespace segy
