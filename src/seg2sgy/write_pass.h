#pragma once
// The write pass: OUT made from the plan, each trace's samples streamed once.
#include <ostream>
#include <string>

#include "seg2sgy/plan.h"

namespace seg2sgy {

// Writes OUT; returns the exit status, every failure and warning told on err.
int writeRun(const RunPlan& plan, std::ostream& err);

}  // namespace seg2sgy
