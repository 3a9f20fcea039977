#include "tavinfo/summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace tavinfo {

namespace {

// How many distinct values a line lists before it says "and N more".
constexpr std::size_t LISTED_VALUES = 8;

// Six significant digits, so 1234567 comes out as 1.23457e+06; even the longest such text fits the
// buffer.
std::string formatReal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// Needs first <= last, which is why testing first alone finds any negative value: 1 and 3 give
// "1-3", -3 and -1 give "-3..-1".
std::string joinRange(std::int64_t first, std::int64_t last) {
    if (first == last) return std::to_string(first);
    // ".." keeps a range of negative values readable.
    const char* joint = first < 0 ? ".." : "-";
    return std::to_string(first) + joint + std::to_string(last);
}

// Runs of consecutive values a list shows before it ends in "...".
constexpr std::size_t LISTED_RUNS = 12;

// Expects ascending values without duplicates: 1, 2, 3, 7, 9, 10 give "1-3, 7, 9-10". A repeated
// value would not extend a run but start a new one.
std::string compressList(const std::vector<std::int64_t>& sortedValues) {
    std::string text;
    std::size_t i = 0;
    std::size_t runs = 0;
    while (i < sortedValues.size()) {
        // Tested before a run is written, so exactly 12 runs are listed in full and only a 13th is
        // replaced by the dots.
        if (runs++ == LISTED_RUNS) return text + ", ...";
        std::size_t j = i;
        while (j + 1 < sortedValues.size() && sortedValues[j + 1] == sortedValues[j] + 1) ++j;
        if (!text.empty()) text += ", ";
        text += joinRange(sortedValues[i], sortedValues[j]);
        i = j + 1;
    }
    return text;
}

// "1000 (46 records), 500 (2 records)", with an optional label per value.
std::string valueCountList(const ValueCounts& counts, const std::function<std::string(std::int16_t)>& label) {
    std::string text;
    std::size_t listed = 0;
    // The map yields values in ascending order, so the smallest are listed, not the most frequent.
    for (const auto& [value, records] : counts) {
        // With ten distinct values, eight are written and the line ends in ", and 2 more values".
        if (listed == LISTED_VALUES) {
            text += ", and " + std::to_string(counts.size() - listed) + " more values";
            break;
        }
        if (!text.empty()) text += ", ";
        text += label(value) + " (" + plural(records, "record") + ")";
        ++listed;
    }
    return text;
}

// Uses find because operator[] would insert the missing value and can't be called on a const map.
std::int64_t recordsHolding(const ValueCounts& counts, std::int16_t value) {
    const auto found = counts.find(value);
    return found == counts.end() ? 0 : found->second;
}

std::string plainLabel(std::int16_t value) { return std::to_string(value); }

std::string traceKindLabel(std::int16_t value) {
    if (value == tav::TRACE_KIND_LIVE) return "1 live";
    if (value == tav::TRACE_KIND_DEAD) return "2 dead";
    return std::to_string(value);
}

std::string intervalLabel(std::int16_t value) { return std::to_string(value) + " us"; }

// Inverts the SSN counts to group shots by their size. SSNs 1 and 2 with 48 records and SSN 3 with
// 47 give "47 in 1 shot (SSN 3); 48 in 2 shots (SSN 1-2)". Records count towards the same shot
// wherever they stand in the file, as long as the SSN is equal.
std::string tracesPerShot(const ValueCounts& ssns) {
    // Trace count -> the SSNs of the shots that have it.
    std::map<std::int64_t, std::vector<std::int64_t>> shotsByTraceCount;
    // SSNs arrive in ascending order, so each list is already sorted and free of duplicates, as
    // compressList requires.
    for (const auto& [ssn, traces] : ssns) shotsByTraceCount[traces].push_back(ssn);
    if (shotsByTraceCount.size() == 1) {
        const auto& [traces, shots] = *shotsByTraceCount.begin();
        if (shots.size() == 1) return std::to_string(traces) + " (1 shot)";
        return std::to_string(traces) + " in every shot (" + std::to_string(shots.size()) + " shots)";
    }
    std::string text;
    for (const auto& [traces, shots] : shotsByTraceCount) {
        if (!text.empty()) text += "; ";
        text += std::to_string(traces) + " in " + plural(static_cast<std::int64_t>(shots.size()), "shot") +
                " (SSN " + compressList(shots) + ")";
    }
    return text;
}

std::string sampleLine(const SampleStatistics& s) {
    std::string text = plural(s.count, "value");
    // min, max and RMS mean something only once a finite sample was seen; otherwise they would
    // print as misleading zeros.
    if (s.finiteCount > 0) {
        text += ": min " + formatReal(s.min) + ", max " + formatReal(s.max) + ", RMS " + formatReal(s.rms());
    } else if (s.count > 0) {
        text += ", none finite";
    }
    text += "; NaN " + std::to_string(s.nanCount);
    if (s.nanCount > 0) text += " (first in record " + std::to_string(s.firstNanRecord) + ")";
    text += ", infinite " + std::to_string(s.infiniteCount);
    if (s.infiniteCount > 0) text += " (first in record " + std::to_string(s.firstInfiniteRecord) + ")";
    return text;
}

// Of a value in many runs, the runs a line lists before "...", and the
// values given a line before one line counts the rest.
constexpr std::size_t LISTED_SPLIT_RUNS = 4;
constexpr std::size_t LISTED_SPLIT_VALUES = 8;

void closeRun(KeyRuns& runs) {
    if (!runs.walking) return;
    KeyRuns::Runs& held = runs.byValue[runs.value];
    ++held.count;
    if (held.listed.size() < LISTED_SPLIT_RUNS) held.listed.emplace_back(runs.first, runs.last);
    runs.walking = false;
}

void addSamples(SampleStatistics& s, const tavfile::TavRecord& record) {
    for (const float sample : record.samples) {
        ++s.count;
        if (std::isnan(sample)) {
            if (s.nanCount++ == 0) s.firstNanRecord = record.number;
        } else if (std::isinf(sample)) {
            if (s.infiniteCount++ == 0) s.firstInfiniteRecord = record.number;
        } else {
            const double value = sample;
            if (s.finiteCount++ == 0) {
                s.min = s.max = value;
            } else {
                s.min = std::min(s.min, value);
                s.max = std::max(s.max, value);
            }
            s.sumOfSquares += value * value;
        }
    }
}

}  // namespace

