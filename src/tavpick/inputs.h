#pragma once
// The inputs, told by their contents: SEG-2 files through seg2sgy's plan (its
// station files, corrections, delays and units), SEG-Y rev 1/2, and SU with
// --su. Read one gather at a time, so a run holds one shot's samples.
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "seg2sgy/options.h"
#include "seg2sgy/plan.h"
#include "tavpick/segy_gathers.h"
#include "tavpick/survey.h"

namespace tavpick {

struct InputOptions {
    std::vector<std::string> files;
    bool su = false;
    // --sources, --receivers, --sources-by, --receivers-by, --corrections,
    // --delay-as and --units, as seg2sgy has them.
    seg2sgy::Options seg2;
};

enum class InputKind { SEG2, SEGY, SU };

// Where one gather lies.
struct GatherPlace {
    std::size_t file = 0;
    std::size_t firstTrace = 0, traceCount = 0;  // SEG-Y/SU: in the file, from 0
};

// Everything decided before the first sample is read (the SEG-2 files' plan
// among it).
struct InputPlan {
    InputOptions options;
    std::vector<InputKind> kinds;      // per file
    std::vector<GatherPlace> gathers;  // in input order
    std::vector<std::string> checkLines;  // what --check prints per file
    std::string units;
    // The SEG-2 files' plan, and the SEG-Y and SU files' walks; per file its
    // index in seg2.files or in segy, per gather its index in its file's walk.
    seg2sgy::RunPlan seg2;
    std::vector<SegyPlan> segy;
    std::vector<std::size_t> planFiles;
    std::vector<std::size_t> gathersInFile;
    // Some input could not be read whole already in the plan (a SEG-2 file
    // whose blocks are damaged, a SEG-Y file cut inside a trace header):
    // told by planInputs, and readGather answers DAMAGED for the gathers
    // it concerns.
    bool damaged = false;
};

// False when the run is refused: every refusal told on err, one line each
// ("tavpick: ..."): a file that cannot be opened or is of no kind read, and
// seg2sgy's refusals about reading SEG-2 files. With --su a file that is
// neither SEG-2 nor SEG-Y is read as Seismic Unix; --units gives the units
// of SEG-Y files whose binary header does not say, and of SU files.
bool planInputs(const InputOptions& options, InputPlan& plan, std::ostream& err);

enum class GatherRead { OK, DAMAGED, FAILED };

// Fills gather with the traces of plan.gathers[index]. DAMAGED: some traces
// unreadable (told on err, their traces UNREADABLE), or the last gather of
// a SEG-Y file whose later traces the plan could not reach (told there);
// FAILED: none read (told).
GatherRead readGather(const InputPlan& plan, std::size_t index, Gather& gather, std::ostream& err);

}  // namespace tavpick
