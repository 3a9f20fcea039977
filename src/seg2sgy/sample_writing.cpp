#include "seg2sgy/sample_writing.h"

namespace seg2sgy {

segy::DoublesConversion sampleConversion(const RunPlan& plan) {
    const bool su = plan.options.su;
    return segy::doublesConversion(static_cast<segy::SampleFormat>(su ? 5 : plan.formatCode),
                                   su ? segy::ByteOrder::LITTLE : segy::ByteOrder::BIG);
}

bool countsInexact(const RunPlan& plan) { return plan.inexactPossible && !plan.options.descale; }

}  // namespace seg2sgy