// Taken over the finite samples alone: 3 and 4 give sqrt(25 / 2), about 3.54. The test avoids 0 /
// 0 when there are none.
double SampleStatistics::rms() const {
    return finiteCount > 0 ? std::sqrt(sumOfSquares / static_cast<double>(finiteCount)) : 0.0;
}

void addToRuns(KeyRuns& runs, std::int64_t value, std::int64_t record) {
    if (runs.walking && value == runs.value) {
        runs.last = record;
        return;
    }
    closeRun(runs);
    runs.walking = true;
    runs.value = value;
    runs.first = runs.last = record;
}

void printSplitRuns(std::ostream& out, std::string_view label, KeyRuns runs, const std::string& key,
                    const std::string& unit) {
    closeRun(runs);
    std::int64_t split = 0;
    for (const auto& [value, held] : runs.byValue) {
        if (held.count < 2) continue;
        if (static_cast<std::size_t>(split++) >= LISTED_SPLIT_VALUES) continue;
        std::string where;
        for (const auto& [first, last] : held.listed) {
            if (!where.empty()) where += ", ";
            where += joinRange(first, last);
        }
        if (held.count > static_cast<std::int64_t>(held.listed.size())) where += ", ...";
        printLine(out, label, key + " " + std::to_string(value) + " appears in " + std::to_string(held.count) +
                                  " separate runs of " + unit + " (" + where + ")");
    }
    if (split > static_cast<std::int64_t>(LISTED_SPLIT_VALUES)) {
        printLine(out, label, "and " + std::to_string(split - static_cast<std::int64_t>(LISTED_SPLIT_VALUES)) +
                                  " more " + key + "s in separate runs");
    }
}

std::string compressValues(const ValueCounts& counts) {
    std::vector<std::int64_t> values;
    for (const auto& entry : counts) values.push_back(entry.first);
    return compressList(values);
}

