#include "tavpick/inputs.h"

namespace tavpick {

bool planInputs(const InputOptions& options, InputPlan& plan, std::ostream& err) {
    plan.options = options;
    err << "tavpick: reading inputs is not built yet\n";
    return false;
}

GatherRead readGather(const InputPlan&, std::size_t, Gather&, std::ostream&) { return GatherRead::FAILED; }

}  // namespace tavpick
