/*
 * Works out what a whole run will hold, one sample count, interval, format, measurement system and
 * date order for its files, or the reasons to refuse it. planRun loads the side tables, then takes
 * the files in batches: it opens them and reads their descriptor blocks in order, PlanWorkers
 * reads the traces in parallel into one FileSlot a file, and planRun joins the slots in file
 * order. Choices for the whole run follow once the last batch is joined. Refusals are gathered,
 * not returned at once, so they are told together.
 */
#include "seg2sgy/plan.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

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

// An empty file is no error here: inserting an empty buffer sets the fail bit of text, not of
// file, so the result is an empty string and the parser decides what that means.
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

// anomaly.trace counts from 0 and is negative for the file's own block: 0 reads "trace 1: ", -1
// gives no prefix.
std::string problemText(const Seg2Anomaly& anomaly) {
    std::string text = anomaly.trace >= 0 ? "trace " + std::to_string(anomaly.trace + 1) + ": " : "";
    return text + anomaly.detail;
}

// The problems that mark a file, and through it the plan, as damaged. Others lead to a warning
// only.
bool samplesLost(Seg2Problem problem) {
    return problem == Seg2Problem::DATA_CUT || problem == Seg2Problem::READ_ERROR ||
           problem == Seg2Problem::NOT_TRACE_BLOCK || problem == Seg2Problem::TRACE_BLOCK_CUT ||
           problem == Seg2Problem::BAD_FORMAT_CODE || problem == Seg2Problem::POINTER_PAST_END ||
           problem == Seg2Problem::TOO_FEW_POINTERS;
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
    InputFile input;
    Seg2File seg2;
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

// Reads the traces of an open file, touching nothing but its slot: the
// plan is only read.
void readTraces(const RunPlan& plan, FileSlot& slot) {
    const Options& options = plan.options;
    FilePlan& file = slot.file;
    const Seg2File& seg2 = slot.seg2;
    InputFile& input = slot.input;
    std::uint64_t sequence = slot.firstSequence;
    bool toldNoInterval = false;
    for (std::size_t t = 0; t < seg2.tracePointers.size(); ++t) {
        const Seg2Trace trace = readSeg2Trace(input, seg2, t);
        TraceRecord record = recordOf(trace);
        // Stored for unreadable traces too, so file.traces matches tracePointers index for index.
        file.traces.push_back(record);
        for (const Seg2Anomaly& anomaly : trace.anomalies) {
            if (samplesLost(anomaly.problem)) file.damaged = true;
            // The write pass counts cut samples in its own line per file.
            if (anomaly.problem != Seg2Problem::DATA_CUT || options.check)
                slot.warnings.push_back(file.path + ": " + problemText(anomaly));
        }
        const std::string where = file.path + " trace " + std::to_string(t + 1);
        if (record.readable && trace.samplesInFile < trace.sampleCount) {
            // A cut file loses the end of a trace; a count that runs far past
            // the file is a damaged header, not samples to write as zeros.
            const std::uint64_t count = trace.sampleCount;
            // Code 3 packs four samples into 10 bytes and rounds up to whole groups: 5 samples
            // take (5 + 3) / 4 * 10 = 20 bytes. count is widened to 64 bits first, so the product
            // cannot wrap.
            const std::uint64_t bytes = record.code == 3 ? (count + 3) / 4 * 10
                                                          : count * (record.code == 1 ? 2 : record.code == 5 ? 8 : 4);
            // Twice the file's length divides a cut from a damaged count. In a file of 10000 bytes
            // with data at 4000, 3000 samples of 4 bytes end at 16000 and pass as cut; 5000 would
            // end at 24000, beyond 20000, and are refused.
            if (static_cast<std::uint64_t>(trace.dataOffset) + bytes > 2 * static_cast<std::uint64_t>(seg2.length)) {
                slot.refusals.push_back(where + " gives " + std::to_string(count) + " samples, far more than the file's " +
                                        std::to_string(seg2.length) + " bytes hold: its sample count is damaged");
                // Marked unreadable so that the damaged count cannot become the run's longest or
                // first count. The stored record is a copy and has to be replaced as well.
                record.readable = false;
                file.traces.back() = record;
            }
        }
        if (record.readable) {
            // One bit a format code, so code 4 sets the value 16. planRun joins these sets to
            // choose the output format. The shift stays in range because readable implies a code
            // from 1 to 5.
            file.codes |= 1 << record.code;
            if (file.samples == 0) file.samples = record.samples;
            // Compared with this file's own first trace only, since a worker cannot know the run's
            // first. planRun settles the rest when it joins the slots.
            if (!slot.firstCount) slot.firstCount = CountSeen{record.samples, where};
            else if (record.samples != slot.firstCount->samples && !slot.otherCount)
                slot.otherCount = CountSeen{record.samples, where};
            if (!slot.bigTrace || record.samples > slot.bigTrace->samples) slot.bigTrace = CountSeen{record.samples, where};
            if (record.code == 5 && !slot.doubles) slot.doubles = where;
        }
        // sequence moves on for unreadable traces too, because planRun counted every trace pointer
        // when it gave the next file its first number.
        const TraceSource source{file, seg2, trace, t, sequence++};
        // An interval that is present is checked even on an unreadable trace; a missing one is
        // refused only on a readable trace.
        if (const Seg2String* string = findString(source, "SAMPLE_INTERVAL")) {
            const auto seconds = numberAt(string->value, 0);
            if (!seconds || seconds->negative || seconds->isZero()) {
                slot.refusals.push_back(where + ": SAMPLE_INTERVAL '" + string->value + "' is no interval");
            } else {
                // Seconds to microseconds by moving the decimal point, with no binary rounding:
                // 0.00025 becomes 250. Equal intervals therefore compare equal.
                const Decimal microseconds = shifted(*seconds, 6);
                if (file.intervalText.empty()) file.intervalText = string->value;
                if (!slot.firstInterval) slot.firstInterval = IntervalSeen{microseconds, where, string->value};
                else if (!(microseconds == slot.firstInterval->microseconds) && !slot.otherInterval)
                    slot.otherInterval = IntervalSeen{microseconds, where, string->value};
            }
        } else if (record.readable && !toldNoInterval) {
            // Once a file: a recorder that leaves it out leaves it out of every trace.
            slot.refusals.push_back(where + ": has no SAMPLE_INTERVAL");
            toldNoInterval = true;
        }
        TraceHeaders headers;
        // Called here for its tally and its refusals. The headers are then dropped, except that
        // the source of the file's first trace is kept for the file.
        makeTraceHeaders(plan, source, headers, &slot.tally, &slot.refusals);
        if (t == 0) {
            file.source = headers.source;
            if (const Seg2String* shot = findString(source, "SHOT_SEQUENCE_NUMBER")) file.shotNumber = numberAt(shot->value, 0);
        }
    }
    // Closed as soon as its traces are read, not at the end of the batch. Files refused earlier
    // never get here; they were closed where they were refused.
    closeInputFile(input);
}

// The plan's worker threads, kept for the whole pass: each batch is read by
// them and the calling thread together, and read wholly before read returns.
// Where the system starts fewer threads, those there are do the work.
struct PlanWorkers {
    const RunPlan& plan;
    // Points to the caller's vector, which outlives its use because read waits for the workers
    // before it returns.
    std::vector<FileSlot>* slots = nullptr;
    // The next slot to claim. Atomic, as threads take slots without holding the lock.
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    std::condition_variable changed;
    std::uint64_t batch = 0;  // the number of the batch handed out
    std::size_t running = 0;  // workers not done with it
    bool quit = false;
    std::vector<std::thread> threads;

    PlanWorkers(const RunPlan& runPlan, unsigned count) : plan(runPlan) {
        // Counting starts at 1 because the calling thread reads too: a count of 4 starts three
        // threads, and a count of 1 starts none and leaves the work to read itself.
        for (unsigned w = 1; w < count; ++w) {
            try {
                threads.emplace_back([this] { run(); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }
    PlanWorkers(const PlanWorkers&) = delete;
    PlanWorkers& operator=(const PlanWorkers&) = delete;
    // quit is set under the lock, so a worker that has just tested its condition and is about to
    // sleep cannot miss it. The threads are joined before the lock and the condition they use are
    // destroyed.
    ~PlanWorkers() {
        {
            const std::lock_guard held(lock);
            quit = true;
        }
        changed.notify_all();
        for (std::thread& thread : threads) thread.join();
    }

    // Runs on several threads at once. Each next++ gives an index to one thread only, so no slot
    // is read twice, and a thread that finishes a short file moves on to the next.
    void readSlots() {
        for (std::size_t i = next++; i < slots->size(); i = next++)
            if ((*slots)[i].open) readTraces(plan, (*slots)[i]);
    }

    void run() {
        std::uint64_t seen = 0;
        std::unique_lock held(lock);
        for (;;) {
            // Comparing batch numbers, not just waiting for a signal, means that a batch handed
            // out before this thread began to wait is still seen, and that none is taken twice.
            changed.wait(held, [&] { return quit || batch != seen; });
            if (quit) return;
            seen = batch;
            // Released while reading, or the workers would read one after another.
            held.unlock();
            readSlots();
            held.lock();
            // Workers and the caller wait on the same condition, so all are woken: waking just one
            // might reach another worker and leave the caller asleep.
            if (--running == 0) changed.notify_all();
        }
    }

    void read(std::vector<FileSlot>& batchSlots) {
        {
            const std::lock_guard held(lock);
            slots = &batchSlots;
            next = 0;
            // Counts every worker, even one that will wake too late to find a slot. read thus
            // cannot return, and next cannot be reset for another batch, while a worker is still
            // busy with this one.
            running = threads.size();
            ++batch;
        }
        changed.notify_all();
        readSlots();
        std::unique_lock held(lock);
        // Taking the lock that the workers released also makes what they wrote to the slots
        // visible to this thread.
        changed.wait(held, [&] { return running == 0; });
    }
};

// The run keeps the first place it was given, so files must be added in file order: 3 values first
// seen in A plus 2 first seen in B give 5, first in A. An empty count is skipped, or its blank
// place would be taken as the first.
void addRounding(RoundingCount& run, const RoundingCount& file) {
    if (file.values == 0) return;
    if (run.values == 0) run.first = file.first;
    run.values += file.values;
}

}  // namespace

// samples and code are copied even when the trace is not readable, so check readable before
// relying on them.
TraceRecord recordOf(const Seg2Trace& trace) {
    TraceRecord record;
    record.samples = trace.sampleCount;
    record.code = trace.formatCode;
    record.readable = trace.isTraceBlock && trace.formatCode >= 1 && trace.formatCode <= 5;
    return record;
}

void addTally(PlanTally& run, const PlanTally& file) {
    for (const auto& [key, use] : file.fieldUses) {
        // The index operator creates a missing entry with zero traces, and that zero tells that
        // this file is the first to use the field. The sums would come out the same in another
        // order; the first values would not.
        FieldUse& joined = run.fieldUses[key];
        if (joined.traces == 0) joined.first = use.first;
        joined.traces += use.traces;
    }
    for (const auto& [keyword, count] : file.unusedStrings) run.unusedStrings[keyword] += count;
    run.sourcesMatched.insert(file.sourcesMatched.begin(), file.sourcesMatched.end());
    run.receiversMatched.insert(file.receiversMatched.begin(), file.receiversMatched.end());
    addRounding(run.coordinateRounding, file.coordinateRounding);
    addRounding(run.elevationRounding, file.elevationRounding);
    addRounding(run.timeRounding, file.timeRounding);
    addRounding(run.outOfRange, file.outOfRange);
    run.coordinateScalars.insert(file.coordinateScalars.begin(), file.coordinateScalars.end());
    run.elevationScalars.insert(file.elevationScalars.begin(), file.elevationScalars.end());
    run.timeScalars.insert(file.timeScalars.begin(), file.timeScalars.end());
    run.stacks.insert(file.stacks.begin(), file.stacks.end());
}

// plan is emptied first, so nothing of an earlier run carries over. Checks go on past a refusal,
// so on false plan still holds whatever could be worked out.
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
        // If the status cannot be had, as when OUT does not exist yet, outStatus stays empty and
        // no input can match it.
        if (!platform::pathStatus(options.out, status)) outStatus = status;
    }

    std::optional<IntervalSeen> interval;
    std::optional<CountSeen> firstCount;
    std::optional<CountSeen> bigTrace;
    // Run-wide refusals, kept with the file where they were found.
    std::optional<Refusal> otherCount, otherInterval;
    std::optional<std::string> doubles;
    std::optional<UnitReading::Kind> system;
    std::string systemFile;
    std::vector<DateText> dateTexts;
    int codes = 0;

    // Files go in batches: each is opened and its own block read in file
    // order, its traces are read on worker threads, and what they found
    // joins the run in file order again, so the lines and tallies are those
    // of one reading from first to last. A batch keeps its files open.
    const auto cores = static_cast<std::size_t>(std::clamp(std::thread::hardware_concurrency(), 1u, MAX_PLAN_WORKERS));
    // The clamp also covers hardware_concurrency giving 0 when it cannot tell. With 8 cores and 3
    // files the count is 3: two threads are started besides this one, and a batch holds 2 * (2 +
    // 1) = 6 files.
    PlanWorkers pool(plan, static_cast<unsigned>(std::min(cores, std::max<std::size_t>(options.files.size(), 1))));
    const std::size_t batchFiles = std::size_t{2} * (pool.threads.size() + 1);
    for (std::size_t batchStart = 0; batchStart < options.files.size(); batchStart += batchFiles) {
        const std::size_t used = std::min(batchFiles, options.files.size() - batchStart);
        // Sized once and not grown during the batch, since the references below and the workers
        // point into it.
        std::vector<FileSlot> slots(used);
        for (std::size_t i = 0; i < used; ++i) {
            const std::size_t f = batchStart + i;
            if (platform::pendingStopRequest() != platform::StopRequest::NONE) platform::endByStopRequest(platform::pendingStopRequest());
            FileSlot& slot = slots[i];
            FilePlan& file = slot.file;
            InputFile& input = slot.input;
            file.path = options.files[f];
            platform::FileStatus status;
            std::string error;
            // Added before anything can skip the file, so dateTexts stays in step with
            // options.files.
            dateTexts.emplace_back();
            if (!openSeg2Input(file.path, input, status, error, DESCRIPTOR_WINDOW_BYTES)) {
                refusals.push_back({f, error});
                continue;
            }
            // A file that could not be opened has no entry here, so do not index plan.inputs by
            // file number.
            plan.inputs.push_back(status);
            // Compared by identity, not by path, so another spelling of the path or a link to OUT
            // is caught too.
            if (outStatus && outStatus->type == status.type && outStatus->identity == status.identity) {
                refusals.push_back({f, file.path + " is also OUT"});
                closeInputFile(input);
                continue;
            }
            // Without a number in its name a file gets its place in the list, from 1: the third
            // becomes 3.
            file.number = numberInFileName(file.path).value_or(static_cast<std::int64_t>(f) + 1);
            slot.seg2 = readSeg2File(input);
            const Seg2File& seg2 = slot.seg2;
            file.byteReversed = seg2.byteReversed;
            if (!seg2.isSeg2) {
                refusals.push_back({f, file.path + ": not a SEG-2 file (its first bytes are no file descriptor block)"});
                closeInputFile(input);
                continue;
            }
            slot.open = true;
            // After a first file of 24 traces the second starts at 25.
            slot.firstSequence = plan.traceCount + 1;
            plan.traceCount += seg2.tracePointers.size();
            for (const Seg2Anomaly& anomaly : seg2.anomalies) {
                if (samplesLost(anomaly.problem)) file.damaged = true;
                slot.warnings.push_back(file.path + ": " + problemText(anomaly));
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
            // The file's own UNITS string goes before --units, and --units before the assumed
            // metres. An unknown unit has been refused above and is kept out of the comparison, so
            // it is not told twice.
            if (effective == UnitReading::NONE) effective = options.units.value_or(UnitReading::METRES);
            if (effective != UnitReading::UNKNOWN) {
                const UnitReading::Kind systemKind =
                    UnitReading{effective}.system() == 2 ? UnitReading::FEET : UnitReading::METRES;
                if (!system) {
                    system = systemKind;
                    systemFile = file.path;
                    // The first file with usable units sets the run's system, and the text records
                    // whether it came from the file, from --units or from the assumption.
                    plan.unitsSaid = file.units == UnitReading::NONE
                                         ? std::string(systemKind == UnitReading::FEET ? "FEET" : "METRES") +
                                               (options.units ? " (AS --units GIVES)" : " (NO UNITS STRING: ASSUMED)")
                                         : unitName(file.units);
                } else if (*system != systemKind) {
                    refusals.push_back({f, file.path + ": its units (" + unitName(effective) + ") are not those of " +
                                               systemFile + "; a SEG-Y file has one measurement system"});
                }
            }
            if (const Seg2String* date = fileString("ACQUISITION_DATE")) {
                file.dateText = date->value;
                // Only read here. Which number is the day may be shown by a later file, so the
                // date is resolved after the last batch.
                dateTexts.back() = readDate(date->value);
                if (!dateTexts.back().valid) {
                    refusals.push_back({f, file.path + ": ACQUISITION_DATE '" + date->value +
                                               "' is no date (d/MON/yyyy, yyyy-mm-dd, yyyy/mm/dd, d/m/yyyy or m/d/yyyy)"});
                }
            }
            if (const Seg2String* time = fileString("ACQUISITION_TIME")) {
                file.timeText = time->value;
                file.time = readTime(time->value);
                if (!file.time) refusals.push_back({f, file.path + ": ACQUISITION_TIME '" + time->value + "' is no time (h:mm:ss)"});
            }
            if (!plan.sortCode) {
                if (const Seg2String* sort = fileString("TRACE_SORT")) plan.sortCode = readTraceSort(sort->value);
            }
            // A value that is no whole number, or is too large for 32 signed bits, is passed over
            // without a refusal, so a later file can still supply it.
            const auto wholeNumber = [&](const char* keyword) -> std::optional<std::int64_t> {
                const Seg2String* string = fileString(keyword);
                if (string == nullptr) return std::nullopt;
                const auto value = parseDecimal(string->value);
                if (!value || !wholeAt(*value, 0)) return std::nullopt;
                return rounded(*value, 2147483647);
            };
            if (!plan.jobId) plan.jobId = wholeNumber("JOB_ID");
            if (!plan.lineId) plan.lineId = wholeNumber("LINE_ID");
            // Settled keyword by keyword, so the texts may come from different files. The notes
            // below are taken together from the first file that has one that is not empty.
            for (const char* keyword : {"INSTRUMENT", "CLIENT", "COMPANY", "JOB_ID", "LINE_ID", "OBSERVER"}) {
                if (plan.fileTexts.count(keyword) == 0)
                    if (const Seg2String* string = fileString(keyword)) plan.fileTexts[keyword] = string->value;
            }
            if (plan.notes.empty()) {
                for (const Seg2String& string : seg2.strings)
                    if (sameWord(string.keyword, "NOTE") && !string.value.empty()) plan.notes.push_back(string.value);
            }
        }

        // Their traces, while nothing else changes the plan.
        pool.read(slots);

        for (std::size_t i = 0; i < used; ++i) {
            const std::size_t f = batchStart + i;
            FileSlot& slot = slots[i];
            for (std::string& line : slot.warnings) warnings.push_back(std::move(line));
            if (slot.open) {
                // The first trace that differs from the run's first is the
                // file's first when that differs, else the file's first to
                // differ from its own first.
                if (slot.firstCount) {
                    std::optional<CountSeen> offender;
                    if (!firstCount) {
                        firstCount = slot.firstCount;
                        offender = slot.otherCount;
                    } else {
                        // With 1000 samples in the run's first trace, a file of 1000, 1000, 500
                        // offends with its third trace and a file of 500, 1000 with its first.
                        offender = slot.firstCount->samples == firstCount->samples ? slot.otherCount : slot.firstCount;
                    }
                    if (offender && !otherCount) {
                        otherCount = Refusal{f, offender->where + " has " + std::to_string(offender->samples) +
                                                    " samples, " + firstCount->where + " " +
                                                    std::to_string(firstCount->samples) +
                                                    "; --pad pads shorter traces with zeros to the longest"};
                    }
                }
                // Only a longer trace replaces it, so among equals the earliest is named in
                // messages.
                if (slot.bigTrace && (!bigTrace || slot.bigTrace->samples > bigTrace->samples)) bigTrace = slot.bigTrace;
                if (slot.doubles && !doubles) doubles = slot.doubles;
                if (slot.firstInterval) {
                    std::optional<IntervalSeen> offender;
                    if (!interval) {
                        interval = slot.firstInterval;
                        offender = slot.otherInterval;
                    } else {
                        offender = slot.firstInterval->microseconds == interval->microseconds ? slot.otherInterval
                                                                                              : slot.firstInterval;
                    }
                    if (offender && !otherInterval) {
                        otherInterval = Refusal{f, offender->where + " has SAMPLE_INTERVAL " + offender->text + ", " +
                                                       interval->where + " " + interval->text +
                                                       "; a SEG-Y file has one interval"};
                    }
                }
                for (std::string& line : slot.refusals) refusals.push_back({f, std::move(line)});
                addTally(plan.tally, slot.tally);
                codes |= slot.file.codes;
                if (slot.file.damaged) plan.damaged = true;
            }
            // Moved last, as the lines above still read slot.file. Refused files are added as
            // well, so plan.files[f] belongs to options.files[f].
            plan.files.push_back(std::move(slot.file));
        }
    }
    // One past the last file index, so these refusals sort behind those of the files.
    const std::size_t runWide = options.files.size();

    // The order of numeric dates: as given, else as the run's dates show.
    plan.dateOrder = options.dateOrder;
    std::optional<std::size_t> disagreeing;
    if (plan.dateOrder == DateOrder::UNKNOWN) {
        for (std::size_t f = 0; f < dateTexts.size(); ++f) {
            // A date such as 25/3/2024 can only have the day first, while 3/4/2024 tells nothing
            // and is passed over. The first date that tells decides for the run.
            const DateOrder shown = dateTexts[f].shows();
            if (shown == DateOrder::UNKNOWN) continue;
            if (plan.dateOrder == DateOrder::UNKNOWN) {
                plan.dateOrder = shown;
            } else if (shown != plan.dateOrder) {
                refusals.push_back({f, plan.files[f].path + ": ACQUISITION_DATE '" + plan.files[f].dateText +
                                           "' disagrees with the day and month order of the files before it;"
                                           " --date-order dmy or mdy decides"});
                // Remembered so that the next loop skips this file and does not refuse the same
                // date again.
                disagreeing = f;
                break;
            }
        }
    }
    for (std::size_t f = 0; f < dateTexts.size(); ++f) {
        if (!dateTexts[f].valid || disagreeing == f) continue;
        FilePlan& file = plan.files[f];
        // Needs the final order, which is why this is a second loop over the dates.
        file.date = resolveDate(dateTexts[f], plan.dateOrder);
        if (!file.date && dateTexts[f].numeric) {
            refusals.push_back({f, file.path + ": ACQUISITION_DATE '" + file.dateText +
                                       (plan.dateOrder == DateOrder::UNKNOWN
                                            ? "' may be day/month or month/day, and no date of the run tells; "
                                              "--date-order dmy or mdy decides"
                                            : "' is no date in the order " +
                                                  std::string(plan.dateOrder == DateOrder::DMY ? "dmy" : "mdy"))});
            // One such refusal speaks for the run; the files after it are left without a date.
            break;
        }
        if (file.date) {
            const std::uint64_t traces = file.traces.size();
            // The year at byte 157 and the day of the year at 159: 2024-03-01 gives 2024 and 61.
            // They are added to the tally here because the date was not known when the traces were
            // read.
            for (const int start : {157, 159}) {
                FieldUse& use = plan.tally.fieldUses[{start, "ACQUISITION_DATE"}];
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
        // First and last in file order, not the earliest and latest date.
        if (plan.firstDate.empty()) plan.firstDate = when;
        plan.lastDate = when;
    }
    if (system) plan.measurementSystem = *system == UnitReading::FEET ? 2 : 1;
    else plan.unitsSaid = "METRES (NO UNITS STRING: ASSUMED)";

    // The samples: one count, one interval, one format.
    if (plan.traceCount == 0 && refusals.empty()) refusals.push_back({runWide, "the files hold no traces"});
    if (plan.traceCount != 0 && bigTrace && bigTrace->samples == 0) {
        refusals.push_back({runWide, "every trace of the files holds 0 samples"});
    }
    // Kept aside until now because --pad allows differing counts. Nothing lifts the refusal of a
    // second interval.
    if (otherCount && !options.pad) refusals.push_back(*otherCount);
    if (otherInterval) refusals.push_back(*otherInterval);
    // The longest readable trace sets the count for the run.
    plan.samples = bigTrace ? bigTrace->samples : 0;
    if (interval) plan.intervalMicroseconds = interval->microseconds;
    const bool su = options.su;
    if (options.revision == 1 || su) {
        if (bigTrace && bigTrace->samples > 32767) {
            refusals.push_back({runWide, bigTrace->where + " has " + std::to_string(bigTrace->samples) +
                                             " samples; SEG-Y rev 1 holds at most 32767 a trace" +
                                             (su ? "" : ", --rev 2 up to 4294967295")});
        }
        if (interval) {
            // rounded gives nothing beyond the limit. So 0.00025 s is 250 us and passes, 0.0000625
            // s is 62.5 us and only warns, 0.0000004 s is 0.4 us and is refused as 0, and 0.04 s
            // is 40000 us and is refused as too long.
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
        // Without the 16-bit limit an interval is refused only when it is over 65535 us and also
        // over 1e12 us.
        refusals.push_back({runWide, interval->where + ": SAMPLE_INTERVAL " + interval->text + " is too long"});
    }

    // Codes 3 and 4 are both floats that a 32-bit float holds, so the two together do not count as
    // mixed.
    const int onlyOf = codes & ~((1 << 3) | (1 << 4));
    // codes & -codes keeps the lowest bit, so it equals codes when there is just one code. Codes 1
    // and 4 give 18, whose lowest bit is 2, and 16-bit integers beside floats are mixed; codes 3
    // and 4 give 24 but leave onlyOf at 0.
    const bool mixed = codes != 0 && codes != (codes & -codes) && onlyOf != 0;
    if (options.ibm) {
        plan.formatCode = 1;
        // An IBM float has a 24-bit fraction in hexadecimal steps, so 32-bit integers, 32-bit
        // floats and 64-bit floats may lose bits in it.
        plan.inexactPossible = mixed || (codes & ((1 << 2) | (1 << 4) | (1 << 5))) != 0;
    } else if (options.floats || options.descale || su || mixed) {
        plan.formatCode = 5;
        // A 32-bit IEEE float holds 24 significant bits, so 32-bit integers and 64-bit floats may
        // not fit.
        plan.inexactPossible = mixed || (codes & ((1 << 2) | (1 << 5))) != 0;
    } else if (codes == (1 << 1)) {
        plan.formatCode = 3;
    } else if (codes == (1 << 2)) {
        plan.formatCode = 2;
    } else if (codes == (1 << 5)) {
        plan.formatCode = 6;
        if (options.revision == 1) {
            // doubles is set wherever bit 5 is set in a file's codes, so it holds a place here.
            refusals.push_back({runWide, *doubles + " holds 64-bit floats (code 5), which SEG-Y rev 1 cannot hold:"
                                                    " --rev 2 keeps them, --float makes them 32-bit floats"});
        }
    } else {
        // Left for code 3, code 4, the two together, or a run with no readable trace.
        plan.formatCode = 5;
    }

    // What every file agrees on.
    if (!plan.files.empty()) {
        const std::size_t traces = plan.files.front().traces.size();
        bool same = true;
        for (const FilePlan& file : plan.files) same = same && file.traces.size() == traces;
        // Files of 24 and 24 traces give 24; 24 and 48 leave it unset, as does a number too large
        // for 16 signed bits.
        if (same && traces <= 32767) plan.tracesPerEnsemble = static_cast<std::int64_t>(traces);
    }
    // Only when the traces that give a stack count agree on it; with several values the field is
    // left as it was.
    if (plan.tally.stacks.size() == 1) plan.verticalSum = *plan.tally.stacks.begin();

    // Date, count and interval refusals were added after those of later files, so they are sorted
    // back to their own file. The sort must be stable to keep the order of finding within a file.
    std::stable_sort(refusals.begin(), refusals.end(), [](const Refusal& a, const Refusal& b) { return a.file < b.file; });
    for (const std::string& warning : warnings) err << "seg2sgy: warning: " << warning << '\n';
    // Rounding is told once a kind, with the number of values and the first place, not once a
    // trace.
    if (plan.tally.coordinateRounding.values != 0) {
        err << "seg2sgy: warning: " << plan.tally.coordinateRounding.values
            << " coordinates need more than four decimals or 32 bits: rounded, the first in "
            << plan.tally.coordinateRounding.first << "; --rev 2 keeps them exactly\n";
    }
    if (plan.tally.elevationRounding.values != 0) {
        err << "seg2sgy: warning: " << plan.tally.elevationRounding.values
            << " elevations need more than four decimals or 32 bits: rounded, the first in "
            << plan.tally.elevationRounding.first << "; --rev 2 keeps them exactly\n";
    }
    if (plan.tally.timeRounding.values != 0) {
        err << "seg2sgy: warning: " << plan.tally.timeRounding.values << " delays or statics rounded to "
            << (su ? "whole ms" : "what the times scalar holds") << ", the first in " << plan.tally.timeRounding.first
            << '\n';
    }
    if (plan.tally.outOfRange.values != 0) {
        err << "seg2sgy: warning: " << plan.tally.outOfRange.values
            << " values beyond their fields were held at the field's end, the first " << plan.tally.outOfRange.first
            << '\n';
    }
    // Refusals come after the warnings, so the reason for a failed run is the last thing shown.
    for (const Refusal& refusal : refusals) err << "seg2sgy: " << refusal.text << '\n';
    return refusals.empty();
}

}  // namespace seg2sgy
