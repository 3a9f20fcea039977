#include "seg2sgy/plan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/platform.h"
#include "seg2/seg2_reader.h"
#include "seg2sgy/input_source.h"
#include "seg2sgy/trace_fields.h"

namespace seg2sgy {

namespace {

// A refusal, kept with the file it belongs to so that all are told in file order.
struct Refusal {
    std::size_t file;  // index; files.size() for the run as a whole
    std::string text;
};

std::optional<std::string> readWholeFile(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    if (file) text << file.rdbuf();
    if (!file || file.bad()) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return text.str();
}

std::optional<StationTable> loadStations(const std::string& path, std::vector<Refusal>& refusals) {
    std::string error;
    const auto text = readWholeFile(path, error);
    if (!text) {
        refusals.push_back({0, error});
        return std::nullopt;
    }
    GeometryError bad;
    auto table = parseStationTable(*text, bad);
    if (!table) {
        refusals.push_back({0, path + (bad.line != 0 ? ": line " + std::to_string(bad.line) : "") + ": " + bad.text});
        return std::nullopt;
    }
    table->path = path;
    return table;
}

const char* unitName(UnitReading::Kind kind) {
    switch (kind) {
    case UnitReading::METRES: return "METRES";
    case UnitReading::FEET: return "FEET";
    case UnitReading::CENTIMETRES: return "CENTIMETRES, CONVERTED TO METRES";
    case UnitReading::INCHES: return "INCHES, CONVERTED TO FEET";
    default: return "NONE";
    }
}

std::string problemText(const Seg2Anomaly& anomaly) {
    std::string text = anomaly.trace >= 0 ? "trace " + std::to_string(anomaly.trace + 1) + ": " : "";
    return text + anomaly.detail;
}

bool samplesLost(Seg2Problem problem) {
    return problem == Seg2Problem::DATA_CUT || problem == Seg2Problem::READ_ERROR ||
           problem == Seg2Problem::NOT_TRACE_BLOCK || problem == Seg2Problem::TRACE_BLOCK_CUT ||
           problem == Seg2Problem::BAD_FORMAT_CODE || problem == Seg2Problem::POINTER_PAST_END ||
           problem == Seg2Problem::TOO_FEW_POINTERS;
}

struct IntervalSeen {
    Decimal microseconds;
    std::string where;
    std::string text;
};

}  // namespace

bool planRun(const Options& options, RunPlan& plan, std::ostream& err) {
    plan = RunPlan{};
    plan.options = options;
    std::vector<Refusal> refusals;
    std::vector<std::string> warnings;

    if (options.sources) plan.sources = loadStations(*options.sources, refusals);
    if (options.receivers) plan.receivers = loadStations(*options.receivers, refusals);
    if (options.map) {
        std::string error;
        if (const auto text = readWholeFile(*options.map, error)) {
            KeywordMapError bad;
            if (auto map = parseKeywordMap(*text, options.su, bad)) plan.map = std::move(*map);
            else refusals.push_back({0, *options.map + ": line " + std::to_string(bad.line) + ": " + bad.text});
        } else {
            refusals.push_back({0, error});
        }
    }

    // OUT's identity, to refuse an input that is OUT itself.
    std::optional<platform::FileStatus> outStatus;
    if (!options.out.empty() && options.out != "-") {
        platform::FileStatus status;
        if (!platform::pathStatus(options.out, status)) outStatus = status;
    }

    std::optional<IntervalSeen> interval;
    std::optional<std::pair<std::uint32_t, std::string>> firstCount;
    std::optional<std::pair<std::uint32_t, std::string>> bigTrace;
    // Run-wide refusals, kept with the file where they were found.
    std::optional<Refusal> otherCount, otherInterval;
    std::optional<std::string> doubles;
    std::optional<UnitReading::Kind> system;
    std::string systemFile;
    std::vector<DateText> dateTexts;
    int codes = 0;
    InputFile input;

    for (std::size_t f = 0; f < options.files.size(); ++f) {
        if (platform::pendingStopRequest() != platform::StopRequest::NONE) platform::endByStopRequest(platform::pendingStopRequest());
        FilePlan file;
        file.path = options.files[f];
        platform::FileStatus status;
        std::string error;
        if (!openSeg2Input(file.path, input, status, error, DESCRIPTOR_WINDOW_BYTES)) {
            refusals.push_back({f, error});
            plan.files.push_back(std::move(file));
            dateTexts.emplace_back();
            continue;
        }
        plan.inputs.push_back(status);
        if (outStatus && outStatus->type == status.type && outStatus->identity == status.identity) {
            refusals.push_back({f, file.path + " is also OUT"});
            closeInputFile(input);
            plan.files.push_back(std::move(file));
            dateTexts.emplace_back();
            continue;
        }
        file.number = numberInFileName(file.path).value_or(static_cast<std::int64_t>(f) + 1);
        const Seg2File seg2 = readSeg2File(input);
        file.byteReversed = seg2.byteReversed;
        if (!seg2.isSeg2) {
            refusals.push_back({f, file.path + ": not a SEG-2 file (its first bytes are no file descriptor block)"});
            closeInputFile(input);
            plan.files.push_back(std::move(file));
            dateTexts.emplace_back();
            continue;
        }
        for (const Seg2Anomaly& anomaly : seg2.anomalies) {
            if (samplesLost(anomaly.problem)) file.damaged = true;
            warnings.push_back(file.path + ": " + problemText(anomaly));
        }

        // The file's own strings.
        const auto fileString = [&](const char* keyword) { return findSeg2String(seg2.strings, keyword); };
        if (const Seg2String* units = fileString("UNITS")) {
            const UnitReading reading = readUnits(units->value);
            if (reading.kind == UnitReading::UNKNOWN) {
                refusals.push_back({f, file.path + ": UNITS '" + units->value + "' is no unit this program knows"});
            }
            file.units = reading.kind;
        }
        UnitReading::Kind effective = file.units;
        if (effective == UnitReading::NONE) effective = options.units.value_or(UnitReading::METRES);
        if (effective != UnitReading::UNKNOWN) {
            const UnitReading::Kind systemKind =
                UnitReading{effective}.system() == 2 ? UnitReading::FEET : UnitReading::METRES;
            if (!system) {
                system = systemKind;
                systemFile = file.path;
                plan.unitsSaid = file.units == UnitReading::NONE
                                     ? std::string(systemKind == UnitReading::FEET ? "FEET" : "METRES") +
                                           (options.units ? " (AS --units GIVES)" : " (NO UNITS STRING: ASSUMED)")
                                     : unitName(file.units);
            } else if (*system != systemKind) {
                refusals.push_back({f, file.path + ": its units (" + unitName(effective) + ") are not those of " +
                                           systemFile + "; a SEG-Y file has one measurement system"});
            }
        }
        DateText dateText;
        if (const Seg2String* date = fileString("ACQUISITION_DATE")) {
            file.dateText = date->value;
            dateText = readDate(date->value);
            if (!dateText.valid) {
                refusals.push_back({f, file.path + ": ACQUISITION_DATE '" + date->value +
                                           "' is no date (d/MON/yyyy, yyyy-mm-dd, yyyy/mm/dd, d/m/yyyy or m/d/yyyy)"});
            }
        }
        dateTexts.push_back(dateText);
        if (const Seg2String* time = fileString("ACQUISITION_TIME")) {
            file.timeText = time->value;
            file.time = readTime(time->value);
            if (!file.time) refusals.push_back({f, file.path + ": ACQUISITION_TIME '" + time->value + "' is no time (h:mm:ss)"});
        }
        if (!plan.sortCode) {
            if (const Seg2String* sort = fileString("TRACE_SORT")) plan.sortCode = readTraceSort(sort->value);
        }
        const auto wholeNumber = [&](const char* keyword) -> std::optional<std::int64_t> {
            const Seg2String* string = fileString(keyword);
            if (string == nullptr) return std::nullopt;
            const auto value = parseDecimal(string->value);
            if (!value || !wholeAt(*value, 0)) return std::nullopt;
            return rounded(*value, 2147483647);
        };
        if (!plan.jobId) plan.jobId = wholeNumber("JOB_ID");
        if (!plan.lineId) plan.lineId = wholeNumber("LINE_ID");
        for (const char* keyword : {"INSTRUMENT", "CLIENT", "COMPANY", "JOB_ID", "LINE_ID", "OBSERVER"}) {
            if (plan.fileTexts.count(keyword) == 0)
                if (const Seg2String* string = fileString(keyword)) plan.fileTexts[keyword] = string->value;
        }
        if (plan.notes.empty()) {
            for (const Seg2String& string : seg2.strings)
                if (sameWord(string.keyword, "NOTE") && !string.value.empty()) plan.notes.push_back(string.value);
        }

        // Its traces.
        std::vector<std::string> traceRefusals;
        bool toldNoInterval = false;
        for (std::size_t t = 0; t < seg2.tracePointers.size(); ++t) {
            const Seg2Trace trace = readSeg2Trace(input, seg2, t);
            TraceRecord record;
            record.samples = trace.sampleCount;
            record.code = trace.formatCode;
            record.readable = trace.isTraceBlock && trace.formatCode >= 1 && trace.formatCode <= 5;
            file.traces.push_back(record);
            for (const Seg2Anomaly& anomaly : trace.anomalies) {
                if (samplesLost(anomaly.problem)) file.damaged = true;
                // The write pass counts cut samples in its own line per file.
                if (anomaly.problem != Seg2Problem::DATA_CUT || options.check)
                    warnings.push_back(file.path + ": " + problemText(anomaly));
            }
            const std::string where = file.path + " trace " + std::to_string(t + 1);
            if (record.readable && trace.samplesInFile < trace.sampleCount) {
                // A cut file loses the end of a trace; a count that runs far past
                // the file is a damaged header, not samples to write as zeros.
                const std::uint64_t count = trace.sampleCount;
                const std::uint64_t bytes = record.code == 3 ? (count + 3) / 4 * 10
                                                              : count * (record.code == 1 ? 2 : record.code == 5 ? 8 : 4);
                if (static_cast<std::uint64_t>(trace.dataOffset) + bytes > 2 * static_cast<std::uint64_t>(seg2.length)) {
                    traceRefusals.push_back(where + " gives " + std::to_string(count) + " samples, far more than the file's " +
                                            std::to_string(seg2.length) + " bytes hold: its sample count is damaged");
                    record.readable = false;
                    file.traces.back() = record;
                }
            }
            if (record.readable) {
                file.codes |= 1 << record.code;
                if (file.samples == 0) file.samples = record.samples;
                if (!firstCount) firstCount = {record.samples, where};
                else if (record.samples != firstCount->first && !otherCount) {
                    otherCount = Refusal{f, where + " has " + std::to_string(record.samples) + " samples, " +
                                                firstCount->second + " " + std::to_string(firstCount->first) +
                                                "; --pad pads shorter traces with zeros to the longest"};
                }
                if (!bigTrace || record.samples > bigTrace->first) bigTrace = {record.samples, where};
                if (record.code == 5 && !doubles) doubles = where;
            }
            const TraceSource source{file, seg2, trace, t, plan.traceCount + 1};
            if (const Seg2String* string = findString(source, "SAMPLE_INTERVAL")) {
                const auto seconds = numberAt(string->value, 0);
                if (!seconds || seconds->negative || seconds->isZero()) {
                    traceRefusals.push_back(where + ": SAMPLE_INTERVAL '" + string->value + "' is no interval");
                } else {
                    const Decimal microseconds = shifted(*seconds, 6);
                    if (file.intervalText.empty()) file.intervalText = string->value;
                    if (!interval) interval = IntervalSeen{microseconds, where, string->value};
                    else if (!(microseconds == interval->microseconds) && !otherInterval) {
                        otherInterval = Refusal{f, where + " has SAMPLE_INTERVAL " + string->value + ", " +
                                                       interval->where + " " + interval->text +
                                                       "; a SEG-Y file has one interval"};
                    }
                }
            } else if (record.readable && !toldNoInterval) {
                // Once a file: a recorder that leaves it out leaves it out of every trace.
                traceRefusals.push_back(where + ": has no SAMPLE_INTERVAL");
                toldNoInterval = true;
            }
            TraceHeaders headers;
            makeTraceHeaders(plan, source, headers, &plan, &traceRefusals);
            if (t == 0) {
                file.source = headers.source;
                if (const Seg2String* shot = findString(source, "SHOT_SEQUENCE_NUMBER")) file.shotNumber = numberAt(shot->value, 0);
            }
            ++plan.traceCount;
        }
        for (std::string& line : traceRefusals) refusals.push_back({f, std::move(line)});
        codes |= file.codes;
        if (file.damaged) plan.damaged = true;
        closeInputFile(input);
        plan.files.push_back(std::move(file));
    }
    const std::size_t runWide = options.files.size();

    // The order of numeric dates: as given, else as the run's dates show.
    plan.dateOrder = options.dateOrder;
    std::optional<std::size_t> disagreeing;
    if (plan.dateOrder == DateOrder::UNKNOWN) {
        for (std::size_t f = 0; f < dateTexts.size(); ++f) {
            const DateOrder shown = dateTexts[f].shows();
            if (shown == DateOrder::UNKNOWN) continue;
            if (plan.dateOrder == DateOrder::UNKNOWN) {
                plan.dateOrder = shown;
            } else if (shown != plan.dateOrder) {
                refusals.push_back({f, plan.files[f].path + ": ACQUISITION_DATE '" + plan.files[f].dateText +
                                           "' disagrees with the day and month order of the files before it;"
                                           " --date-order dmy or mdy decides"});
                disagreeing = f;
                break;
            }
        }
    }
    for (std::size_t f = 0; f < dateTexts.size(); ++f) {
        if (!dateTexts[f].valid || disagreeing == f) continue;
        FilePlan& file = plan.files[f];
        file.date = resolveDate(dateTexts[f], plan.dateOrder);
        if (!file.date && dateTexts[f].numeric) {
            refusals.push_back({f, file.path + ": ACQUISITION_DATE '" + file.dateText +
                                       (plan.dateOrder == DateOrder::UNKNOWN
                                            ? "' may be day/month or month/day, and no date of the run tells; "
                                              "--date-order dmy or mdy decides"
                                            : "' is no date in the order " +
                                                  std::string(plan.dateOrder == DateOrder::DMY ? "dmy" : "mdy"))});
            break;
        }
        if (file.date) {
            const std::uint64_t traces = file.traces.size();
            for (const int start : {157, 159}) {
                FieldUse& use = plan.fieldUses[{start, "ACQUISITION_DATE"}];
                if (use.traces == 0 && traces != 0)
                    use.first = std::to_string(start == 157 ? file.date->year : dayOfYear(*file.date));
                use.traces += traces;
            }
        }
    }
    for (const FilePlan& file : plan.files) {
        if (!file.date) continue;
        char text[40];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", file.date->year, file.date->month, file.date->day);
        const std::string when = std::string(text) + (file.timeText.empty() ? "" : " " + file.timeText);
        if (plan.firstDate.empty()) plan.firstDate = when;
        plan.lastDate = when;
    }
    if (system) plan.measurementSystem = *system == UnitReading::FEET ? 2 : 1;
    else plan.unitsSaid = "METRES (NO UNITS STRING: ASSUMED)";

    // The samples: one count, one interval, one format.
    if (plan.traceCount == 0 && refusals.empty()) refusals.push_back({runWide, "the files hold no traces"});
    if (plan.traceCount != 0 && bigTrace && bigTrace->first == 0) {
        refusals.push_back({runWide, "every trace of the files holds 0 samples"});
    }
    if (otherCount && !options.pad) refusals.push_back(*otherCount);
    if (otherInterval) refusals.push_back(*otherInterval);
    plan.samples = bigTrace ? bigTrace->first : 0;
    if (interval) plan.intervalMicroseconds = interval->microseconds;
    const bool su = options.su;
    if (options.revision == 1 || su) {
        if (bigTrace && bigTrace->first > 32767) {
            refusals.push_back({runWide, bigTrace->second + " has " + std::to_string(bigTrace->first) +
                                             " samples; SEG-Y rev 1 holds at most 32767 a trace" +
                                             (su ? "" : ", --rev 2 up to 4294967295")});
        }
        if (interval) {
            const auto whole = rounded(interval->microseconds, 32767);
            if (!whole || *whole == 0) {
                refusals.push_back({runWide, interval->where + ": SAMPLE_INTERVAL " + interval->text +
                                                 " rounds to " + (whole ? "0" : "more than 32767") + " us" +
                                                 (su ? "" : "; --rev 2 writes it exactly")});
            } else if (!wholeAt(interval->microseconds, 0)) {
                warnings.push_back("SAMPLE_INTERVAL " + interval->text + " is " + decimalText(interval->microseconds) +
                                   " us, written as " + std::to_string(*whole) + " us" +
                                   (su ? "" : "; --rev 2 keeps it exactly"));
            }
        }
    } else if (interval && !rounded(interval->microseconds, 65535) && toDouble(interval->microseconds) > 1e12) {
        refusals.push_back({runWide, interval->where + ": SAMPLE_INTERVAL " + interval->text + " is too long"});
    }

    const int onlyOf = codes & ~((1 << 3) | (1 << 4));
    const bool mixed = codes != 0 && codes != (codes & -codes) && onlyOf != 0;
    if (options.ibm) {
        plan.formatCode = 1;
        plan.inexactPossible = mixed || (codes & ((1 << 2) | (1 << 4) | (1 << 5))) != 0;
    } else if (options.floats || options.descale || su || mixed) {
        plan.formatCode = 5;
        plan.inexactPossible = mixed || (codes & ((1 << 2) | (1 << 5))) != 0;
    } else if (codes == (1 << 1)) {
        plan.formatCode = 3;
    } else if (codes == (1 << 2)) {
        plan.formatCode = 2;
    } else if (codes == (1 << 5)) {
        plan.formatCode = 6;
        if (options.revision == 1) {
            refusals.push_back({runWide, *doubles + " holds 64-bit floats (code 5), which SEG-Y rev 1 cannot hold:"
                                                    " --rev 2 keeps them, --float makes them 32-bit floats"});
        }
    } else {
        plan.formatCode = 5;
    }

    // What every file agrees on.
    if (!plan.files.empty()) {
        const std::size_t traces = plan.files.front().traces.size();
        bool same = true;
        for (const FilePlan& file : plan.files) same = same && file.traces.size() == traces;
        if (same && traces <= 32767) plan.tracesPerEnsemble = static_cast<std::int64_t>(traces);
    }
    if (plan.stacks.size() == 1) plan.verticalSum = *plan.stacks.begin();

    std::stable_sort(refusals.begin(), refusals.end(), [](const Refusal& a, const Refusal& b) { return a.file < b.file; });
    for (const std::string& warning : warnings) err << "seg2sgy: warning: " << warning << '\n';
    if (plan.coordinateRounding.values != 0) {
        err << "seg2sgy: warning: " << plan.coordinateRounding.values
            << " coordinates need more than four decimals or 32 bits: rounded, the first in "
            << plan.coordinateRounding.first << "; --rev 2 keeps them exactly\n";
    }
    if (plan.elevationRounding.values != 0) {
        err << "seg2sgy: warning: " << plan.elevationRounding.values
            << " elevations need more than four decimals or 32 bits: rounded, the first in "
            << plan.elevationRounding.first << "; --rev 2 keeps them exactly\n";
    }
    if (plan.timeRounding.values != 0) {
        err << "seg2sgy: warning: " << plan.timeRounding.values << " delays or statics rounded to "
            << (su ? "whole ms" : "what the times scalar holds") << ", the first in " << plan.timeRounding.first
            << '\n';
    }
    if (plan.outOfRange.values != 0) {
        err << "seg2sgy: warning: " << plan.outOfRange.values
            << " values beyond their fields were held at the field's end, the first " << plan.outOfRange.first
            << '\n';
    }
    for (const Refusal& refusal : refusals) err << "seg2sgy: " << refusal.text << '\n';
    return refusals.empty();
}

}  // namespace seg2sgy
