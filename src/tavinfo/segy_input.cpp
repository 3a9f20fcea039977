#include "tavinfo/segy_input.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <set>

#include "cli/letter_case.h"
#include "cli/number_text.h"
#include "common/little_endian.h"
#include "segy/sample_conversion.h"
#include "segy/textual_header.h"
#include "tavinfo/summary.h"

namespace tavinfo {

namespace {

namespace t = segy::trace_field;
namespace b = segy::binary_field;
namespace e = segy::extension_field;

constexpr int DEAD_TRACE_CODE = 2;
// The search for a shot reads of each header the bytes up to the ensemble
// number, and the sample count.
constexpr std::size_t SHOT_KEY_BYTES = t::ENSEMBLE.offset() + t::ENSEMBLE.width;
// Of extension 1 a walk reads the sample count, the interval and the count
// of extensions.
constexpr std::size_t EXTENSION_KEYS_AT = e::SAMPLE_COUNT.offset();
constexpr std::size_t EXTENSION_KEYS_BYTES = e::EXTENSION_COUNT.offset() + e::EXTENSION_COUNT.width - EXTENSION_KEYS_AT;
// More extensions than this are taken for a damaged header.
constexpr std::int64_t MAX_TRACE_EXTENSIONS = 1000;

// The binary header fields the summary lists: revision 1's, then the
// revision and the fields after it. The revision is shown whole.
const std::vector<segy::SegyField>& summaryFields() {
    static const std::vector<segy::SegyField> fields = [] {
        std::vector<segy::SegyField> listed;
        for (const segy::SegyField& field : segy::binaryHeaderFields()) {
            if (field.start < b::EXTENDED_TRACES_PER_ENSEMBLE.start) listed.push_back(field);
        }
        for (const segy::SegyField& field : {b::REVISION, b::FIXED_LENGTH, b::EXTENDED_HEADERS, b::TRACE_EXTENSIONS}) {
            listed.push_back(field);
        }
        return listed;
    }();
    return fields;
}

// EBCDIC to ASCII for the printable characters, as the exporters encode
// them; others '.'.
char fromEbcdic(unsigned char c) {
    // Built once, on the first call, by running toEbcdic over the printable ASCII characters and
    // storing each one at its EBCDIC code. Codes that no character maps to keep the '.' of the
    // fill.
    static const std::array<char, 256> TABLE = [] {
        std::array<char, 256> table;
        table.fill('.');
        for (unsigned char ascii = 0x20; ascii < 0x7F; ++ascii) table[segy::toEbcdic(ascii)] = static_cast<char>(ascii);
        return table;
    }();
    return TABLE[c];
}

// A binary header field's value as the table types it (0 without a binary header).
std::int64_t binaryField(const SegyLayout& layout, const segy::SegyField& field) {
    if (layout.binary.size() < segy::BINARY_HEADER_BYTES) return 0;
    return segy::load(layout.binary.data(), field, layout.order());
}

// Unsigned whatever the table says: counts, codes, offsets.
std::uint64_t binaryBits(const SegyLayout& layout, const segy::SegyField& field) {
    if (layout.binary.size() < segy::BINARY_HEADER_BYTES) return 0;
    return segy::loadBits(layout.binary.data(), field, layout.order());
}

// The summary shows the binary header's values signed but for the sample
// count and interval.
std::int64_t shownBinaryValue(const SegyLayout& layout, const segy::SegyField& field) {
    if (field.start == b::REVISION.start) return layout.revision;
    if (field.start == b::SAMPLE_COUNT.start || field.start == b::SAMPLE_INTERVAL.start) {
        return static_cast<std::int64_t>(binaryBits(layout, field));
    }
    segy::SegyField asSigned = field;
    asSigned.isSigned = true;
    return binaryField(layout, asSigned);
}

std::string formatName(int code) {
    switch (code) {
    case 1: return "IBM float";
    case 2: return "32-bit integer";
    case 3: return "16-bit integer";
    case 5: return "IEEE float";
    case 6: return "IEEE double";
    default: return "unknown";
    }
}

// A value -> how many traces hold it.
using Counts = std::map<std::int64_t, std::int64_t>;
// Intervals in microseconds, exact: rev 2 gives fractions (62.5 us).
using IntervalCounts = std::map<double, std::int64_t>;

std::string valueText(std::int64_t value) { return std::to_string(value); }
std::string valueText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

template <typename Key>
std::string countList(const std::map<Key, std::int64_t>& counts, const char* unit) {
    std::string text;
    std::size_t listed = 0;
    for (const auto& [value, traces] : counts) {
        if (listed++ == 8) {
            text += ", and " + std::to_string(counts.size() - 8) + " more values";
            break;
        }
        if (!text.empty()) text += ", ";
        text += valueText(value) + unit + " (" + plural(traces, "trace") + ")";
    }
    return text;
}

// Joins consecutive values into runs, relying on the map's ascending order: 1, 2, 3 and 7 give
// "1-3, 7 (4 distinct)". A run that starts below zero uses "..", as in "-2..1", so the dash can't
// be read as a sign. A thirteenth run ends the text with "..." and without the count.
std::string rangeList(const Counts& counts) {
    std::string text;
    std::vector<std::int64_t> values;
    for (const auto& entry : counts) values.push_back(entry.first);
    std::size_t i = 0, runs = 0;
    while (i < values.size()) {
        if (runs++ == 12) return text + ", ...";
        std::size_t j = i;
        while (j + 1 < values.size() && values[j + 1] == values[j] + 1) ++j;
        if (!text.empty()) text += ", ";
        text += std::to_string(values[i]);
        if (j > i) text += (values[i] < 0 ? ".." : "-") + std::to_string(values[j]);
        i = j + 1;
    }
    return text + " (" + std::to_string(values.size()) + " distinct)";
}

// Finishes one shot and appends it to all. markReversed needs the traces of a single shot together
// and gets them by channel, with equal channels left in file order; after it they go back to trace
// number order. head is dropped before the traces are kept, so it isn't held for the whole file.
// shot is left empty for the next one.
void closeShot(std::vector<TraceQuality>& shot, std::vector<TraceQuality>& all) {
    std::vector<TraceQuality> sorted = std::move(shot);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TraceQuality& a, const TraceQuality& b) { return a.channel < b.channel; });
    markReversed(sorted);
    std::sort(sorted.begin(), sorted.end(),
              [](const TraceQuality& a, const TraceQuality& b) { return a.number < b.number; });
    for (auto& trace : sorted) {
        trace.head = {};
        all.push_back(std::move(trace));
    }
    shot.clear();
}

