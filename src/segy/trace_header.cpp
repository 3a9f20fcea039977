/*
 * Computes the signed offset from stored coordinates and reverses header fields in place for
 * little-endian output.
 */
#include "segy/trace_header.h"

#include <cmath>
#include <utility>

namespace segy {

std::int32_t sourceToReceiverOffset(std::int64_t sourceX, std::int64_t sourceY, std::int64_t groupX,
                                    std::int64_t groupY, std::int64_t scalar) {
    // Differences of the stored values first, exact in 64 bits; a source at
    // x.5 units then gives a distance of exactly x.5.
    auto scaled = [&](std::int64_t difference) {
        const auto value = static_cast<double>(difference);
        // With scalar -10, differences of 30 and 40 become 3 and 4, a distance of 5.
        if (scalar < 0) return value / static_cast<double>(-scalar);
        return scalar > 0 ? value * static_cast<double>(scalar) : value;
    };
    const double distance = std::round(std::hypot(scaled(groupX - sourceX), scaled(groupY - sourceY)));
    const double largest = 2147483647.0;
    // Limiting comes before the cast, which is undefined for a double outside the 32-bit range. It
    // also keeps the negation below from overflowing.
    const auto magnitude = static_cast<std::int32_t>(distance < largest ? distance : largest);
    const bool behind = groupX < sourceX || (groupX == sourceX && groupY < sourceY);
    return behind ? -magnitude : magnitude;
}

// Each call reverses the bytes again, so a field listed twice, or a second call, restores
// big-endian order. Unlisted fields stay big-endian.
void toLittleEndian(unsigned char* header, const std::vector<SegyField>& fields) {
    for (const SegyField& field : fields) {
        unsigned char* at = header + field.start - 1;
        for (int low = 0, high = field.width - 1; low < high; ++low, --high) std::swap(at[low], at[high]);
    }
}

}  // namespace segy
