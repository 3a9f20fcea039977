#include "tavpick/inputs.h"

#include <cstdio>
#include <map>
#include <utility>

#include "seg2/block_heads.h"
#include "tavpick/seg2_gathers.h"

namespace tavpick {

namespace {

// How far a file's start is read to tell its kind: a SEG-Y file's headers.
constexpr std::size_t RECOGNITION_BYTES = segy::FILE_HEADER_BYTES;

// The kind by content; false with error set when it is none read. A file
// with the SEG-2 block id is SEG-2 whatever else is wrong with it: the
// plan tells that.
bool recognise(const std::string& path, bool su, InputKind& kind, platform::FileStatus& status, std::string& error) {
    std::vector<unsigned char> head;
    if (!readFileStart(path, RECOGNITION_BYTES, head, status, error)) return false;
    if (status.size == 0) {
        error = path + ": is empty";
        return false;
    }
    if (head.size() >= seg2::FILE_HEAD_FIELD_BYTES && seg2::parseFileBlockHead(head.data()).isFileBlock) {
        kind = InputKind::SEG2;
    } else if (looksLikeSegy(head.data(), head.size())) {
        kind = InputKind::SEGY;
    } else if (su) {
        kind = InputKind::SU;
    } else {
        error = path + ": not a SEG-2 or SEG-Y file (no SEG-2 block id, no SEG-Y textual header with a sample format"
                       " it reads); --su reads a Seismic Unix file";
        return false;
    }
    return true;
}

std::string unitsOf(const SegyLayout& layout, const seg2sgy::Options& options) {
    if (!layout.su && layout.measurementSystem == 1) return "m";
    if (!layout.su && layout.measurementSystem == 2) return "ft";
    if (options.units) return *options.units == seg2sgy::UnitReading::FEET ? "ft" : "m";
    return "";
}

const char* unitsName(const std::string& units) { return units == "ft" ? "feet" : "metres"; }

std::string segyCheckLine(const std::string& path, const SegyPlan& walk, const std::string& units) {
    const SegyLayout& layout = walk.layout;
    std::string kind = "SU";
    if (!layout.su) {
        kind = "SEG-Y rev " + std::to_string(layout.revision >> 8) + ", " +
               (layout.order == segy::ByteOrder::BIG ? "big" : "little") + "-endian, format " +
               std::to_string(layout.formatCode);
    }
    char interval[32];
    std::snprintf(interval, sizeof interval, "%g", walk.firstIntervalUs);
    return path + ": " + kind + ", " + seg2sgy::tracesText(walk.traces) + " in " + std::to_string(walk.gathers.size()) +
           (walk.gathers.size() == 1 ? " gather" : " gathers") + ", " + std::to_string(walk.firstSamples) +
           " samples at " + interval + " us, " + (units.empty() ? std::string("no units") : unitsName(units)) +
           (layout.positions ? "; positions from the trace headers" : "; no positions (every coordinate 0)") +
           (layout.stations ? "; source stations from bytes 17-20" : "; no source stations");
}

// The run's one unit of length; false when two inputs differ (told).
bool joinUnits(InputPlan& plan, const std::string& units, const std::string& path, std::string& from,
               std::ostream& err) {
    if (units.empty()) return true;
    if (plan.units.empty()) {
        plan.units = units;
        from = path;
        return true;
    }
    if (plan.units == units) return true;
    err << "tavpick: " << path << ": its units (" << unitsName(units) << ") are not those of " << from << " ("
        << unitsName(plan.units) << "); the picks have one unit of length\n";
    return false;
}

// The SEG-2 files through seg2sgy's plan; each one gather.
bool planSeg2Inputs(InputPlan& plan, std::ostream& err) {
    std::vector<std::string> files;
    for (std::size_t f = 0; f < plan.kinds.size(); ++f) {
        if (plan.kinds[f] != InputKind::SEG2) continue;
        plan.planFiles[f] = files.size();
        files.push_back(plan.options.files[f]);
    }
    if (files.empty()) return true;
    if (!planSeg2Files(plan.options.seg2, files, plan.seg2, err)) return false;
    plan.damaged = plan.damaged || plan.seg2.damaged;
    return true;
}

// The SEG-Y and SU files' walks; false when one holds no trace (told).
bool planSegyInputs(InputPlan& plan, std::ostream& err) {
    bool planned = true;
    for (std::size_t f = 0; f < plan.kinds.size(); ++f) {
        if (plan.kinds[f] == InputKind::SEG2) continue;
        plan.planFiles[f] = plan.segy.size();
        SegyPlan& walk = plan.segy.emplace_back();
        std::string error;
        if (!planSegyFile(plan.options.files[f], plan.kinds[f] == InputKind::SU, walk, error)) {
            err << "tavpick: " << error << '\n';
            planned = false;
        } else if (!walk.fault.empty()) {
            err << "tavpick: " << walk.fault << "; its traces from there on are left out\n";
            plan.damaged = true;
        }
    }
    return planned;
}

// The gathers in input order, what --check says of each file, and the units.
bool describeInputs(InputPlan& plan, std::ostream& err) {
    std::string unitsFrom;
    bool joined = true;
    for (std::size_t f = 0; f < plan.kinds.size(); ++f) {
        const std::string& path = plan.options.files[f];
        if (plan.kinds[f] == InputKind::SEG2) {
            const std::size_t p = plan.planFiles[f];
            plan.gathers.push_back({f, 0, plan.seg2.files[p].traces.size()});
            plan.gathersInFile.push_back(0);
            plan.checkLines.push_back(seg2CheckLine(plan.seg2, p));
            joined = joinUnits(plan, seg2Units(plan.seg2), path, unitsFrom, err) && joined;
            continue;
        }
        const SegyPlan& walk = plan.segy[plan.planFiles[f]];
        for (std::size_t g = 0; g < walk.gathers.size(); ++g) {
            plan.gathers.push_back({f, walk.gathers[g].firstTrace, walk.gathers[g].traceCount});
            plan.gathersInFile.push_back(g);
        }
        const std::string units = unitsOf(walk.layout, plan.options.seg2);
        plan.checkLines.push_back(segyCheckLine(path, walk, units));
        joined = joinUnits(plan, units, path, unitsFrom, err) && joined;
    }
    return joined;
}

}  // namespace

bool planInputs(const InputOptions& options, InputPlan& plan, std::ostream& err) {
    plan = InputPlan{};
    plan.options = options;
    bool recognised = true;
    // A file given twice (by another name or a link) would be picked twice.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> seen;
    for (const std::string& path : options.files) {
        InputKind kind = InputKind::SEG2;
        platform::FileStatus status;
        std::string error;
        if (!recognise(path, options.su, kind, status, error)) {
            err << "tavpick: " << error << '\n';
            recognised = false;
        } else if (const auto [first, added] = seen.try_emplace({status.identity.device, status.identity.index}, path);
                   !added) {
            err << "tavpick: " << path << " is the same file as " << first->second << ", given before it\n";
            recognised = false;
        }
        plan.kinds.push_back(kind);
    }
    if (!recognised) return false;
    plan.planFiles.assign(options.files.size(), 0);
    if (!planSeg2Inputs(plan, err)) return false;
    if (!planSegyInputs(plan, err)) return false;
    return describeInputs(plan, err);
}

GatherRead readGather(const InputPlan& plan, std::size_t index, Gather& gather, std::ostream& err) {
    const GatherPlace& place = plan.gathers[index];
    const std::size_t p = plan.planFiles[place.file];
    if (plan.kinds[place.file] == InputKind::SEG2) return readSeg2Gather(plan.seg2, p, place.file, gather, err);
    const SegyPlan& walk = plan.segy[p];
    const std::size_t inFile = plan.gathersInFile[index];
    const GatherRead read = readSegyGather(plan.options.files[place.file], place.file, walk, walk.gathers[inFile], gather, err);
    // The traces the walk could not reach end the file's last gather (told by the plan).
    if (read == GatherRead::OK && !walk.fault.empty() && inFile + 1 == walk.gathers.size()) return GatherRead::DAMAGED;
    return read;
}

}  // namespace tavpick