// These are SEG-Y codes, where 3 is the 16-bit integer. seg2Limits gives that range for code 1, so
// the two functions can't stand in for each other.
FormatLimits limitsOf(int formatCode) {
    if (formatCode == 3) return {-32768.0, 32767.0, true};
    if (formatCode == 2) return {-2147483648.0, 2147483647.0, true};
    return {};
}

// The layout the file headers give: text, byte order, format, revision and
// what it says of the traces.
void readFileHeaders(const std::vector<unsigned char>& head, std::int64_t fileSize, SegyLayout& layout) {
    layout.ebcdic = head[0] == 0xC3;
    layout.text.resize(segy::TEXT_HEADER_BYTES);
    for (std::size_t i = 0; i < segy::TEXT_HEADER_BYTES; ++i) {
        const unsigned char c = head[i];
        layout.text[i] = layout.ebcdic ? fromEbcdic(c) : (c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.');
    }
    layout.binary.assign(head.begin() + segy::TEXT_HEADER_BYTES, head.end());
    // Rev 2 allows little-endian files, told by its byte-order mark or else
    // by a format code that only reads right the other way round.
    const auto bigFormat = segy::loadBits(layout.binary.data(), b::FORMAT_CODE, segy::ByteOrder::BIG);
    const auto markAs = [&](segy::ByteOrder order) {
        return segy::loadBits(layout.binary.data(), b::BYTE_ORDER_CONSTANT, order) ==
               static_cast<std::uint64_t>(segy::BYTE_ORDER_VALUE);
    };
    layout.littleEndian = markAs(segy::ByteOrder::BIG) ? false : markAs(segy::ByteOrder::LITTLE) ? true : bigFormat > 255;
    layout.formatCode = static_cast<int>(binaryBits(layout, b::FORMAT_CODE));
    // The revision is two bytes, major then minor, in either byte order.
    layout.revision = static_cast<int>(segy::loadBits(layout.binary.data(), b::REVISION, segy::ByteOrder::BIG));
    layout.fixedLength = binaryField(layout, b::FIXED_LENGTH) == 1;
    layout.binarySamples = static_cast<std::int64_t>(binaryBits(layout, b::SAMPLE_COUNT));
    layout.binaryInterval = static_cast<std::int64_t>(binaryBits(layout, b::SAMPLE_INTERVAL));
    layout.binaryIntervalUs = static_cast<double>(layout.binaryInterval);
    // Before rev 1 these bytes were unassigned.
    if (layout.revision >= 0x0100) {
        layout.extendedTextHeaders = static_cast<int>(std::max<std::int64_t>(0, binaryField(layout, b::EXTENDED_HEADERS)));
    }
    layout.firstTrace = static_cast<std::int64_t>(segy::FILE_HEADER_BYTES) +
                        static_cast<std::int64_t>(segy::TEXT_HEADER_BYTES) * layout.extendedTextHeaders;
    if (layout.revision >= 0x0200) {
        layout.traceHeaderExtensions = static_cast<int>(
            std::clamp<std::int64_t>(binaryField(layout, b::TRACE_EXTENSIONS), 0, MAX_TRACE_EXTENSIONS));
        const double exact = segy::loadDouble(layout.binary.data(), b::EXTENDED_SAMPLE_INTERVAL, layout.order());
        if (std::isfinite(exact) && exact > 0) layout.binaryIntervalUs = exact;
        if (layout.binarySamples == 0) layout.binarySamples = std::max<std::int64_t>(0, binaryField(layout, b::EXTENDED_SAMPLE_COUNT));
        // Held at one past the end: the walk then says it lies past it.
        const auto first = static_cast<std::int64_t>(
            std::min<std::uint64_t>(binaryBits(layout, b::FIRST_TRACE_OFFSET),
                                    static_cast<std::uint64_t>(fileSize) + 1));
        if (first >= static_cast<std::int64_t>(segy::FILE_HEADER_BYTES)) {
            layout.firstTrace = first;
            layout.firstTraceFromBinary = true;
        }
    }
}

using TraceHeaderBytes = std::array<unsigned char, segy::TRACE_HEADER_BYTES>;

// Extension 1 may hold a count past 65535, an exact interval, and how many
// extensions this trace has.
bool readExtensionKeys(const SegyFile& segy, std::int64_t offset, TraceHeaderBytes& extension, std::int64_t& count,
                       double& intervalUs, std::int64_t& traceHeaders, std::string& error) {
    const segy::ByteOrder order = segy.layout.order();
    const std::int64_t at = offset + static_cast<std::int64_t>(segy::TRACE_HEADER_BYTES + EXTENSION_KEYS_AT);
    if (!platform::readFullyAt(segy.file, extension.data() + EXTENSION_KEYS_AT, EXTENSION_KEYS_BYTES, at, error))
        return false;
    const auto longCount = static_cast<std::int64_t>(segy::loadBits(extension.data(), e::SAMPLE_COUNT, order));
    if (longCount > 0) count = longCount;
    const double exact = segy::loadDouble(extension.data(), e::SAMPLE_INTERVAL, order);
    if (std::isfinite(exact) && exact > 0) intervalUs = exact;
    const auto blocks = static_cast<std::int64_t>(segy::loadBits(extension.data(), e::EXTENSION_COUNT, order));
    if (blocks > 0 && blocks <= MAX_TRACE_EXTENSIONS) {
        traceHeaders = static_cast<std::int64_t>(segy::TRACE_HEADER_BYTES) * (1 + blocks);
    }
    return true;
}

// The walk of a file whose first trace would start past its end.
SegyWalk firstTracePastTheEnd(const SegyFile& segy, SegyWalk walk) {
    walk.fault = tavfile::WalkFault::CUT_HEADER;
    if (segy.layout.firstTraceFromBinary) {
        walk.faultText = "trace 1: the binary header puts it (bytes 3521-3528) past the end of the file, after " +
                         std::to_string(segy.size) + " bytes";
    } else {
        walk.faultText = "trace 1: the file ends after " + std::to_string(segy.size) + " bytes, inside the " +
                         std::to_string(segy.layout.extendedTextHeaders) +
                         " extended textual headers the binary header names";
    }
    return walk;
}

// The summary's lines of the textual and binary headers.
void printFileHeaders(std::ostream& out, const SegyLayout& layout) {
    char revision[32];
    std::snprintf(revision, sizeof revision, "rev %d.%d", layout.revision >> 8, layout.revision & 0xFF);
    printLine(out, "Kind", std::string("SEG-Y ") + revision + ", " + (layout.littleEndian ? "little" : "big") +
                               "-endian, " + formatName(layout.formatCode) + " samples (format " +
                               std::to_string(layout.formatCode) + ")");
    printLine(out, "Headers", std::string("textual header in ") + (layout.ebcdic ? "EBCDIC" : "ASCII") + ", " +
                                  plural(layout.extendedTextHeaders, "extended textual header") + ", " +
                                  plural(layout.traceHeaderExtensions, "trace header extension") + " per trace");
    out << "Textual header\n";
    for (std::size_t line = 0; line < segy::TEXT_HEADER_BYTES / 80; ++line) {
        std::string text = layout.text.substr(80 * line, 80);
        text.erase(text.find_last_not_of(' ') + 1);
        out << "  " << text << '\n';
    }
    out << "Binary header\n";
    for (const auto& field : summaryFields()) {
        const std::int64_t value = shownBinaryValue(layout, field);
        char line[96];
        std::snprintf(line, sizeof line, "  %-26s %lld", field.key, static_cast<long long>(value));
        out << line;
        if (field.start == b::REVISION.start) {
            std::snprintf(line, sizeof line, " (0x%04llX)", static_cast<unsigned long long>(value));
            out << line;
        }
        out << '\n';
    }
}

}  // namespace