TavSummary summarizeTavFile(std::istream& in) {
    TavSummary summary;
    summary.walk = tavfile::walkTavFile(in, [&summary](const tavfile::TavRecord& record) {
        ++summary.channelCounts[record.word(tav::WORD_CHANNEL_COUNT)];
        ++summary.fileNumbers[record.word(tav::WORD_FILE_NUMBER)];
        ++summary.channels[record.word(tav::WORD_CHANNEL)];
        ++summary.traceKinds[record.word(tav::WORD_TRACE_KIND)];
        ++summary.sampleCounts[record.word(tav::WORD_SAMPLE_COUNT)];
        ++summary.sampleIntervals[record.word(tav::WORD_SAMPLE_INTERVAL)];
        ++summary.lastTraceFlags[record.word(tav::WORD_LAST_TRACE)];
        ++summary.ssns[record.word(tav::WORD_SSN)];
        addToRuns(summary.ssnRuns, record.word(tav::WORD_SSN), record.number);
        summary.finalRecordFlagged = record.word(tav::WORD_LAST_TRACE) == 1;
        addSamples(summary.samples, record);
        return tavfile::Visit::CONTINUE;
    });
    return summary;
}

void printSummary(std::ostream& out, const TavSummary& summary, const std::string& fileName) {
    const std::int64_t records = summary.walk.records;
    std::string file = fileName;
    if (summary.fileBytes >= 0) file += " (" + plural(summary.fileBytes, "byte") + ")";
    printLine(out, "File", file);
    printLine(out, "Records", std::to_string(records));

    if (records > 0) {
        auto distinct = [](const ValueCounts& counts) {
            return compressValues(counts) + " (" + std::to_string(counts.size()) + " distinct)";
        };
        printLine(out, "File numbers", distinct(summary.fileNumbers));
        printLine(out, "SSNs", distinct(summary.ssns));
        printLine(out, "Traces per shot", tracesPerShot(summary.ssns));
        printSplitRuns(out, "Split shot", summary.ssnRuns, "SSN", "records");
        printLine(out, "Channels", compressValues(summary.channels));
        printLine(out, "Channel count", valueCountList(summary.channelCounts, plainLabel));
        printLine(out, "Sample counts", valueCountList(summary.sampleCounts, plainLabel));
        printLine(out, "Sample intervals", valueCountList(summary.sampleIntervals, intervalLabel));
        printLine(out, "Trace kinds", valueCountList(summary.traceKinds, traceKindLabel));

        const std::int64_t flaggedRecords = recordsHolding(summary.lastTraceFlags, 1);
        std::string flags = "word 88 = 1 in " + plural(flaggedRecords, "record");
        flags += summary.finalRecordFlagged ? "; the final record has it" : "; the final record lacks it";
        const std::int64_t otherFlags = records - flaggedRecords - recordsHolding(summary.lastTraceFlags, 0);
        if (otherFlags > 0) flags += "; other values in " + plural(otherFlags, "record");
        printLine(out, "Last-trace flag", flags);
        printLine(out, "Samples", sampleLine(summary.samples));
    }

    if (summary.walk.clean()) {
        printLine(out, "Float mark", records > 0 ? "0x55AA in all " + plural(records, "record") : "-");
        printLine(out, "Walk", "clean");
    } else {
        if (summary.walk.fault == tavfile::WalkFault::MISSING_FLOAT_MARK) {
            printLine(out, "Float mark", "missing in record " + std::to_string(summary.walk.faultRecord));
        } else {
            printLine(out, "Float mark", records > 0 ? "0x55AA in the " + plural(records, "record") + " walked"
                                                     : "-");
        }
        printLine(out, "Walk", "stopped: " + tavfile::describeFault(summary.walk));
        // Where to cut the file so that whole shots remain.
        const tavfile::WalkResult& walk = summary.walk;
        std::string whole = records > 0 ? std::to_string(records) + (records == 1 ? " ends" : " end") + " at byte " +
                                              std::to_string(walk.bytesWalked)
                                        : std::string("none");
        whole += walk.lastShotEnd > 0 ? "; the last whole shot at byte " + std::to_string(walk.lastShotEnd)
                                      : "; no whole shot";
        printLine(out, "Whole records", whole);
    }
}

}  // namespace tavinfo
