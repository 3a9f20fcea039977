#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "seg2sgy/plan.h"
#include "seg2sgy/stack.h"
#include "segy/segy_fields.h"

namespace seg2sgy {

namespace {

// Bit n of the mask stands for sample format code n, so 24 (bits 3 and 4) gives "3,4". A mask
// without bits 1 to 5 gives "-".
std::string codesText(int codes) {
    std::string text;
    for (int code = 1; code <= 5; ++code) {
        if ((codes & (1 << code)) == 0) continue;
        if (!text.empty()) text += ",";
        text += std::to_string(code);
    }
    return text.empty() ? "-" : text;
}

// The run's one scalar of a kind; none when no trace has a value of it.
std::string scalarText(const ScalarTally& tally, const ScalarChoice& choice) {
    return tally.seen ? std::to_string(choice.scalar) : std::string("none");
}

// The line number, or why there is none.
void printLine(std::ostream& out, const RunPlan& plan) {
    const LineIdTally& lines = plan.tally.lineIds;
    if (plan.lineId) {
        out << "line: " << *plan.lineId << ", as every LINE_ID gives (binary header 3205-3208, textual header)\n";
    } else if (!lines.other.empty()) {
        out << "line: none written: " << lines.other
            << (lines.value ? " differs from " + lines.first : std::string(" is no whole number")) << '\n';
    }
}

// Code 5 has no case of its own and gets its name from the default, as does any code not listed.
const char* formatName(int code) {
    switch (code) {
    case 1: return "IBM float";
    case 2: return "32-bit integer";
    case 3: return "16-bit integer";
    case 6: return "64-bit IEEE float";
    default: return "32-bit IEEE float";
    }
}

void printMatches(std::ostream& out, const char* what, const std::optional<StationTable>& table,
                  const std::set<std::string>& matched) {
    if (!table) return;
    out << what << " " << table->path << ": " << table->rows.size() << " rows, " << matched.size() << " matched";
    std::vector<std::string> stations;
    for (const auto& entry : table->rows)
        if (matched.count(entry.first) == 0) stations.push_back(entry.first);
    std::sort(stations.begin(), stations.end(), stationBefore);
    std::string unmatched;
    const std::size_t count = stations.size();
    for (std::size_t i = 0; i < count && i < 20; ++i) unmatched += " " + stations[i];
    out << ", " << count << " unmatched";
    if (count != 0) out << ":" << unmatched << (count > 20 ? " ..." : "");
    out << '\n';
}

// The --sources row the file's source took (its first trace's), and by which key.
void printSourceRow(std::ostream& out, const RunPlan& plan, const FilePlan& file) {
    if (!plan.sources || !file.sourceRow) return;
    const StationLookup& lookup = *file.sourceRow;
    out << "  source: ";
    if (lookup.station.empty()) {
        out << "no " << lookup.by << " to find its row in " << plan.sources->path << '\n';
    } else if (!lookup.row) {
        out << "station " << lookup.station << " by " << lookup.by << ": no row in " << plan.sources->path << '\n';
    } else {
        out << "station " << lookup.station << " by " << lookup.by << " -> row " << lookup.row->station << " of "
            << plan.sources->path << " (line " << lookup.row->line << "): " << lookup.row->values << '\n';
    }
}

// The rows of --corrections applied to a file, one line.
void printCorrections(std::ostream& out, const RunPlan& plan, const FilePlan& file) {
    if (!plan.corrections || file.corrections.empty()) return;
    out << "  corrections:";
    const char* separator = " ";
    for (const std::size_t row : file.corrections) {
        out << separator << correctionText(plan.corrections->rows[row]);
        separator = ", ";
    }
    out << '\n';
}

// The samples are read only while writing: so is a trace of only zeros found.
void printAllZeroTraces(std::ostream& out, const RunPlan& plan) {
    out << "all-zero traces: ";
    if (plan.samples <= PIECE_SAMPLES) out << "found while writing, and written dead\n";
    else out << "not looked for in traces of more than " << PIECE_SAMPLES << " samples\n";
}

}  // namespace

void printCheck(const RunPlan& plan, std::ostream& out) {
    for (const FilePlan& file : plan.files) {
        out << file.path << ": " << tracesText(file.traces.size()) << ", code " << codesText(file.codes) << ", "
            << file.samples << " samples, interval " << (file.intervalText.empty() ? "-" : file.intervalText) << " s, ";
        if (file.date) {
            char date[16];
            std::snprintf(date, sizeof date, "%04d-%02d-%02d", file.date->year, file.date->month, file.date->day);
            out << date;
        } else {
            out << "no date";
        }
        out << " " << (file.timeText.empty() ? "no time" : file.timeText) << (file.utc ? " UTC" : "") << ", number " << file.number << ", shot "
            << (file.shotNumber ? decimalText(*file.shotNumber) : "-") << ", source ";
        if (file.source) {
            out << decimalText(file.source->x) << " " << decimalText(file.source->y) << " " << decimalText(file.source->z);
        } else {
            out << "-";
        }
        if (file.byteReversed) out << ", byte-reversed";
        if (file.damaged) out << ", damaged";
        out << '\n';
        printSourceRow(out, plan, file);
        printCorrections(out, plan, file);
    }
    out << "fields:\n";
    for (const auto& [key, use] : plan.tally.fieldUses) {
        const std::optional<segy::SegyField> field = segy::segyFieldAt(key.first);
        char line[160];
        std::snprintf(line, sizeof line, "  %-24s %3d-%-3d %8llu %s, first %s\n", key.second.c_str(), key.first,
                      field ? field->last() : key.first, static_cast<unsigned long long>(use.traces),
                      use.traces == 1 ? "trace" : "traces", use.first.c_str());
        out << line;
    }
    out << "strings that feed nothing:";
    if (plan.tally.unusedStrings.empty()) out << " none";
    for (const auto& [keyword, count] : plan.tally.unusedStrings) out << " " << keyword << " (" << count << ")";
    out << '\n';
    printMatches(out, "sources", plan.sources, plan.tally.sourcesMatched);
    printMatches(out, "receivers", plan.receivers, plan.tally.receiversMatched);
    const bool su = plan.options.su;
    out << "decisions: " << (su ? std::string("Seismic Unix") : "SEG-Y rev " + std::to_string(plan.options.revision))
        << ", format code " << (su ? 5 : plan.formatCode) << " (" << formatName(su ? 5 : plan.formatCode) << "), "
        << tracesText(plan.traceCount) << " of " << plan.samples << " samples, interval "
        << decimalText(plan.intervalMicroseconds) << " us, measurement system " << plan.measurementSystem
        << ", coordinate scalar " << scalarText(plan.tally.coordinates, plan.coordinateScalar) << ", elevation scalar "
        << scalarText(plan.tally.elevations, plan.elevationScalar) << ", time scalar "
        << (su ? std::string("none") : scalarText(plan.tally.times, plan.timeScalar));
    if (plan.dateOrder != DateOrder::UNKNOWN) out << ", numeric dates " << (plan.dateOrder == DateOrder::DMY ? "dmy" : "mdy");
    out << '\n';
    printLine(out, plan);
    if (plan.options.revision == 2 && !su) {
        out << "trace header extensions: "
            << (plan.extensions ? "after every trace header, for " + plan.extensionsNeededBy : std::string("none")) << '\n';
    }
    printAllZeroTraces(out, plan);
    printStacks(plan, out);
}

}  // namespace seg2sgy