std::optional<std::vector<segy::SegyField>> parseFieldList(const std::string& text, std::string& error) {
    std::vector<segy::SegyField> fields;
    std::size_t start = 0;
    for (;;) {
        const auto comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const segy::SegyField* found = nullptr;
        for (const auto& field : segy::segyFields()) {
            if (cli::equalsIgnoringCase(field.key, item)) found = &field;
        }
        if (!found) {
            const auto dash = item.find('-');
            const auto first = cli::readDigits(item.substr(0, dash), 240);
            const auto last = dash == std::string::npos ? std::nullopt
                                                        : cli::readDigits(item.substr(dash + 1), 240);
            for (const auto& field : segy::segyFields()) {
                if (first && field.start == *first && (dash == std::string::npos || (last && *last == field.last()))) {
                    found = &field;
                }
            }
        }
        if (!found) {
            error = "bad field list '" + text + "': '" + item +
                    "' is neither a trace header field name (such as FieldRecord or offset) nor the bytes of one "
                    "(such as 37-40 or 37)";
            return std::nullopt;
        }
        fields.push_back(*found);
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

int SegyLayout::bytesPerSample() const {
    return static_cast<int>(segy::sampleBytes(segy::readableFormat(formatCode)));
}

// Differing traces contradict the binary header only if it claims a fixed length; without that
// flag, lengths and intervals may vary.
bool SegyWalk::contradicts(const SegyLayout& layout) const {
    return layout.fixedLength && (samplesDiffer > 0 || intervalsDiffer > 0);
}

std::int64_t SegyTraceHead::field(const SegyLayout& layout, const segy::SegyField& field) const {
    return segy::load(header.data(), field, layout.order());
}

bool openSegy(const std::string& path, bool su, SegyFile& segy, std::string& error) {
    if (const platform::Error opened = platform::openForReading(path, segy.file)) {
        error = "cannot open " + path + ": " + opened.text;
        return false;
    }
    platform::FileStatus status;
    if (const platform::Error known = platform::fileStatus(segy.file, status)) {
        error = "cannot read " + path + ": " + known.text;
        return false;
    }
    if (status.type != platform::FileType::REGULAR) {
        error = path + ": not a regular file: a SEG-Y file is read by the offsets of its traces";
        return false;
    }
    segy.size = status.size;
    SegyLayout& layout = segy.layout;
    layout.su = su;
    if (su) {
        layout.littleEndian = true;
        layout.formatCode = 5;
        return true;
    }
    std::vector<unsigned char> head(segy::FILE_HEADER_BYTES);
    if (!platform::readFullyAt(segy.file, head.data(), head.size(), 0, error)) {
        error = "cannot read the file headers of " + path + ": " + error;
        return false;
    }
    readFileHeaders(head, segy.size, layout);
    return true;
}

// The isOpen test lets this be called after an openSegy that failed to open the file.
void closeSegy(SegyFile& segy) {
    if (segy.file.isOpen()) platform::closeFile(segy.file);
}

SegyWalk walkSegy(const SegyFile& segy, const std::function<tavfile::Visit(const SegyTraceHead&)>& visit,
                  std::size_t prefixBytes) {
    prefixBytes = std::min(prefixBytes, segy::TRACE_HEADER_BYTES);
    // A short prefix reads the sample count and interval on their own.
    constexpr std::size_t COUNT_AT = t::SAMPLE_COUNT.offset();
    const bool countApart = prefixBytes < t::SAMPLE_INTERVAL.offset() + t::SAMPLE_INTERVAL.width;
    const SegyLayout& layout = segy.layout;
    SegyWalk walk;
    const segy::ByteOrder order = layout.order();
    SegyTraceHead head;
    head.header.resize(segy::TRACE_HEADER_BYTES);
    TraceHeaderBytes extension{};
    std::int64_t offset = layout.firstTrace;
    walk.bytesWalked = std::min(offset, segy.size);
    auto fault = [&](tavfile::WalkFault kind, const std::string& text) {
        walk.fault = kind;
        walk.faultText = "trace " + std::to_string(walk.traces + 1) + " at byte offset " + std::to_string(offset) +
                         ": " + text;
    };
    if (offset > segy.size) return firstTracePastTheEnd(segy, walk);
    while (offset < segy.size) {
        // Extension 1 at least, when there are any, tells the rest.
        const std::int64_t headerBytes =
            static_cast<std::int64_t>(segy::TRACE_HEADER_BYTES) * (layout.traceHeaderExtensions > 0 ? 2 : 1);
        if (segy.size - offset < headerBytes) {
            fault(tavfile::WalkFault::CUT_HEADER, "the file ends inside the " + std::to_string(headerBytes) +
                                             "-byte trace header, after " + std::to_string(segy.size - offset) +
                                             " bytes");
            break;
        }
        std::string error;
        if (!platform::readFullyAt(segy.file, head.header.data(), prefixBytes, offset, error) ||
            (countApart &&
             !platform::readFullyAt(segy.file, head.header.data() + COUNT_AT, 4, offset + COUNT_AT, error))) {
            fault(tavfile::WalkFault::READ_ERROR, "cannot read: " + error);
            break;
        }
        std::int64_t count = static_cast<std::int64_t>(segy::loadBits(head.header.data(), t::SAMPLE_COUNT, order));
        if (count == 0 && layout.fixedLength) count = layout.binarySamples;
        head.intervalUs =
            static_cast<double>(segy::loadBits(head.header.data(), t::SAMPLE_INTERVAL, order));
        // Rev 2's exact interval stands for a trace whose whole microseconds
        // are the binary header's.
        if (head.intervalUs == static_cast<double>(layout.binaryInterval)) head.intervalUs = layout.binaryIntervalUs;
        std::int64_t traceHeaders = layout.headerBytes();
        // Extension 1 may hold a count past 65535, an exact interval, and how
        // many extensions this trace has.
        if (layout.traceHeaderExtensions > 0 &&
            !readExtensionKeys(segy, offset, extension, count, head.intervalUs, traceHeaders, error)) {
            fault(tavfile::WalkFault::READ_ERROR, "cannot read: " + error);
            break;
        }
        const std::int64_t traceBytes = traceHeaders + count * layout.bytesPerSample();
        if (segy.size - offset < traceBytes) {
            fault(tavfile::WalkFault::CUT_SAMPLES, "the trace needs " + std::to_string(traceBytes) + " bytes (" +
                                              std::to_string(count) + " samples) but the file ends after " +
                                              std::to_string(segy.size - offset));
            break;
        }
        ++walk.traces;
        head.number = walk.traces;
        head.offset = offset;
        head.sampleCount = count;
        head.headerBytes = traceHeaders;
        if (!layout.su && count != layout.binarySamples && walk.samplesDiffer++ == 0) walk.firstSamplesDiffer = head.number;
        if (!layout.su && head.intervalUs != layout.binaryIntervalUs && walk.intervalsDiffer++ == 0) {
            walk.firstIntervalDiffers = head.number;
        }
        offset += traceBytes;
        walk.bytesWalked = offset;
        if (visit(head) == tavfile::Visit::STOP) break;
    }
    return walk;
}

bool readWholeHeader(const SegyFile& segy, SegyTraceHead& head, std::string& error) {
    if (!platform::readFullyAt(segy.file, head.header.data(), segy::TRACE_HEADER_BYTES, head.offset, error)) {
        error = "cannot read the header of trace " + std::to_string(head.number) + ": " + error;
        return false;
    }
    return true;
}

bool readSegySamples(const SegyFile& segy, const SegyTraceHead& head, std::vector<float>& samples, std::string& error) {
    const auto count = static_cast<std::size_t>(head.sampleCount);
    std::vector<unsigned char> bytes(count * static_cast<std::size_t>(segy.layout.bytesPerSample()));
    if (!platform::readFullyAt(segy.file, bytes.data(), bytes.size(), head.offset + head.headerBytes, error)) {
        error = "cannot read the samples of trace " + std::to_string(head.number) + ": " + error;
        return false;
    }
    samples.resize(count);
    segy::sampleDecoder(segy::readableFormat(segy.layout.formatCode), segy.layout.order())(bytes.data(), count,
                                                                                          samples.data());
    return true;
}

InspectedTrace inspectedSegyTrace(const SegyFile& segy, const SegyTraceHead& head) {
    const SegyLayout& layout = segy.layout;
    InspectedTrace trace;
    trace.number = head.number;
    trace.channel = head.field(layout, t::TRACE_NUMBER);
    trace.markedDead = head.field(layout, t::IDENTIFICATION) == DEAD_TRACE_CODE;
    trace.intervalUs = head.intervalUs;
    trace.delayMs = static_cast<double>(head.field(layout, t::DELAY));
    trace.limits = limitsOf(layout.formatCode);
    const std::int64_t offset = head.field(layout, t::OFFSET);
    const std::int64_t coordinates[] = {head.field(layout, t::SOURCE_X), head.field(layout, t::SOURCE_Y),
                                        head.field(layout, t::GROUP_X), head.field(layout, t::GROUP_Y)};
    if (offset != 0) {
        trace.offset = static_cast<double>(offset);
    } else if (std::any_of(std::begin(coordinates), std::end(coordinates), [](std::int64_t c) { return c != 0; })) {
        // A negative scalar divides, a positive one multiplies; 0 is 1.
        const double scalar = static_cast<double>(head.field(layout, t::COORDINATE_SCALAR));
        const double factor = scalar < 0 ? -1 / scalar : scalar > 0 ? scalar : 1;
        trace.offset = signedOffset(static_cast<double>(coordinates[0]) * factor,
                                    static_cast<double>(coordinates[1]) * factor,
                                    static_cast<double>(coordinates[2]) * factor,
                                    static_cast<double>(coordinates[3]) * factor);
    }
    return trace;
}

std::string describeSegyFault(const SegyWalk& walk) { return walk.faultText; }

SegyWalk summarizeSegy(std::ostream& out, const SegyFile& segy, const std::string& path) {
    const SegyLayout& layout = segy.layout;
    Counts records, ensembles, channels, kinds, samples, delays;
    IntervalCounts intervals;
    std::map<std::int64_t, std::int64_t> tracesPerRecord;
    KeyRuns recordRuns;
    const SegyWalk walk = walkSegy(segy, [&](const SegyTraceHead& head) {
        ++records[head.field(layout, t::FIELD_RECORD)];
        addToRuns(recordRuns, head.field(layout, t::FIELD_RECORD), head.number);
        ++ensembles[head.field(layout, t::ENSEMBLE)];
        ++channels[head.field(layout, t::TRACE_NUMBER)];
        ++kinds[head.field(layout, t::IDENTIFICATION)];
        ++samples[head.sampleCount];
        ++intervals[head.intervalUs];
        ++delays[head.field(layout, t::DELAY)];
        return tavfile::Visit::CONTINUE;
    }, SEGY_HEADER_PREFIX);
    printLine(out, "File", path + " (" + plural(segy.size, "byte") + ")");
    if (layout.su) {
        printLine(out, "Kind", "Seismic Unix: no file headers, little-endian IEEE float samples");
    } else {
        printFileHeaders(out, layout);
    }
    printLine(out, "Traces", std::to_string(walk.traces));
    if (walk.traces > 0) {
        std::map<std::int64_t, std::vector<std::int64_t>> recordsByCount;
        for (const auto& [record, traces] : records) recordsByCount[traces].push_back(record);
        std::string perRecord;
        for (const auto& [traces, which] : recordsByCount) {
            if (!perRecord.empty()) perRecord += "; ";
            perRecord += std::to_string(traces) + " in " + plural(static_cast<std::int64_t>(which.size()), "record");
        }
        printLine(out, "Field records", rangeList(records));
        printLine(out, "Traces per record", perRecord);
        // Sorted otherwise (CDP, receiver), a field record's traces stand apart by design.
        const std::int64_t sorting = binaryField(layout, b::SORTING_CODE);
        if (sorting == 0 || sorting == 1) printSplitRuns(out, "Split record", recordRuns, "field record", "traces");
        printLine(out, "Ensembles", rangeList(ensembles));
        printLine(out, "Trace numbers", rangeList(channels));
        printLine(out, "Trace codes", countList(kinds, ""));
        printLine(out, "Sample counts", countList(samples, ""));
        printLine(out, "Sample intervals", countList(intervals, " us"));
        printLine(out, "Delays", countList(delays, " ms"));
    }
    std::string verdict;
    if (!walk.clean()) {
        verdict = "stopped at " + walk.faultText;
    } else {
        verdict = "clean: " + plural(walk.traces, "trace") + " end at byte " + std::to_string(walk.bytesWalked) +
                  ", the end of the file";
    }
    printLine(out, "Walk", verdict);
    if (!layout.su && walk.samplesDiffer > 0) {
        printLine(out, "Against binary", plural(walk.samplesDiffer, "trace") + " with a sample count other than the binary header's " +
                                             std::to_string(layout.binarySamples) + " (first: trace " +
                                             std::to_string(walk.firstSamplesDiffer) + ")");
    }
    if (!layout.su && walk.intervalsDiffer > 0) {
        printLine(out, "Against binary", plural(walk.intervalsDiffer, "trace") + " with an interval other than the binary header's " +
                                             valueText(layout.binaryIntervalUs) + " us (first: trace " +
                                             std::to_string(walk.firstIntervalDiffers) + ")");
    }
    return walk;
}

namespace {

// The scalar a scaled trace header field stands under: elevations and
// depths, coordinates, times (rev 2's bytes 215-216) or the shotpoint.
std::optional<segy::SegyField> scalarOf(const segy::SegyField& field) {
    if (field.kind != segy::FieldKind::SCALED) return std::nullopt;
    if (field.start >= t::GROUP_ELEVATION.start && field.start <= t::GROUP_WATER_DEPTH.start) return t::ELEVATION_SCALAR;
    if (field.start >= t::SOURCE_X.start && field.start <= t::GROUP_Y.start) return t::COORDINATE_SCALAR;
    if (field.start == t::ENSEMBLE_X.start || field.start == t::ENSEMBLE_Y.start) return t::COORDINATE_SCALAR;
    if (field.start >= t::SOURCE_UPHOLE_TIME.start && field.start <= t::MUTE_END.start) return t::TIME_SCALAR;
    if (field.start == t::SHOTPOINT.start) return t::SHOTPOINT_SCALAR;
    return std::nullopt;
}

// The columns a listing shows: the fields asked for and, in a CSV listing,
// each scaled field's scalar beside it (once, unless asked for).
std::vector<segy::SegyField> listedColumns(const std::vector<segy::SegyField>& fields, bool csv) {
    std::vector<segy::SegyField> columns;
    auto listed = [&](const segy::SegyField& field) {
        auto same = [&](const segy::SegyField& other) { return other.start == field.start; };
        return std::any_of(fields.begin(), fields.end(), same) || std::any_of(columns.begin(), columns.end(), same);
    };
    for (const auto& field : fields) {
        columns.push_back(field);
        const auto scalar = scalarOf(field);
        if (csv && scalar && !listed(*scalar)) columns.push_back(*scalar);
    }
    return columns;
}

// A field as a person reads it: a scaled one with its scalar applied (a
// negative scalar divides), the interval exact; an integer as stored.
std::string readableValue(const SegyLayout& layout, const SegyTraceHead& head, const segy::SegyField& field) {
    const std::int64_t stored = head.field(layout, field);
    double value = static_cast<double>(stored);
    if (field.start == t::SAMPLE_INTERVAL.start) {
        value = head.intervalUs;
    } else if (const auto scalar = scalarOf(field)) {
        const std::int64_t by = head.field(layout, *scalar);
        if (by > 0) value *= static_cast<double>(by);
        if (by < 0) value /= -static_cast<double>(by);
    } else {
        return std::to_string(stored);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

}  // namespace

SegyWalk listSegyHeaders(std::ostream& out, const SegyFile& segy, const std::vector<segy::SegyField>& asked,
                         tavfile::RecordRange range, SegyListing listing) {
    const SegyLayout& layout = segy.layout;
    const bool csv = listing == SegyListing::CSV;
    const std::vector<segy::SegyField> fields = listedColumns(asked, csv);
    std::vector<int> widths;
    if (csv) {
        out << "trace,byte";
        for (const auto& field : fields) out << ',' << field.key;
    } else {
        char cell[64];
        std::snprintf(cell, sizeof cell, "%7s %12s", "trace", "byte");
        out << cell;
        for (const auto& field : fields) {
            const int width = std::max<int>(static_cast<int>(std::strlen(field.key)), field.width == 4 ? 11 : 6);
            widths.push_back(width);
            std::snprintf(cell, sizeof cell, " %*s", width, field.key);
            out << cell;
        }
    }
    out << '\n';
    return walkSegy(segy, [&](const SegyTraceHead& head) {
        if (!range.contains(head.number)) return tavfile::Visit::CONTINUE;
        char cell[64];
        if (csv) {
            out << head.number << ',' << head.offset;
            for (const auto& field : fields) out << ',' << head.field(layout, field);
        } else {
            std::snprintf(cell, sizeof cell, "%7lld %12lld", static_cast<long long>(head.number),
                          static_cast<long long>(head.offset));
            out << cell;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const std::string value = listing == SegyListing::RAW ? std::to_string(head.field(layout, fields[i]))
                                                                      : readableValue(layout, head, fields[i]);
                std::snprintf(cell, sizeof cell, " %*s", widths[i], value.c_str());
                out << cell;
            }
        }
        out << '\n';
        if (!out) return tavfile::Visit::STOP;
        return range.isLast(head.number) ? tavfile::Visit::STOP : tavfile::Visit::CONTINUE;
    });
}

SegyQc checkSegy(const SegyFile& segy) {
    SegyQc qc;
    std::vector<TraceQuality> shot;
    std::int64_t shotRecord = 0;
    std::vector<float> samples;
    qc.walk = walkSegy(segy, [&](const SegyTraceHead& head) {
        const std::int64_t record = head.field(segy.layout, t::FIELD_RECORD);
        if (!shot.empty() && record != shotRecord) closeShot(shot, qc.traces);
        shotRecord = record;
        if (!readSegySamples(segy, head, samples, qc.error)) return tavfile::Visit::STOP;
        TraceQuality quality = measureTrace(samples, limitsOf(segy.layout.formatCode));
        quality.number = head.number;
        quality.channel = head.field(segy.layout, t::TRACE_NUMBER);
        shot.push_back(std::move(quality));
        return tavfile::Visit::CONTINUE;
    });
    closeShot(shot, qc.traces);
    return qc;
}

SegyWalk forEachSegyShotTrace(const SegyFile& segy, SegyShotKey key, std::int64_t value,
                              const std::function<void(InspectedTrace&&)>& take, std::string& shotName,
                              std::vector<std::string>& titleParts, std::string& error) {
    bool known = key != SegyShotKey::FIRST_RECORD;
    const segy::SegyField& shotField = key == SegyShotKey::ENSEMBLE ? t::ENSEMBLE : t::FIELD_RECORD;
    std::int64_t wanted = value;
    std::int64_t found = 0;
    SegyTraceHead whole;
    const SegyWalk walk = walkSegy(segy, [&](const SegyTraceHead& head) {
        const std::int64_t shot = head.field(segy.layout, shotField);
        if (!known) {
            wanted = shot;
            known = true;
        }
        if (shot != wanted) return tavfile::Visit::CONTINUE;
        whole = head;
        if (!readWholeHeader(segy, whole, error)) return tavfile::Visit::STOP;
        InspectedTrace trace = inspectedSegyTrace(segy, whole);
        if (!readSegySamples(segy, head, trace.samples, error)) return tavfile::Visit::STOP;
        ++found;
        take(std::move(trace));
        return tavfile::Visit::CONTINUE;
    }, SHOT_KEY_BYTES);
    const std::string name = (key == SegyShotKey::ENSEMBLE ? "ensemble " : "field record ") + std::to_string(wanted);
    shotName = name;
    titleParts = found > 0 ? std::vector<std::string>{name} : std::vector<std::string>{};
    return walk;
}

}  // namespace tavinfo
