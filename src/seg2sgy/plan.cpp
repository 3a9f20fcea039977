#include "seg2sgy/plan.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/platform.h"
#include "seg2/block_heads.h"
#include "seg2/sample_decoding.h"
#include "seg2/seg2_reader.h"
#include "seg2sgy/input_source.h"
#include "seg2sgy/plan_workers.h"
#include "seg2sgy/text_file.h"
#include "seg2sgy/trace_fields.h"
#include "seg2sgy/stack.h"
#include "segy/segy_fields.h"

namespace seg2sgy {

namespace {

// A refusal, kept with the file it belongs to so that all are told in file order.
struct Refusal {
    std::size_t file;  // index; files.size() for the run as a whole
    std::string text;
};

std::optional<StationTable> loadStations(const std::string& path, std::vector<Refusal>& refusals) {
    std::string error;
    const auto text = readTextFile(path, error);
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

std::string problemText(const seg2::Seg2Anomaly& anomaly) {
    std::string text = anomaly.trace >= 0 ? "trace " + std::to_string(anomaly.trace + 1) + ": " : "";
    return text + anomaly.detail;
}

bool samplesLost(seg2::Seg2Problem problem) {
    return problem == seg2::Seg2Problem::DATA_CUT || problem == seg2::Seg2Problem::READ_ERROR ||
           problem == seg2::Seg2Problem::NOT_TRACE_BLOCK || problem == seg2::Seg2Problem::TRACE_BLOCK_CUT ||
           problem == seg2::Seg2Problem::BAD_FORMAT_CODE || problem == seg2::Seg2Problem::POINTER_PAST_END ||
           problem == seg2::Seg2Problem::TOO_FEW_POINTERS || problem == seg2::Seg2Problem::REPEATED_POINTER;
}

// microseconds is for comparing, while text keeps the string as the file gave it, for the
// messages.
struct IntervalSeen {
    Decimal microseconds;
    std::string where;
    std::string text;
};

struct CountSeen {
    std::uint32_t samples = 0;
    std::string where;
};

// The most threads that read traces in the plan pass: more gain little, as
// each new thread first sets up memory of its own. A batch holds two files
// a thread open, so a run keeps at most 24 inputs open at once.
constexpr unsigned MAX_PLAN_WORKERS = 12;

// One file in the plan pass: what its traces gave, until it joins the run.
struct FileSlot {
    FilePlan file;
    InputHandle handle;  // while its traces are to be read
    seg2::InputFile input;     // reads handle
    seg2::Seg2File seg2;
    bool open = false;  // a SEG-2 file whose traces are to be read
    // The run-wide number of its first trace, from 1. It is set before the workers start, so
    // numbering does not depend on which thread finishes first.
    std::uint64_t firstSequence = 0;
    std::vector<std::string> warnings;  // of its block, then of its traces
    std::vector<std::string> refusals;  // of its traces
    PlanTally tally;
    // Its first readable trace's count and the first that differs from it;
    // its longest, its first of code 5; the same for the interval.
    std::optional<CountSeen> firstCount, otherCount, bigTrace;
    std::optional<std::string> doubles;
    std::optional<IntervalSeen> firstInterval, otherInterval;
};

// What the whole run has shown so far, gathered file by file in file order.
struct RunFindings {
    std::vector<Refusal> refusals;
    std::vector<std::string> warnings;
    std::optional<platform::FileStatus> outStatus;  // OUT's identity, to refuse an input that is OUT itself
    // The files met so far by identity and by field record number, to refuse a
    // file given twice and two files whose traces would merge into one record.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> inputsSeen;
    std::map<std::int64_t, std::string> numbersSeen;
    std::optional<IntervalSeen> interval;
    std::optional<CountSeen> firstCount;
    std::optional<CountSeen> bigTrace;
    // Run-wide refusals, one for each file that differs, kept with it.
    std::vector<Refusal> otherCounts, otherIntervals;
    std::optional<std::string> doubles;
    std::optional<UnitReading::Kind> system;
    std::string systemFile;
    std::vector<DateText> dateTexts;
    int codes = 0;
};

// A stop during the plan pass ends it as one during the write pass does:
// nothing has been written, so OUT is as it was.
[[noreturn]] void stopPlan(const Options& options, std::ostream& err) {
    const platform::StopRequest request = platform::pendingStopRequest();
    err << "seg2sgy: stopped by signal " << platform::stopRequestSignal(request);
    if (!options.check && !options.forPicking) err << "; " << (options.out == "-" ? std::string("standard output") : options.out) << " left as it was";
    err << std::endl;
    platform::endByStopRequest(request);
}

bool stopAsked() { return platform::pendingStopRequest() != platform::StopRequest::NONE; }

// A trace's sample count, against the file: a cut file loses the end of a
// trace; a count that runs far past the file is a damaged header, not
// samples to write as zeros.
void checkCount(FileSlot& slot, const seg2::Seg2Trace& trace, TraceRecord& record, const std::string& where) {
    if (!record.readable || trace.samplesInFile >= trace.sampleCount) return;
    const std::uint64_t count = trace.sampleCount;
    const std::uint64_t bytes = seg2::dataBlockBytes(record.code, trace.sampleCount);
    if (static_cast<std::uint64_t>(trace.dataOffset) + bytes > 2 * static_cast<std::uint64_t>(slot.seg2.length)) {
        slot.refusals.push_back(where + " gives " + std::to_string(count) + " samples, far more than the file's " +
                                std::to_string(slot.seg2.length) + " bytes hold: its sample count is damaged");
        record.readable = false;
        slot.file.traces.back() = record;
    }
}

void noteSamples(FileSlot& slot, const TraceRecord& record, const std::string& where) {
    FilePlan& file = slot.file;
    file.codes |= 1 << record.code;
    if (file.samples == 0) file.samples = record.samples;
    if (!slot.firstCount) slot.firstCount = CountSeen{record.samples, where};
    else if (record.samples != slot.firstCount->samples && !slot.otherCount)
        slot.otherCount = CountSeen{record.samples, where};
    if (!slot.bigTrace || record.samples > slot.bigTrace->samples) slot.bigTrace = CountSeen{record.samples, where};
    if (record.code == 5 && !slot.doubles) slot.doubles = where;
}

void noteInterval(FileSlot& slot, const seg2::Seg2String& string, const std::string& where) {
    const auto seconds = numberAt(string.value, 0);
    if (!seconds || seconds->negative || seconds->isZero()) {
        slot.refusals.push_back(where + ": SAMPLE_INTERVAL '" + string.value + "' is no interval");
        return;
    }
    // Below a nanosecond no recorder samples; rev 2's double would hold it,
    // every other field of every revision would be 0.
    if (compareDecimals(*seconds, shifted(fromInteger(1), -9)) < 0) {
        slot.refusals.push_back(where + ": SAMPLE_INTERVAL '" + string.value + "' is below 1 ns");
        return;
    }
    const Decimal microseconds = shifted(*seconds, 6);
    if (slot.file.intervalText.empty()) slot.file.intervalText = string.value;
    if (!slot.firstInterval) slot.firstInterval = IntervalSeen{microseconds, where, string.value};
    else if (!(microseconds == slot.firstInterval->microseconds) && !slot.otherInterval)
        slot.otherInterval = IntervalSeen{microseconds, where, string.value};
}

// Reads the traces of an open file, touching nothing but its slot: the
// plan is only read. A stop ends it between traces. A dead trace has no
// strings of its own to refuse it by, and gives no interval.
void readTraces(const RunPlan& plan, FileSlot& slot) {
    FilePlan& file = slot.file;
    const seg2::Seg2File& seg2 = slot.seg2;
    std::uint64_t sequence = slot.firstSequence;
    bool toldNoInterval = false;
    for (std::size_t t = 0; t < namedTraces(seg2) && !stopAsked(); ++t) {
        const seg2::Seg2Trace trace = seg2::readSeg2Trace(slot.input, seg2, t);
        TraceRecord record = recordOf(trace);
        file.traces.push_back(record);
        for (const seg2::Seg2Anomaly& anomaly : trace.anomalies) {
            if (samplesLost(anomaly.problem)) file.damaged = true;
            // The write pass counts cut samples in its own line per file.
            if (anomaly.problem != seg2::Seg2Problem::DATA_CUT || plan.options.check)
                slot.warnings.push_back(file.path + ": " + problemText(anomaly));
        }
        const std::string where = file.path + " trace " + std::to_string(t + 1);
        checkCount(slot, trace, record, where);
        if (record.readable) noteSamples(slot, record, where);
        const TraceSource source{file, seg2, trace, t, sequence++};
        const seg2::Seg2String* interval = record.readable ? findString(source, "SAMPLE_INTERVAL") : nullptr;
        if (interval != nullptr) {
            noteInterval(slot, *interval, where);
        } else if (record.readable && !toldNoInterval) {
            // Once a file: a recorder that leaves it out leaves it out of every trace.
            slot.refusals.push_back(where + ": has no SAMPLE_INTERVAL");
            toldNoInterval = true;
        }
        TraceHeaders headers;
        makeTraceHeaders(plan, source, headers, &slot.tally, record.readable ? &slot.refusals : nullptr);
        if (t == 0) {
            file.source = headers.source;
            file.sourceRow = headers.sourceRow;
            if (const seg2::Seg2String* shot = findString(source, "SHOT_SEQUENCE_NUMBER")) file.shotNumber = numberAt(shot->value, 0);
        }
    }
    slot.handle.close();
}

void joinLineIds(LineIdTally& run, const LineIdTally& file) {
    if (!run.other.empty()) return;
    if (file.value) {
        if (!run.value) {
            run.value = file.value;
            run.first = file.first;
        } else if (*file.value != *run.value) {
            run.other = file.first;
            return;
        }
    }
    if (!file.other.empty()) run.other = file.other;
}

void joinMissingStations(MissingStations& run, const MissingStations& file) {
    for (const auto& [key, missing] : file) {
        const auto [joined, added] = run.try_emplace(key, missing);
        if (!added) joined->second.traces += missing.traces;
    }
}

// One refusal a station that a table lacks, in the order of the stations'
// numbers, each with the traces it leaves without a row.
void tellMissingStations(const RunPlan& plan, RunFindings& run) {
    const auto tell = [&](const char* what, const MissingStations& missing, const std::optional<StationTable>& table) {
        if (!table) return;
        std::vector<const MissingStations::value_type*> order;
        for (const auto& entry : missing) order.push_back(&entry);
        std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
            return stationBefore(a->first.first, b->first.first);
        });
        for (const auto* entry : order) {
            const auto& [station, by] = entry->first;
            const MissingStation& count = entry->second;
            const std::string traces = count.traces == 1 ? count.first
                                                         : tracesText(count.traces) + ", the first " + count.first;
            run.refusals.push_back(
                {count.file, station.empty()
                                 ? tracesText(count.traces) + (count.traces == 1 ? " has no " : " have no ") + by +
                                       " to find " + (count.traces == 1 ? "its " : "their ") + what + " row in " +
                                       table->path + (count.traces == 1 ? ": " : ", the first ") + count.first
                                 : std::string(what) + " station " + station + " (by its " + by + ") has no row in " +
                                       table->path + ": " + traces});
        }
    };
    tell("source", plan.tally.sourcesMissing, plan.sources);
    tell("receiver", plan.tally.receiversMissing, plan.receivers);
}

// The run keeps the first place it was given, so files must be added in file order: 3 values first
// seen in A plus 2 first seen in B give 5, first in A. An empty count is skipped, or its blank
// place would be taken as the first.
void addRounding(RoundingCount& run, const RoundingCount& file) {
    if (file.values == 0) return;
    if (run.values == 0) run.first = file.first;
    run.values += file.values;
}

// The corrections table, through the one text reader; a receiver row needs
// --receivers, as no rev 1 field holds a receiver station.
void loadCorrections(const Options& options, RunPlan& plan, std::vector<Refusal>& refusals) {
    std::string error;
    const auto text = readTextFile(*options.corrections, error);
    if (!text) {
        refusals.push_back({0, error});
        return;
    }
    auto table = parseCorrections(*text, error);
    if (!table) {
        refusals.push_back({0, *options.corrections + ": " + error});
        return;
    }
    table->path = *options.corrections;
    for (const Correction& row : table->rows) {
        if (row.kind != Correction::RECEIVER || options.receivers) continue;
        refusals.push_back({0, table->path + ": line " + std::to_string(row.line) +
                                   ": a receiver correction picks a --receivers row, and no --receivers is given"});
        return;
    }
    plan.corrections = std::move(table);
}

// Every row of --corrections matched a file, and each of its channels a
// trace: a typo must not pass silently.
void checkCorrections(const RunPlan& plan, RunFindings& run) {
    if (!plan.corrections) return;
    std::set<std::int64_t> numbers;
    for (const FilePlan& file : plan.files) numbers.insert(file.number);
    for (std::string& line : unmatchedCorrections(*plan.corrections, numbers, plan.tally.correctionsMatched))
        run.refusals.push_back({plan.options.files.size(), std::move(line)});
}

// A flipped integer at its format's lowest value has no negation in that
// format: a run with a flip writes integers as IEEE floats, 16-bit ones
// exactly in 32 bits, 32-bit ones exactly in rev 2's doubles.
void keepFlipsExact(RunPlan& plan) {
    if (plan.tally.flips == 0 || (plan.formatCode != 2 && plan.formatCode != 3)) return;
    const bool doubles = plan.formatCode == 2 && plan.options.revision == 2 && !plan.options.su;
    plan.inexactPossible = plan.formatCode == 2 && !doubles;
    plan.formatCode = doubles ? 6 : 5;
}

// The station tables, the keyword map and the corrections, before any file.
void loadSideFiles(const Options& options, RunPlan& plan, std::vector<Refusal>& refusals) {
    if (options.sources) plan.sources = loadStations(*options.sources, refusals);
    if (options.receivers) plan.receivers = loadStations(*options.receivers, refusals);
    if (options.corrections) loadCorrections(options, plan, refusals);
    if (!options.map) return;
    std::string error;
    if (const auto text = readTextFile(*options.map, error)) {
        KeywordMapError bad;
        if (auto map = parseKeywordMap(*text, options.revision, options.su, bad)) plan.map = std::move(*map);
        else refusals.push_back({0, *options.map + ": line " + std::to_string(bad.line) + ": " + bad.text});
    } else {
        refusals.push_back({0, error});
    }
}

// A file given twice (by another name or a link, say), and a field record
// number that another file has already; true when neither.
bool checkFileIdentity(const RunPlan& plan, RunFindings& run, std::size_t f, const platform::FileStatus& status) {
    const std::string& path = plan.options.files[f];
    if (status.type == platform::FileType::REGULAR) {
        const auto [seen, added] = run.inputsSeen.try_emplace({status.identity.device, status.identity.index}, path);
        if (!added) {
            run.refusals.push_back({f, path + " is the same file as " + seen->second + ", given before it"});
            return false;
        }
    }
    return true;
}

void checkRecordNumber(RunFindings& run, std::size_t f, const FilePlan& file) {
    const auto [seen, added] = run.numbersSeen.try_emplace(file.number, file.path);
    if (added) return;
    run.refusals.push_back({f, file.path + " and " + seen->second + " both have field record number " +
                                   std::to_string(file.number) +
                                   ", so their traces would merge into one record; --record-numbers order numbers"
                                   " the files 1, 2, ... in the order given"});
}

// Opens file f and reads its own block; true when its traces are to be read.
bool openFile(RunPlan& plan, RunFindings& run, std::size_t f, FileSlot& slot) {
    FilePlan& file = slot.file;
    file.path = plan.options.files[f];
    platform::FileStatus status;
    std::string error;
    run.dateTexts.emplace_back();
    if (!openSeg2Input(file.path, slot.input, slot.handle, status, error, DESCRIPTOR_WINDOW_BYTES)) {
        run.refusals.push_back({f, error});
        return false;
    }
    plan.inputs.push_back(status);
    if (run.outStatus && run.outStatus->type == status.type && run.outStatus->identity == status.identity) {
        run.refusals.push_back({f, file.path + " is also OUT"});
        slot.handle.close();
        return false;
    }
    if (!checkFileIdentity(plan, run, f, status)) {
        slot.handle.close();
        return false;
    }
    const auto position = static_cast<std::int64_t>(f) + 1;
    file.number = plan.options.numbersInOrder ? position : numberInFileName(file.path).value_or(position);
    slot.seg2 = seg2::readSeg2File(slot.input);
    file.byteReversed = slot.seg2.byteReversed;
    if (!slot.seg2.isSeg2) {
        run.refusals.push_back({f, file.path + ": not a SEG-2 file (its first bytes are no file descriptor block)"});
        slot.handle.close();
        return false;
    }
    if (!plan.options.forPicking) checkRecordNumber(run, f, file);
    slot.open = true;
    slot.firstSequence = plan.traceCount + 1;
    plan.traceCount += namedTraces(slot.seg2);
    // Traces the head names without a pointer are dead traces.
    if (slot.seg2.tracesWithoutPointer != 0) file.damaged = true;
    for (const seg2::Seg2Anomaly& anomaly : slot.seg2.anomalies) {
        if (samplesLost(anomaly.problem)) file.damaged = true;
        slot.warnings.push_back(file.path + ": " + problemText(anomaly));
    }
    return true;
}

// A file's UNITS, against the measurement system of the files before it.
void readFileUnits(RunPlan& plan, RunFindings& run, std::size_t f, FilePlan& file, const seg2::Seg2String* units) {
    const Options& options = plan.options;
    if (units != nullptr) {
        const UnitReading reading = readUnits(units->value);
        if (reading.kind == UnitReading::UNKNOWN)
            run.refusals.push_back({f, file.path + ": UNITS '" + units->value + "' is no unit this program knows"});
        file.units = reading.kind;
    }
    UnitReading::Kind effective = file.units;
    if (effective == UnitReading::NONE) effective = options.units.value_or(UnitReading::METRES);
    if (effective == UnitReading::UNKNOWN) return;
    const UnitReading::Kind systemKind = UnitReading{effective}.system() == 2 ? UnitReading::FEET : UnitReading::METRES;
    if (!run.system) {
        run.system = systemKind;
        run.systemFile = file.path;
        plan.unitsSaid = file.units == UnitReading::NONE
                             ? std::string(systemKind == UnitReading::FEET ? "FEET" : "METRES") +
                                   (options.units ? " (AS --units GIVES)" : " (NO UNITS STRING: ASSUMED)")
                             : unitName(file.units);
    } else if (*run.system != systemKind) {
        run.refusals.push_back({f, file.path + ": its units (" + unitName(effective) + ") are not those of " +
                                       run.systemFile + (options.forPicking ? "; the picks have one unit of length"
                                                                            : "; a SEG-Y file has one measurement system")});
    }
}

// The file's date and time: in UTC where it gives both ACQUISITION_DATE_UTC
// and ACQUISITION_TIME_UTC (ACQUISITION_TIME_MICROSECONDS_UTC the fraction),
// else the local ones as the recorder wrote them; a TIME_ZONE alone changes
// nothing, since no field says what zone a local time is in.
void readAcquisitionTime(RunFindings& run, std::size_t f, FilePlan& file, const seg2::Seg2File& seg2) {
    const auto fileString = [&](const char* keyword) { return seg2::findSeg2String(seg2.strings, keyword); };
    const seg2::Seg2String* date = fileString("ACQUISITION_DATE_UTC");
    const seg2::Seg2String* time = fileString("ACQUISITION_TIME_UTC");
    file.utc = date != nullptr && time != nullptr;
    if (!file.utc) {
        date = fileString("ACQUISITION_DATE");
        time = fileString("ACQUISITION_TIME");
    }
    const std::string dateKeyword = file.utc ? "ACQUISITION_DATE_UTC" : "ACQUISITION_DATE";
    const std::string timeKeyword = file.utc ? "ACQUISITION_TIME_UTC" : "ACQUISITION_TIME";
    if (date != nullptr) {
        file.dateText = date->value;
        run.dateTexts.back() = readDate(date->value);
        if (!run.dateTexts.back().valid) {
            run.refusals.push_back({f, file.path + ": " + dateKeyword + " '" + date->value +
                                           "' is no date (d/MON/yyyy, yyyy-mm-dd, yyyy/mm/dd, d/m/yyyy or m/d/yyyy)"});
        }
    }
    if (time != nullptr) {
        file.timeText = time->value;
        file.time = readTime(time->value);
        if (!file.time) run.refusals.push_back({f, file.path + ": " + timeKeyword + " '" + time->value + "' is no time (h:mm:ss)"});
    }
    const seg2::Seg2String* micro = file.utc ? fileString("ACQUISITION_TIME_MICROSECONDS_UTC") : nullptr;
    if (micro == nullptr || !file.time) return;
    const auto value = parseDecimal(micro->value);
    const auto whole = value && wholeAt(*value, 0) ? rounded(*value, 999999) : std::nullopt;
    if (!whole || *whole < 0) {
        run.refusals.push_back({f, file.path + ": ACQUISITION_TIME_MICROSECONDS_UTC '" + micro->value +
                                       "' is no count of microseconds (0 to 999999)"});
        return;
    }
    file.time->nanoseconds = static_cast<std::int32_t>(*whole * 1000);
}

// The file's own strings: its date and time, and what the run takes from
// the first file that has it.
void readFileStrings(RunPlan& plan, RunFindings& run, std::size_t f, FileSlot& slot) {
    FilePlan& file = slot.file;
    const seg2::Seg2File& seg2 = slot.seg2;
    const auto fileString = [&](const char* keyword) { return seg2::findSeg2String(seg2.strings, keyword); };
    readFileUnits(plan, run, f, file, fileString("UNITS"));
    // A picker has no use for the date: none of its refusals apply.
    if (!plan.options.forPicking) readAcquisitionTime(run, f, file, seg2);
    if (!plan.sortCode) {
        if (const seg2::Seg2String* sort = fileString("TRACE_SORT")) plan.sortCode = readTraceSort(sort->value);
    }
    const auto wholeNumber = [&](const char* keyword) -> std::optional<std::int64_t> {
        const seg2::Seg2String* string = fileString(keyword);
        if (string == nullptr) return std::nullopt;
        const auto value = parseDecimal(string->value);
        if (!value || !wholeAt(*value, 0)) return std::nullopt;
        return rounded(*value, 2147483647);
    };
    if (!plan.jobId) plan.jobId = wholeNumber("JOB_ID");
    for (const char* keyword : {"INSTRUMENT", "CLIENT", "COMPANY", "JOB_ID", "LINE_ID", "OBSERVER"}) {
        // A blank one (CLIENT with no client) is no line: a later file may give it.
        const seg2::Seg2String* string = fileString(keyword);
        if (string != nullptr && plan.fileTexts.count(keyword) == 0 &&
            string->value.find_first_not_of(" \t\r\n") != std::string::npos)
            plan.fileTexts[keyword] = string->value;
    }
    if (plan.notes.empty()) {
        for (const seg2::Seg2String& string : seg2.strings)
            if (sameWord(string.keyword, "NOTE") && !string.value.empty()) plan.notes.push_back(string.value);
    }
}

// The first trace that differs from the run's first is the file's first
// when that differs, else the file's first to differ from its own first.
template <typename Seen, typename Same>
std::optional<Seen> offenderOf(std::optional<Seen>& runFirst, const Seen& fileFirst, const std::optional<Seen>& fileOther,
                               Same same) {
    if (!runFirst) {
        runFirst = fileFirst;
        return fileOther;
    }
    return same(fileFirst, *runFirst) ? fileOther : std::optional<Seen>(fileFirst);
}

// What a read file's traces found, joined to the run's in file order.
void joinSlot(RunPlan& plan, RunFindings& run, std::size_t f, FileSlot& slot) {
    if (slot.firstCount) {
        const auto offender = offenderOf(run.firstCount, *slot.firstCount, slot.otherCount,
                                         [](const CountSeen& a, const CountSeen& b) { return a.samples == b.samples; });
        if (offender) {
            run.otherCounts.push_back(Refusal{f, offender->where + " has " + std::to_string(offender->samples) + " samples, " +
                                            run.firstCount->where + " " + std::to_string(run.firstCount->samples) +
                                            "; --pad pads shorter traces with zeros to the longest"});
        }
    }
    if (slot.bigTrace && (!run.bigTrace || slot.bigTrace->samples > run.bigTrace->samples)) run.bigTrace = slot.bigTrace;
    if (slot.doubles && !run.doubles) run.doubles = slot.doubles;
    if (slot.firstInterval) {
        const auto offender =
            offenderOf(run.interval, *slot.firstInterval, slot.otherInterval,
                       [](const IntervalSeen& a, const IntervalSeen& b) { return a.microseconds == b.microseconds; });
        if (offender) {
            run.otherIntervals.push_back(Refusal{f, offender->where + " has SAMPLE_INTERVAL " + offender->text + ", " +
                                                        run.interval->where + " " + run.interval->text +
                                                        "; a SEG-Y file has one interval"});
        }
    }
    for (std::string& line : slot.refusals) run.refusals.push_back({f, std::move(line)});
    for (const auto& match : slot.tally.correctionsMatched) slot.file.corrections.insert(match.first);
    for (MissingStations* missing : {&slot.tally.sourcesMissing, &slot.tally.receiversMissing})
        for (auto& entry : *missing) entry.second.file = f;
    addTally(plan.tally, slot.tally);
    run.codes |= slot.file.codes;
    if (slot.file.damaged) plan.damaged = true;
}

// Files go in batches: each is opened and its own block read in file
// order, its traces are read on worker threads, and what they found joins
// the run in file order again, so the lines and tallies are those of one
// reading from first to last. A batch keeps its files open. The slots are
// made before the workers, so that they go only once the workers have been
// joined; an exception of a worker comes out of pool.run here.
void readFiles(RunPlan& plan, RunFindings& run, std::ostream& err) {
    const Options& options = plan.options;
    std::vector<FileSlot> slots;
    const auto cores = static_cast<std::size_t>(std::clamp(std::thread::hardware_concurrency(), 1u, MAX_PLAN_WORKERS));
    PlanWorkers pool(static_cast<unsigned>(std::min(cores, std::max<std::size_t>(options.files.size(), 1))));
    const std::size_t batchFiles = std::size_t{2} * (pool.helpers() + 1);
    for (std::size_t batchStart = 0; batchStart < options.files.size(); batchStart += batchFiles) {
        const std::size_t used = std::min(batchFiles, options.files.size() - batchStart);
        slots.clear();
        slots.resize(used);
        for (std::size_t i = 0; i < used; ++i) {
            if (stopAsked()) stopPlan(options, err);
            if (openFile(plan, run, batchStart + i, slots[i])) readFileStrings(plan, run, batchStart + i, slots[i]);
        }
        // Their traces, while nothing else changes the plan.
        pool.run(used, [&](std::size_t i) {
            if (slots[i].open) readTraces(plan, slots[i]);
        });
        if (stopAsked()) stopPlan(options, err);
        for (std::size_t i = 0; i < used; ++i) {
            FileSlot& slot = slots[i];
            for (std::string& line : slot.warnings) run.warnings.push_back(std::move(line));
            if (slot.open) joinSlot(plan, run, batchStart + i, slot);
            plan.files.push_back(std::move(slot.file));
        }
    }
}

// The order of numeric dates: as given, else as the run's dates show; the
// file whose date disagrees with those before it, if one does.
std::optional<std::size_t> settleDateOrder(RunPlan& plan, RunFindings& run) {
    plan.dateOrder = plan.options.dateOrder;
    if (plan.dateOrder != DateOrder::UNKNOWN) return std::nullopt;
    for (std::size_t f = 0; f < run.dateTexts.size(); ++f) {
        const DateOrder shown = run.dateTexts[f].shows();
        if (shown == DateOrder::UNKNOWN) continue;
        if (plan.dateOrder == DateOrder::UNKNOWN) {
            plan.dateOrder = shown;
        } else if (shown != plan.dateOrder) {
            run.refusals.push_back({f, plan.files[f].path + ": ACQUISITION_DATE '" + plan.files[f].dateText +
                                           "' disagrees with the day and month order of the files before it;"
                                           " --date-order dmy or mdy decides"});
            return f;
        }
    }
    return std::nullopt;
}

// Each file's date in the run's order, and the first and last of them.
void resolveDates(RunPlan& plan, RunFindings& run) {
    const std::optional<std::size_t> disagreeing = settleDateOrder(plan, run);
    for (std::size_t f = 0; f < run.dateTexts.size(); ++f) {
        if (!run.dateTexts[f].valid || disagreeing == f) continue;
        FilePlan& file = plan.files[f];
        file.date = resolveDate(run.dateTexts[f], plan.dateOrder);
        if (!file.date && run.dateTexts[f].numeric) {
            run.refusals.push_back({f, file.path + ": ACQUISITION_DATE '" + file.dateText +
                                           (plan.dateOrder == DateOrder::UNKNOWN
                                                ? "' may be day/month or month/day, and no date of the run tells; "
                                                  "--date-order dmy or mdy decides"
                                                : "' is no date in the order " +
                                                      std::string(plan.dateOrder == DateOrder::DMY ? "dmy" : "mdy"))});
            break;
        }
        if (!file.date) continue;
        const std::uint64_t traces = file.traces.size();
        for (const int start : {157, 159}) {
            FieldUse& use = plan.tally.fieldUses[{start, file.utc ? "ACQUISITION_DATE_UTC" : "ACQUISITION_DATE"}];
            if (use.traces == 0 && traces != 0)
                use.first = std::to_string(start == 157 ? file.date->year : dayOfYear(*file.date));
            use.traces += traces;
        }
    }
    for (const FilePlan& file : plan.files) {
        if (!file.date) continue;
        char text[40];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", file.date->year, file.date->month, file.date->day);
        const std::string when =
            std::string(text) + (file.timeText.empty() ? "" : " " + file.timeText + (file.utc ? " UTC" : ""));
        if (plan.firstDate.empty()) plan.firstDate = when;
        plan.lastDate = when;
    }
}

// The samples: one count, one interval.
void decideSamples(RunPlan& plan, RunFindings& run) {
    const Options& options = plan.options;
    const std::size_t runWide = options.files.size();
    const std::optional<CountSeen>& bigTrace = run.bigTrace;
    const std::optional<IntervalSeen>& interval = run.interval;
    if (plan.traceCount == 0 && run.refusals.empty()) run.refusals.push_back({runWide, "the files hold no traces"});
    if (plan.traceCount != 0 && bigTrace && bigTrace->samples == 0)
        run.refusals.push_back({runWide, "every trace of the files holds 0 samples"});
    // Dead traces are as long as the run's live ones: with none, nothing
    // says how long a trace is, nor its interval. A refusal already told
    // (a damaged sample count, say) is the reason.
    if (plan.traceCount != 0 && !bigTrace && run.refusals.empty())
        run.refusals.push_back({runWide, "no trace of the files can be read: none gives a sample count and interval"});
    // A picker takes each trace's own count and interval.
    if (!options.pad && !options.forPicking)
        run.refusals.insert(run.refusals.end(), run.otherCounts.begin(), run.otherCounts.end());
    if (!options.forPicking) run.refusals.insert(run.refusals.end(), run.otherIntervals.begin(), run.otherIntervals.end());
    plan.samples = bigTrace ? bigTrace->samples : 0;
    if (interval) plan.intervalMicroseconds = interval->microseconds;
    const bool su = options.su;
    // Rev 2 keeps an interval exactly up to a million seconds.
    const bool tooLongForRev2 = interval && toDouble(interval->microseconds) > 1e12;
    if (options.revision != 1 && !su) {
        if (tooLongForRev2 && !options.forPicking)
            run.refusals.push_back({runWide, interval->where + ": SAMPLE_INTERVAL " + interval->text + " is too long"});
        return;
    }
    if (bigTrace && bigTrace->samples > 32767) {
        run.refusals.push_back({runWide, bigTrace->where + " has " + std::to_string(bigTrace->samples) +
                                             " samples; SEG-Y rev 1 holds at most 32767 a trace" +
                                             (su ? "" : ", --rev 2 up to 4294967295")});
    }
    if (!interval) return;
    const auto whole = rounded(interval->microseconds, 32767);
    if (!whole || *whole == 0) {
        run.refusals.push_back({runWide, interval->where + ": SAMPLE_INTERVAL " + interval->text + " rounds to " +
                                             (whole ? "0" : "more than 32767") + " us" +
                                             (su || tooLongForRev2 ? "" : "; --rev 2 writes it exactly")});
    } else if (!wholeAt(interval->microseconds, 0)) {
        run.warnings.push_back("SAMPLE_INTERVAL " + interval->text + " is " + decimalText(interval->microseconds) +
                               " us, written as " + std::to_string(*whole) + " us" +
                               (su ? "" : "; --rev 2 keeps it exactly"));
    }
}

// OUT's sample format, from the codes the traces have and the options.
void decideFormat(RunPlan& plan, RunFindings& run) {
    const Options& options = plan.options;
    const int codes = run.codes;
    const int onlyOf = codes & ~((1 << 3) | (1 << 4));
    const bool mixed = codes != 0 && codes != (codes & -codes) && onlyOf != 0;
    if (options.ibm) {
        plan.formatCode = 1;
        plan.inexactPossible = mixed || (codes & ((1 << 2) | (1 << 4) | (1 << 5))) != 0;
    } else if (options.floats || options.descale || options.su || mixed) {
        plan.formatCode = 5;
        plan.inexactPossible = mixed || (codes & ((1 << 2) | (1 << 5))) != 0;
    } else if (codes == (1 << 1)) {
        plan.formatCode = 3;
    } else if (codes == (1 << 2)) {
        plan.formatCode = 2;
    } else if (codes == (1 << 5)) {
        plan.formatCode = 6;
        if (options.revision == 1) {
            run.refusals.push_back({options.files.size(), *run.doubles + " holds 64-bit floats (code 5), which SEG-Y rev 1"
                                                                          " cannot hold: --rev 2 keeps them, --float makes"
                                                                          " them 32-bit floats"});
        }
    } else {
        plan.formatCode = 5;
    }
}

// One scalar of each kind for the run, from what all its values allow (SU
// keeps whole ms, with no times scalar), and the first value of each field
// under one as it will be written.
void decideScalars(RunPlan& plan) {
    PlanTally& tally = plan.tally;
    plan.coordinateScalar = runScalar(tally.coordinates);
    plan.elevationScalar = runScalar(tally.elevations);
    plan.timeScalar = plan.options.su ? scalarAt(0, tally.times.inexact[4] == 0) : runScalar(tally.times);
    for (const auto& [key, first] : tally.scaledFirsts) {
        const std::optional<segy::SegyField> field = segy::segyFieldAt(key.first);
        const auto use = tally.fieldUses.find(key);
        if (!field || use == tally.fieldUses.end()) continue;
        const int powers = (first.kind == ScalarKind::COORDINATE  ? plan.coordinateScalar
                            : first.kind == ScalarKind::ELEVATION ? plan.elevationScalar
                                                                  : plan.timeScalar)
                               .powers;
        const auto r = roundedAt(first.value, powers, field->highest());
        use->second.first =
            std::to_string(r && *r >= field->lowest() ? *r : first.value.negative ? field->lowest() : field->highest());
    }
}

// --cdp-bin: the line from the run's first receiver to its last, and the
// first trace's number for --check.
void decideCdpBins(RunPlan& plan, RunFindings& run) {
    if (!plan.options.cdpBin) return;
    const CdpLineTally& line = plan.tally.cdpLine;
    plan.cdpBinning = cdpBinning(line, *plan.options.cdpBin);
    if (!plan.cdpBinning) {
        run.refusals.push_back({plan.files.size(), line.firstMidpoint
                                                       ? "--cdp-bin: the run's first and last receivers stand at one "
                                                         "place: there is no line to number the CDPs along"
                                                       : "--cdp-bin: no trace has both a source and a receiver position"});
        return;
    }
    const auto use = plan.tally.fieldUses.find(std::pair<int, std::string_view>{21, "--cdp-bin"});
    if (use != plan.tally.fieldUses.end() && line.firstMidpoint)
        use->second.first = std::to_string(std::min<std::int64_t>(cdpNumber(*plan.cdpBinning, *line.firstMidpoint), 2147483647));
}

// The values that the run's scalar of a kind does not hold exactly.
RoundingCount roundingAt(const ScalarTally& tally, const ScalarChoice& choice) {
    const auto at = static_cast<std::size_t>(std::clamp(choice.powers, -4, 4) + 4);
    return RoundingCount{tally.inexact[at], tally.firstInexact[at]};
}

// Rev 2's trace header extensions: in every trace when one trace needs
// what only an extension holds, else in none, so that readers which do not
// skip extensions open the file; --extensions asks for them anyway.
void decideExtensions(RunPlan& plan) {
    const Options& options = plan.options;
    if (options.revision != 2 || options.su) return;
    std::vector<std::string> needs;
    if (plan.samples > 65535) needs.push_back(std::to_string(plan.samples) + " samples a trace");
    if (!plan.coordinateScalar.exact || !plan.elevationScalar.exact)
        needs.push_back("positions that no scalar holds exactly in 32 bits");
    for (const FilePlan& file : plan.files) {
        if (file.time && file.time->nanoseconds != 0) {
            needs.push_back("the fraction of a second of " + file.path + "'s ACQUISITION_TIME");
            break;
        }
    }
    if (needs.empty() && !options.extensions) return;
    plan.extensions = true;
    for (std::size_t i = 0; i < needs.size(); ++i)
        plan.extensionsNeededBy += (i == 0 ? "" : i + 1 == needs.size() ? " and " : ", ") + needs[i];
    if (needs.empty()) plan.extensionsNeededBy = "--extensions";
}

// The line number: only when every LINE_ID of the run, file's and traces',
// gives one whole number; then also in the textual header.
void decideLineId(RunPlan& plan) {
    const LineIdTally& lines = plan.tally.lineIds;
    plan.fileTexts.erase("LINE_ID");
    if (!lines.value || !lines.other.empty()) return;
    plan.lineId = lines.value;
    plan.fileTexts["LINE_ID"] = std::to_string(*lines.value);
}

// What every file agrees on.
void decideRunWide(RunPlan& plan, const RunFindings& run) {
    if (run.system) plan.measurementSystem = *run.system == UnitReading::FEET ? 2 : 1;
    else plan.unitsSaid = "METRES (NO UNITS STRING: ASSUMED)";
    if (!plan.files.empty()) {
        const std::size_t traces = plan.files.front().traces.size();
        bool same = true;
        for (const FilePlan& file : plan.files) same = same && file.traces.size() == traces;
        if (same && traces <= 32767) plan.tracesPerEnsemble = static_cast<std::int64_t>(traces);
    }
    if (plan.tally.stacks.size() == 1) plan.verticalSum = *plan.tally.stacks.begin();
    decideLineId(plan);
}

// Once a run, unless --delay-as says how to read them.
void tellPositiveDelay(const RunPlan& plan, std::ostream& err) {
    const RoundingCount& delays = plan.tally.positiveDelays;
    if (delays.values == 0 || plan.options.delayAsGiven) return;
    err << "seg2sgy: DELAY is +" << plan.tally.positiveDelay << " s in " << delays.values
        << (delays.values == 1 ? " trace" : " traces") << ", the first " << delays.first << ": recording began "
        << plan.tally.positiveDelay
        << " s after the shot; if the shot lies inside the record (a pre-trigger), give --delay-as pretrigger\n";
}

// The warnings, then the refusals in file order; true when there are none.
bool tellFindings(const RunPlan& plan, RunFindings& run, std::ostream& err) {
    std::stable_sort(run.refusals.begin(), run.refusals.end(),
                     [](const Refusal& a, const Refusal& b) { return a.file < b.file; });
    for (const std::string& warning : run.warnings) err << "seg2sgy: warning: " << warning << '\n';
    const PlanTally& tally = plan.tally;
    // A picker takes the values exact, not as the fields round them.
    const bool fields = !plan.options.forPicking;
    const RoundingCount coordinateRounding = roundingAt(tally.coordinates, plan.coordinateScalar);
    const RoundingCount elevationRounding = roundingAt(tally.elevations, plan.elevationScalar);
    const RoundingCount timeRounding = roundingAt(tally.times, plan.timeScalar);
    if (fields && coordinateRounding.values != 0) {
        err << "seg2sgy: warning: " << coordinateRounding.values
            << " coordinates need more than four decimals or 32 bits: rounded, the first in "
            << coordinateRounding.first << "; --rev 2 keeps them exactly\n";
    }
    if (fields && elevationRounding.values != 0) {
        err << "seg2sgy: warning: " << elevationRounding.values
            << " elevations need more than four decimals or 32 bits: rounded, the first in "
            << elevationRounding.first << "; --rev 2 keeps them exactly\n";
    }
    if (fields && timeRounding.values != 0) {
        err << "seg2sgy: warning: " << timeRounding.values << " delays or statics rounded to "
            << (plan.options.su ? "whole ms" : "what the times scalar holds") << ", the first in "
            << timeRounding.first << '\n';
    }
    if (fields && tally.outOfRange.values != 0) {
        err << "seg2sgy: warning: " << tally.outOfRange.values
            << " values beyond their fields were held at the field's end, the first " << tally.outOfRange.first << '\n';
    }
    tellPositiveDelay(plan, err);
    if (plan.extensions && run.refusals.empty() && !plan.options.quiet && !plan.options.check && !plan.options.forPicking)
        err << "seg2sgy: a trace header extension after every trace header, for " << plan.extensionsNeededBy << '\n';
    for (const Refusal& refusal : run.refusals) err << "seg2sgy: " << refusal.text << '\n';
    return run.refusals.empty();
}

}  // namespace

