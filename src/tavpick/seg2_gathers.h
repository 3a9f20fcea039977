#pragma once
// SEG-2 inputs through seg2sgy's plan: its station files, corrections,
// delays and units, so that a trace's positions, stations and first-sample
// time are those seg2sgy writes; one file (one shot) read a gather at a time.
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "seg2sgy/options.h"
#include "seg2sgy/plan.h"
#include "tavpick/survey.h"

namespace tavpick {

enum class GatherRead;

// Plans files as seg2sgy plans a conversion with given's --sources,
// --receivers, --sources-by, --receivers-by, --corrections, --delay-as and
// --units, for a picker: no OUT, revision 2, and only the refusals about
// reading (seg2sgy::Options::forPicking). False when refused; the plan's
// lines are told on err with "tavpick: " in place of "seg2sgy: ".
bool planSeg2Files(const seg2sgy::Options& given, const std::vector<std::string>& files, seg2sgy::RunPlan& plan,
                   std::ostream& err);

// The traces of plan.files[planFile] with their samples, each trace's
// header made by seg2sgy's maker: trace info's file index is file. A trace
// whose samples cannot be read is UNREADABLE (DAMAGED, told on err); a file
// that cannot be opened again, or no longer holds what the plan read,
// FAILED (told).
GatherRead readSeg2Gather(const seg2sgy::RunPlan& plan, std::size_t planFile, std::size_t file, Gather& into,
                          std::ostream& err);

// What --check says of plan.files[planFile].
std::string seg2CheckLine(const seg2sgy::RunPlan& plan, std::size_t planFile);

// The survey's units as the plan decided them: "m", "ft", or "" when no
// UNITS string and no --units said.
std::string seg2Units(const seg2sgy::RunPlan& plan);

}  // namespace tavpick
