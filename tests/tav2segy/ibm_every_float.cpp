// Every one of the 2^32 float bit patterns through the IBM conversion the
// export uses on this machine, each result checked as a property; the other
// vector kernel and the scalar conversion (a record's last few samples) must
// give the same bits. Built optimised only.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/little_endian.h"
#include "ibm_property.h"
#include "segy/sample_conversion.h"

int main() {
    const segy::SampleKernels kernels = segy::detectSampleKernels();
    const segy::SampleKernels narrow{};
    constexpr std::size_t BLOCK = std::size_t{1} << 16;
    std::vector<unsigned char> in(4 * BLOCK), out(4 * BLOCK), other(4 * BLOCK);
    std::uint64_t faults = 0;
    for (std::uint64_t first = 0; first < (std::uint64_t{1} << 32); first += BLOCK) {
        for (std::size_t i = 0; i < BLOCK; ++i) le::put32(in.data() + 4 * i, static_cast<std::uint32_t>(first + i));
        segy::ibmInto(out.data(), in.data(), BLOCK, kernels);
        segy::ibmInto(other.data(), in.data(), BLOCK, narrow);
        for (std::size_t i = 0; i < BLOCK; ++i) {
            const unsigned char* at = out.data() + 4 * i;
            const std::uint32_t ibm = static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
                                      static_cast<std::uint32_t>(at[2]) << 8 | at[3];
            const auto pattern = static_cast<std::uint32_t>(first + i);
            const char* fault = ibmtest::ibmFault(pattern, ibm);
            if (fault == nullptr && std::memcmp(at, other.data() + 4 * i, 4) != 0) fault = "the SSE2 kernel differs";
            if (fault == nullptr && segy::floatToIbm(pattern) != ibm) fault = "the scalar conversion differs";
            if (fault != nullptr && ++faults <= 20) std::printf("float 0x%08X -> IBM 0x%08X: %s\n", pattern, ibm, fault);
        }
    }
    std::printf("%llu of 4294967296 float patterns converted wrongly\n", static_cast<unsigned long long>(faults));
    return faults == 0 ? 0 : 1;
}
