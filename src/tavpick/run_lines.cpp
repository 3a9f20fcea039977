#include "tavpick/run_lines.h"

#include <cmath>
#include <cstdio>

#include "tavpick/pick_text.h"

namespace tavpick {

namespace {

// Why a trace has no pick, as the count line says it, by NoPick.
const char* const LEFT_OUT_TEXTS[NO_PICK_KINDS] = {
    "",  // NONE
    "dead",
    "all zeros",
    "unreadable",
    "with no arrival above the noise",
    "with the arrival outside the window",
    "nearer the source than the minimum offset",
    "with no given pick",
};

std::string tracesText(std::size_t count) { return std::to_string(count) + (count == 1 ? " trace" : " traces"); }

std::string unitText(const std::string& units) { return units.empty() ? " units" : " " + units; }

}  // namespace

TraceCounts countPicks(const Survey& survey) {
    TraceCounts counts;
    counts.traces = survey.traces.size();
    for (const TracePick& pick : survey.picks) {
        if (pick.pick) {
            ++counts.picked;
            if (!pick.pick->trusted) ++counts.untrusted;
            continue;
        }
        const auto reason = static_cast<std::size_t>(pick.reason);
        ++counts.leftOut[reason < NO_PICK_KINDS && reason != 0 ? reason : static_cast<std::size_t>(NoPick::NO_ARRIVAL)];
    }
    return counts;
}

std::string countsLine(const TraceCounts& counts, bool given) {
    std::string line = "tavpick: " + tracesText(counts.traces) + ", " + std::to_string(counts.picked) +
                       (given ? " given (" : " picked (") + std::to_string(counts.untrusted) + " untrusted)";
    std::string leftOut;
    for (std::size_t reason = 1; reason < NO_PICK_KINDS; ++reason) {
        if (counts.leftOut[reason] == 0) continue;
        leftOut += (leftOut.empty() ? "" : ", ") + std::to_string(counts.leftOut[reason]) + " " + LEFT_OUT_TEXTS[reason];
    }
    return leftOut.empty() ? line : line + "; left out: " + leftOut;
}

std::string unjoinedLine(const std::vector<GivenPick>& unjoined) {
    constexpr std::size_t NAMED = 10;
    std::string line = "tavpick: warning: " + std::to_string(unjoined.size()) +
                       (unjoined.size() == 1 ? " given pick joins no trace: " : " given picks join no trace: ");
    for (std::size_t k = 0; k < unjoined.size() && k < NAMED; ++k) line += (k == 0 ? "" : ", ") + unjoined[k].where;
    if (unjoined.size() > NAMED) line += ", and " + std::to_string(unjoined.size() - NAMED) + " more";
    return line;
}

bool pairsOver(const Reciprocity& reciprocity, double limit) {
    for (const ReciprocalPair& pair : reciprocity.pairs)
        if (std::fabs(pair.difference) > limit) return true;
    return false;
}

std::string picksPath(const RunOptions& options) {
    const std::string out = options.out.value_or("");
    return out == "-" ? "standard output" : out;
}

std::string plotTitle(const Survey& survey, const Gather& gather) {
    if (gather.traces.empty()) return {};
    const TraceInfo& first = gather.traces.front();
    const std::string file = first.file < survey.files.size() ? survey.files[first.file] : std::string();
    return file + ", field record " + std::to_string(first.record);
}

void printPlan(const InputPlan& plan, const RunOptions& options, std::ostream& out) {
    for (const std::string& line : plan.checkLines) out << line << '\n';
    if (options.givenPicks) {
        out << "tavpick: picks given in " << *options.givenPicks << ", none made\n";
        return;
    }
    const PickerSettings& picker = options.picker;
    out << "tavpick: picker: window ";
    if (picker.windowStart && picker.windowEnd)
        out << numberText(*picker.windowStart * 1000) << " to " << numberText(*picker.windowEnd * 1000)
            << " ms after the shot";
    else out << "the whole trace";
    out << ", max velocity ";
    if (picker.maxVelocity) out << numberText(*picker.maxVelocity) << unitText(plan.units) << "/s";
    else out << "none";
    out << ", min offset " << numberText(picker.minOffset) << unitText(plan.units) << '\n';
}

void printWouldWrite(const RunOptions& options, std::ostream& out) {
    if (options.out)
        out << "tavpick: would write " << picksPath(options) << " as " << formatName(options.format)
            << (options.write.threeD ? " (3-D)" : "") << '\n';
    if (options.plot) {
        out << "tavpick: would draw " << *options.plot << ": the gather of ";
        if (options.record) out << "field record " << *options.record << '\n';
        else out << "the first record\n";
    }
    if (options.traveltimes) out << "tavpick: would draw " << *options.traveltimes << ": the travel times\n";
}

std::vector<platform::FileStatus> inputStatuses(const RunOptions& options) {
    std::vector<std::string> paths = options.inputs.files;
    const seg2sgy::Options& seg2 = options.inputs.seg2;
    for (const auto* given : {&seg2.sources, &seg2.receivers, &seg2.corrections, &options.givenPicks, &options.compare})
        if (*given) paths.push_back(**given);
    std::vector<platform::FileStatus> statuses;
    for (const std::string& path : paths) {
        platform::FileStatus status;
        if (!platform::pathStatus(path, status)) statuses.push_back(status);
    }
    return statuses;
}

}  // namespace tavpick