std::string tracesText(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " trace" : " traces");
}

TraceRecord recordOf(const seg2::Seg2Trace& trace) {
    TraceRecord record;
    record.samples = trace.sampleCount;
    record.code = trace.formatCode;
    // A block size below the block's own head: what lies behind it is that
    // head, not the data.
    record.readable = trace.isTraceBlock && trace.blockSize >= seg2::BLOCK_HEAD_BYTES && trace.formatCode >= 1 &&
                      trace.formatCode <= 5;
    return record;
}

void addTally(PlanTally& run, const PlanTally& file) {
    for (const auto& [key, use] : file.fieldUses) {
        FieldUse& joined = run.fieldUses[key];
        if (joined.traces == 0) joined.first = use.first;
        joined.traces += use.traces;
    }
    for (const auto& [keyword, count] : file.unusedStrings) run.unusedStrings[keyword] += count;
    run.sourcesMatched.insert(file.sourcesMatched.begin(), file.sourcesMatched.end());
    joinMissingStations(run.sourcesMissing, file.sourcesMissing);
    joinMissingStations(run.receiversMissing, file.receiversMissing);
    run.receiversMatched.insert(file.receiversMatched.begin(), file.receiversMatched.end());
    addRounding(run.outOfRange, file.outOfRange);
    joinScalarTallies(run.coordinates, file.coordinates);
    joinScalarTallies(run.elevations, file.elevations);
    joinScalarTallies(run.times, file.times);
    for (const auto& [key, first] : file.scaledFirsts) run.scaledFirsts.try_emplace(key, first);
    joinLineIds(run.lineIds, file.lineIds);
    run.stacks.insert(file.stacks.begin(), file.stacks.end());
    run.correctionsMatched.insert(file.correctionsMatched.begin(), file.correctionsMatched.end());
    run.flips += file.flips;
    if (run.positiveDelays.values == 0) run.positiveDelay = file.positiveDelay;
    addRounding(run.positiveDelays, file.positiveDelays);
    joinCdpLines(run.cdpLine, file.cdpLine);
}

