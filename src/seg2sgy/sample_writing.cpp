#include "seg2sgy/sample_writing.h"

#include "segy/sample_conversion.h"

namespace seg2sgy {

std::uint64_t convertSamples(const RunPlan& plan, const double* values, std::uint32_t count, double factor,
                             unsigned char* to) {
    const bool su = plan.options.su;
    const auto convert = segy::doublesConversion(static_cast<segy::SampleFormat>(su ? 5 : plan.formatCode),
                                                 su ? segy::ByteOrder::LITTLE : segy::ByteOrder::BIG);
    return convert(to, values, count, factor, plan.inexactPossible && !plan.options.descale);
}

}  // namespace seg2sgy
