#include "seg2sgy/file_headers.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "cli/letter_case.h"
#include "segy/binary_header.h"
#include "segy/segy_fields.h"
#include "segy/textual_header.h"

namespace seg2sgy {

namespace {

std::string upper(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte >= 0x20 && byte <= 0x7E ? cli::upperAscii(c) : '?';
    }
    return shown;
}

// The rule a positive DELAY was read by, where the run gave one a rule or
// has one; the corrections file.
void addCorrectionLines(const RunPlan& plan, std::vector<std::string>& lines) {
    if (plan.options.delayAsGiven || plan.tally.positiveDelays.values != 0) {
        lines.push_back(plan.options.delayAs == DelayAs::PRETRIGGER
                            ? "DELAY RULE PRETRIGGER: POSITIVE DELAY WRITTEN NEGATIVE (BEFORE THE SHOT)"
                            : "DELAY RULE STANDARD: POSITIVE DELAY IS RECORDING BEGUN AFTER THE SHOT");
    }
    if (plan.corrections) lines.push_back("CORRECTIONS FROM " + segy::printableText(plan.corrections->path, 50));
}

// Where the fields a reader looks for by name were written: each keyword's
// bytes as the run filled them (a --map entry takes a keyword elsewhere).
std::string bytesOf(const RunPlan& plan, std::initializer_list<std::string_view> keywords) {
    std::string bytes;
    for (const auto& [key, use] : plan.tally.fieldUses) {
        if (use.traces == 0 || std::find(keywords.begin(), keywords.end(), key.second) == keywords.end()) continue;
        const std::optional<segy::SegyField> field = segy::segyFieldAt(key.first);
        // The transduction constant is its mantissa and its exponent.
        const int last = key.first == segy::trace_field::TRANSDUCTION_MANTISSA.start
                             ? segy::trace_field::TRANSDUCTION_EXPONENT.last()
                             : field ? field->last() : key.first;
        const std::string range = std::to_string(key.first) + "-" + std::to_string(last);
        if (bytes.find(range) == std::string::npos) bytes += (bytes.empty() ? "" : " OR ") + range;
    }
    return bytes;
}

// Which trace bytes hold the source station, the shot, the CDP and the
// transduction constant, where the run fills them; the run's scalars.
void addFieldLines(const RunPlan& plan, std::vector<std::string>& lines) {
    const struct {
        const char* name;
        std::initializer_list<std::string_view> keywords;
    } fields[] = {
        {"SOURCE STATION", {"SOURCE_STATION_NUMBER", "--corrections"}},
        {"SHOT SEQUENCE NUMBER", {"SHOT_SEQUENCE_NUMBER"}},
        {"CDP", {"CDP_NUMBER", "--cdp-bin"}},
        {"TRANSDUCTION CONSTANT", {"DESCALING_FACTOR"}},
    };
    std::string line;
    for (const auto& field : fields) {
        const std::string bytes = bytesOf(plan, field.keywords);
        if (bytes.empty()) continue;
        const std::string item = std::string(field.name) + " " + bytes;
        if (!line.empty() && line.size() + 2 + item.size() > 76) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "TRACE BYTES: " : ", ") + item;
    }
    if (!line.empty()) lines.push_back(line);
    char scalars[120];
    std::snprintf(scalars, sizeof scalars, "SCALARS: COORDINATE %d (71-72), ELEVATION %d (69-70), TIME %d (215-216)",
                  plan.coordinateScalar.scalar, plan.elevationScalar.scalar, plan.timeScalar.scalar);
    lines.push_back(scalars);
}

// The file's time basis: 4 (UTC) when every file with a date or time gives
// it in UTC, else 1 (local); each trace header has its file's own.
int timeBasis(const RunPlan& plan) {
    bool dated = false;
    for (const FilePlan& file : plan.files) {
        if (!file.date && !file.time) continue;
        if (!file.utc) return 1;
        dated = true;
    }
    return dated ? 4 : 1;
}

}  // namespace