bool planRun(const Options& options, RunPlan& plan, std::ostream& err) {
    plan = RunPlan{};
    plan.options = options;
    RunFindings run;
    loadSideFiles(options, plan, run.refusals);
    // An input that OUT names, or that standard output appends to when OUT
    // is "-", is one refusal with one status either way.
    platform::FileStatus outStatus;
    if (options.out == "-") {
        if (!platform::fileStatus(platform::standardOutputHandle(), outStatus) &&
            outStatus.type == platform::FileType::REGULAR)
            run.outStatus = outStatus;
    } else if (!options.out.empty() && !platform::pathStatus(options.out, outStatus)) {
        run.outStatus = outStatus;
    }
    readFiles(plan, run, err);
    tellMissingStations(plan, run);
    resolveDates(plan, run);
    decideRunWide(plan, run);
    decideScalars(plan);
    decideCdpBins(plan, run);
    decideSamples(plan, run);
    decideFormat(plan, run);
    keepFlipsExact(plan);
    checkCorrections(plan, run);
    decideExtensions(plan);
    if (options.stack && run.refusals.empty())
        for (std::string& line : planStacks(plan)) run.refusals.push_back({options.files.size(), std::move(line)});
    // A stop ends the pass here too: before its lines are told, or after
    // them when it came while they were told.
    if (stopAsked()) stopPlan(options, err);
    const bool planned = tellFindings(plan, run, err);
    if (stopAsked()) stopPlan(options, err);
    return planned;
}

}  // namespace seg2sgy
