#include "tav2segy/binary_header.h"

namespace tav2segy {

namespace binary_field = segy::binary_field;

namespace {

constexpr int FORMAT_IBM_FLOAT = 1;
constexpr int FORMAT_IEEE_FLOAT = 5;
constexpr int SORTED_AS_RECORDED = 1;
constexpr int MEASURED_IN_METRES = 1;
constexpr int MEASURED_IN_FEET = 2;
// Major revision in the high byte, minor in the low one, so revision 1.0 is 0x0100.
constexpr int REVISION_1 = 0x0100;

}  // namespace

std::array<unsigned char, segy::BINARY_HEADER_BYTES> binaryHeader(const ExportOptions& options, const ExportPlan& plan) {
    std::array<unsigned char, segy::BINARY_HEADER_BYTES> header{};
    auto store = [&](const segy::SegyField& field, std::int64_t value) { segy::store(header.data(), field, value); };
    store(binary_field::TRACES_PER_ENSEMBLE, plan.channelCountsAgree ? plan.channelCount : 0);
    store(binary_field::SAMPLE_INTERVAL, plan.interval);
    store(binary_field::SAMPLE_COUNT, plan.maxSamples);
    store(binary_field::FORMAT_CODE, options.ibm ? FORMAT_IBM_FLOAT : FORMAT_IEEE_FLOAT);
    // Field records as recorded: not gathered by midpoint, so fold 1.
    store(binary_field::ENSEMBLE_FOLD, 1);
    store(binary_field::SORTING_CODE, SORTED_AS_RECORDED);
    store(binary_field::MEASUREMENT_SYSTEM, options.units == LengthUnit::FEET ? MEASURED_IN_FEET : MEASURED_IN_METRES);
    store(binary_field::REVISION, REVISION_1);
    store(binary_field::FIXED_LENGTH, 1);
    store(binary_field::EXTENDED_HEADERS, 0);
    return header;
}

}  // namespace tav2segy