std::array<unsigned char, segy::TEXT_HEADER_BYTES> textualHeader(const RunPlan& plan) {
    const bool rev2 = plan.options.revision == 2;
    std::vector<std::string> lines;
    lines.push_back(std::string("SEG-Y REV ") + (rev2 ? "2.0" : "1") + " WRITTEN BY SEG2SGY " SEG2TAV_VERSION
                    " (SEG2TAV) FROM SEG-2 FILES");
    lines.push_back("FILES " + std::to_string(plan.files.size()) + ", TRACES " + std::to_string(plan.traceCount));
    if (!plan.files.empty()) {
        lines.push_back("FIRST FILE " + segy::printableText(plan.files.front().path, 60));
        lines.push_back("LAST FILE " + segy::printableText(plan.files.back().path, 60));
    }
    for (const char* keyword : {"INSTRUMENT", "CLIENT", "COMPANY", "JOB_ID", "LINE_ID", "OBSERVER"}) {
        if (const auto found = plan.fileTexts.find(keyword); found != plan.fileTexts.end())
            lines.push_back(std::string(keyword) + " " + upper(found->second));
    }
    if (!plan.firstDate.empty()) {
        lines.push_back("FIRST ACQUISITION " + upper(plan.firstDate));
        lines.push_back("LAST ACQUISITION " + upper(plan.lastDate));
    }
    lines.push_back("UNITS " + plan.unitsSaid);
    char format[120];
    std::snprintf(format, sizeof format, "SAMPLES %u PER TRACE, INTERVAL %s US, FORMAT CODE %d", plan.samples,
                  decimalText(plan.intervalMicroseconds).c_str(), plan.formatCode);
    lines.push_back(format);
    addFieldLines(plan, lines);
    if (plan.options.descale) lines.push_back("SAMPLES MULTIPLIED BY DESCALING_FACTOR: MILLIVOLTS");
    if (plan.sources) lines.push_back("SOURCE POSITIONS FROM " + segy::printableText(plan.sources->path, 50));
    if (plan.receivers) lines.push_back("RECEIVER POSITIONS FROM " + segy::printableText(plan.receivers->path, 50));
    if (plan.options.map) lines.push_back("KEYWORD MAP " + segy::printableText(*plan.options.map, 60));
    addCorrectionLines(plan, lines);
    for (const std::string& note : plan.notes) {
        // A note of many lines gives each its own.
        std::size_t at = 0;
        while (at <= note.size() && lines.size() < 38) {
            std::size_t end = note.find_first_of("\r\n", at);
            if (end == std::string::npos) end = note.size();
            std::size_t from = at;
            while (from < end && (note[from] == ' ' || note[from] == '\t')) ++from;
            if (end > from) lines.push_back("NOTE " + upper(note.substr(from, end - from)));
            at = end + 1;
        }
    }
    if (lines.size() > 38) lines.resize(38);
    while (lines.size() < 38) lines.emplace_back();
    lines.push_back(rev2 ? "SEG-Y_REV2.0" : "SEG Y REV1");
    lines.push_back("END TEXTUAL HEADER");

    return segy::textualHeaderOf(lines, false);
}

std::array<unsigned char, segy::BINARY_HEADER_BYTES> binaryHeader(const RunPlan& plan) {
    namespace b = segy::binary_field;
    std::array<unsigned char, segy::BINARY_HEADER_BYTES> header{};
    const auto put = [&](const segy::SegyField& field, std::int64_t value) { segy::store(header.data(), field, value); };
    const bool rev2 = plan.options.revision == 2;
    if (plan.jobId) put(b::JOB_ID, *plan.jobId);
    if (plan.lineId) put(b::LINE_NUMBER, *plan.lineId);
    if (plan.tracesPerEnsemble) put(b::TRACES_PER_ENSEMBLE, *plan.tracesPerEnsemble);
    const auto interval = rounded(plan.intervalMicroseconds, rev2 ? 65535 : 32767);
    const std::int64_t intervalField = interval ? *interval : 0;
    put(b::SAMPLE_INTERVAL, intervalField);
    put(b::ORIGINAL_SAMPLE_INTERVAL, intervalField);
    const std::int64_t countField = plan.samples > (rev2 ? 65535u : 32767u) ? 0 : plan.samples;
    put(b::SAMPLE_COUNT, countField);
    put(b::ORIGINAL_SAMPLE_COUNT, countField);
    put(b::FORMAT_CODE, plan.formatCode);
    put(b::ENSEMBLE_FOLD, 1);
    if (plan.sortCode) put(b::SORTING_CODE, *plan.sortCode);
    put(b::VERTICAL_SUM, plan.verticalSum);
    put(b::MEASUREMENT_SYSTEM, plan.measurementSystem);
    put(b::FIXED_LENGTH, 1);
    if (!rev2) {
        put(b::REVISION, 0x0100);
        return header;
    }
    put(b::EXTENDED_SAMPLE_COUNT, plan.samples);
    segy::storeDouble(header.data(), b::EXTENDED_SAMPLE_INTERVAL, toDouble(plan.intervalMicroseconds));
    segy::storeDouble(header.data(), b::EXTENDED_ORIGINAL_SAMPLE_INTERVAL, toDouble(plan.intervalMicroseconds));
    put(b::EXTENDED_ORIGINAL_SAMPLE_COUNT, plan.samples);
    // One extension after every trace header, or none in the run.
    segy::markRevision2(header.data(), plan.extensions ? 1 : 0);
    put(b::TIME_BASIS, timeBasis(plan));
    put(b::TRACE_COUNT, static_cast<std::int64_t>(plan.traceCount));
    return header;
}

}  // namespace seg2sgy
