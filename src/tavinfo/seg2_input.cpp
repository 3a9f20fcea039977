#include "tavinfo/seg2_input.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>
#include <string_view>

#include "cli/letter_case.h"
#include "cli/number_text.h"
#include "seg2/block_heads.h"
#include "seg2/input_file.h"
#include "seg2/sample_decoding.h"
#include "tavinfo/summary.h"

namespace tavinfo {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool numberOf(const seg2::Seg2String* string, double& value) {
    if (string == nullptr) return false;
    std::size_t at = 0;
    return cli::readLeadingReal(string->value, at, value);
}

Seg2Position positionOf(const seg2::Seg2String* string) {
    Seg2Position position;
    if (string == nullptr) return position;
    std::size_t at = 0;
    double values[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < 3; ++k) {
        if (!cli::readLeadingReal(string->value, at, values[k])) break;
        if (k == 0) position.known = true;
    }
    position.x = values[0];
    position.y = values[1];
    position.z = values[2];
    return position;
}

// The trace's own string, else the file's.
const seg2::Seg2String* lookUp(const Seg2Description& d, const seg2::Seg2Trace& trace, std::string_view keyword) {
    if (const seg2::Seg2String* own = seg2::findSeg2String(trace.strings, keyword)) return own;
    return seg2::findSeg2String(d.file.strings, keyword);
}

// Takes the last run of digits in the file name, without directory and extension:
// "data/shot0042b.sg2" gives 42. A name without digits gives -1.
std::int64_t numberInName(const std::string& path) {
    std::size_t start = path.find_last_of("/\\");
    start = start == std::string::npos ? 0 : start + 1;
    std::size_t end = path.find_last_of('.');
    // A dot before the name's start belongs to a directory, as in "a.b/rec12", and does not end
    // the name.
    if (end == std::string::npos || end < start) end = path.size();
    std::size_t last = end;
    while (last > start && !(path[last - 1] >= '0' && path[last - 1] <= '9')) --last;
    std::size_t first = last;
    while (first > start && path[first - 1] >= '0' && path[first - 1] <= '9') --first;
    if (first == last) return -1;
    while (first + 1 < last && path[first] == '0') ++first;
    // Leading zeros are gone by now, so they do not count towards the limit. Fifteen digits fit
    // easily in 64 bits; a longer run is treated as no number.
    if (last - first > 15) return -1;
    std::int64_t number = 0;
    for (std::size_t i = first; i < last; ++i) number = number * 10 + (path[i] - '0');
    return number;
}

std::string positionText(const Seg2Position& p) {
    if (!p.known) return "-";
    return seg2Number(p.x) + " " + seg2Number(p.y) + " " + seg2Number(p.z);
}

std::string codeText(std::uint8_t code) {
    const seg2::SampleFormat* format = seg2::sampleFormat(code);
    return std::to_string(code) + (format != nullptr ? std::string(" (") + format->name + ")" : " (not a code)");
}

// The distinct values of the live traces, in order, joined by commas.
template <typename Value, typename Text>
std::string distinctValues(const Seg2Description& d, Value value, Text text) {
    // decltype only takes the type that value returns; front() is not evaluated here.
    std::vector<decltype(value(d.traces.front()))> seen;
    for (const Seg2TraceInfo& info : d.traces) {
        if (!info.trace.isTraceBlock) continue;
        const auto v = value(info);
        if (std::find(seen.begin(), seen.end(), v) == seen.end()) seen.push_back(v);
    }
    // Sorted as values before they become text, so 500 comes before 1000.
    std::sort(seen.begin(), seen.end());
    std::string joined;
    for (const auto& v : seen) joined += (joined.empty() ? "" : ",") + text(v);
    return joined.empty() ? "-" : joined;
}

std::string codes(const Seg2Description& d) {
    if (d.traces.empty()) return "-";
    return distinctValues(
        d, [](const Seg2TraceInfo& i) { return static_cast<int>(i.trace.formatCode); },
        [](int v) { return std::to_string(v); });
}

std::string sampleCounts(const Seg2Description& d) {
    if (d.traces.empty()) return "-";
    return distinctValues(
        d, [](const Seg2TraceInfo& i) { return i.trace.sampleCount; },
        [](std::uint32_t v) { return std::to_string(v); });
}

// An unknown interval is stored as 0, so it sorts first and shows as a dash: traces with none and
// with 0.00025 give "-,0.00025".
std::string intervals(const Seg2Description& d) {
    if (d.traces.empty()) return "-";
    return distinctValues(
        d, [](const Seg2TraceInfo& i) { return i.interval; },
        [](double v) { return v > 0.0 ? seg2Number(v) : std::string("-"); });
}

std::string valueOr(const seg2::Seg2String* string, const char* otherwise) {
    return string != nullptr && !string->value.empty() ? string->value : otherwise;
}

// A value's lines, each trimmed, the empty ones dropped.
std::vector<std::string> valueLines(const std::string& value) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    // The test includes value.size() so that the last piece is handled too; at then becomes size +
    // 1 and the loop ends. In "\r\n" the break is found twice, and the empty piece between is
    // dropped below.
    while (at <= value.size()) {
        std::size_t end = value.find_first_of("\r\n", at);
        if (end == std::string::npos) end = value.size();
        std::size_t first = at, last = end;
        while (first < last && isBlank(value[first])) ++first;
        while (last > first && isBlank(value[last - 1])) --last;
        if (last > first) lines.push_back(value.substr(first, last - first));
        at = end + 1;
    }
    return lines;
}

// Joins the lines with single blanks and turns tabs into blanks, since either a line break or a
// tab would upset the columns of an aligned table.
std::string oneLine(const std::string& value) {
    std::string joined;
    for (const std::string& line : valueLines(value)) joined += (joined.empty() ? "" : " ") + line;
    for (char& c : joined)
        if (c == '\t') c = ' ';
    return joined;
}

// Quotes only where needed, and doubles quotes inside: 5" pipe becomes "5"" pipe".
std::string csvField(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string quoted = "\"";
    for (const char c : value) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string padLeft(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string padRight(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// Goes over the rows twice, because the width of a column is known only after its last cell.
// Columns before index leftAligned are set to the right, those from it on to the left. Widths
// count bytes.
void printTable(std::ostream& out, const std::vector<std::vector<std::string>>& rows, std::size_t leftAligned) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Rows may differ in length; the list of widths grows with the longest.
            if (widths.size() <= c) widths.push_back(0);
            widths[c] = std::max(widths[c], row[c].size());
        }
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) line += "  ";
            line += c >= leftAligned ? padRight(row[c], widths[c]) : padLeft(row[c], widths[c]);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << '\n';
    }
}

struct OpenedSeg2 {
    seg2::InputFile input;
    ~OpenedSeg2() { seg2::closeInputFile(input); }
};

bool openSeg2(const std::string& path, OpenedSeg2& opened, seg2::Seg2File& file, std::string& error) {
    if (seg2::openInputFile(opened.input, path) != seg2::OpenResult::OPENED) {
        platform::FileHandle probe;
        const platform::Error why = platform::openForReading(path, probe);
        platform::closeFile(probe);
        error = "cannot open " + path + ": " + (why ? why.text : std::string("not a regular file"));
        return false;
    }
    file = seg2::readSeg2File(opened.input);
    if (!file.isSeg2) {
        error = path + ": not a SEG-2 file";
        if (!file.anomalies.empty()) error += ": " + file.anomalies.front().detail;
        return false;
    }
    return true;
}

// Below this many samples in all, a file is loaded whatever its size.
constexpr std::uint64_t MIN_SAMPLE_BUDGET = std::uint64_t{1} << 24;

// Samples whose bytes fit in `bytes` at all.
std::uint32_t samplesThatFit(std::uint8_t code, std::int64_t bytes) {
    // Sets an upper bound that ignores where the trace starts, so it can exceed what really lies
    // there but does not cut a count the bytes could hold.
    if (bytes <= 0) return 0;
    const auto b = static_cast<std::uint64_t>(bytes);
    std::uint64_t n = 0;
    switch (code) {
        case 1: n = b / 2; break;
        // Four samples share a group of 10 bytes, and the first needs 4 bytes of it, the next ones
        // 2 each. With 27 bytes, two groups give 8 samples and the 7 left over give (7 - 4) / 2 +
        // 1 = 2, so 10.
        case 3: n = b / 10 * 4 + (b % 10 >= 4 ? (b % 10 - 4) / 2 + 1 : 0); break;
        case 5: n = b / 8; break;
        // Codes not listed count as 4 bytes a sample, so a bad code still gets a bound.
        default: n = b / 4; break;
    }
    // The count is computed in 64 bits and capped, as a very large file could hold more than the
    // return type can express.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, UINT32_MAX));
}

}  // namespace

std::string seg2Number(double value) {
    char text[64];
    const double magnitude = std::fabs(value);
    // Fixed where recorders write fixed (intervals, delays, positions).
    const bool fixed = magnitude >= 1e-7 && magnitude < 1e15;
    // Without a precision, std::to_chars writes the shortest text that reads back as the same
    // value. Zero is below the fixed range and takes the second form, which gives "0".
    const auto [end, error] = fixed ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
                                    : std::to_chars(text, text + sizeof text, value);
    if (error != std::errc{}) return "?";
    return std::string(text, end);
}

bool looksLikeSeg2(const unsigned char* head, std::size_t headBytes, std::int64_t fileLength) {
    if (head == nullptr || headBytes < SEG2_HEAD_BYTES) return false;
    const seg2::FileBlockHead block = seg2::parseFileBlockHead(head);
    if (!block.isFileBlock) return false;
    const std::uint32_t pointerBlockSize = block.pointerBlockSize;
    const std::uint32_t traceCount = block.traceCount;
    return 4 * traceCount <= pointerBlockSize &&
           static_cast<std::int64_t>(seg2::BLOCK_HEAD_BYTES) + static_cast<std::int64_t>(pointerBlockSize) <= fileLength;
}

namespace {

bool describeOpened(const std::string& path, OpenedSeg2& opened, Seg2Description& description, std::string& error) {
    description = Seg2Description{};
    description.path = path;
    description.number = numberInName(path);
    if (!openSeg2(path, opened, description.file, error)) return false;
    description.traces.reserve(description.file.tracePointers.size());
    for (std::size_t t = 0; t < description.file.tracePointers.size(); ++t) {
        Seg2TraceInfo info;
        info.trace = seg2::readSeg2Trace(opened.input, description.file, t);
        double channel = 0.0;
        const seg2::Seg2String* channelString = seg2::findSeg2String(info.trace.strings, "CHANNEL_NUMBER");
        info.channel = numberOf(channelString, channel) && channel >= -1e15 && channel <= 1e15
                           ? static_cast<std::int64_t>(channel)
                           : static_cast<std::int64_t>(t + 1);
        if (!numberOf(lookUp(description, info.trace, "SAMPLE_INTERVAL"), info.interval) || !(info.interval > 0.0))
            info.interval = 0.0;
        if (!numberOf(lookUp(description, info.trace, "DELAY"), info.delay)) info.delay = 0.0;
        info.source = positionOf(lookUp(description, info.trace, "SOURCE_LOCATION"));
        info.receiver = positionOf(lookUp(description, info.trace, "RECEIVER_LOCATION"));
        description.traces.push_back(std::move(info));
    }
    return true;
}

}  // namespace

// The file is open only during this call; opened closes it on return, whatever the result.
bool describeSeg2File(const std::string& path, Seg2Description& description, std::string& error) {
    OpenedSeg2 opened;
    return describeOpened(path, opened, description, error);
}

void printSeg2Summary(std::ostream& out, const Seg2Description& d) {
    const seg2::Seg2File& file = d.file;
    printLine(out, "File", d.path + " (" + plural(file.length, "byte") + ")");
    printLine(out, "Format", "SEG-2 revision " + std::to_string(file.revision) + ", " +
                                 (file.byteReversed ? "big-endian (byte-reversed)" : "little-endian"));
    std::string traces = std::to_string(d.traces.size());
    if (file.traceCount != d.traces.size()) traces += " of " + std::to_string(file.traceCount) + " in its block";
    std::size_t dead = 0;
    for (const Seg2TraceInfo& info : d.traces) dead += !info.trace.isTraceBlock;
    if (dead > 0) traces += ", " + std::to_string(dead) + " dead";
    printLine(out, "Traces", traces);
    std::string codeNames;
    for (const Seg2TraceInfo& info : d.traces) {
        if (!info.trace.isTraceBlock) continue;
        const std::string name = codeText(info.trace.formatCode);
        if (codeNames.find(name) == std::string::npos) codeNames += (codeNames.empty() ? "" : ", ") + name;
    }
    printLine(out, "Sample codes", codeNames.empty() ? std::string("-") : codeNames);
    printLine(out, "Sample counts", sampleCounts(d));
    printLine(out, "Sample intervals", intervals(d) + (intervals(d) == "-" ? "" : " s"));
    std::size_t warnings = file.anomalies.size();
    for (const Seg2TraceInfo& info : d.traces) warnings += info.trace.anomalies.size();
    printLine(out, "Warnings", warnings == 0 ? std::string("none") : std::to_string(warnings));
    printLine(out, "File strings", std::to_string(file.strings.size()));
    for (const seg2::Seg2String& string : file.strings) {
        const std::vector<std::string> lines = valueLines(string.value);
        std::string label = "  " + string.keyword;
        if (lines.empty()) printLine(out, label, "");
        for (std::size_t k = 0; k < lines.size(); ++k) printLine(out, k == 0 ? label : "", lines[k]);
    }
    if (d.traces.empty()) return;
    out << '\n';
    std::vector<std::vector<std::string>> rows = {{"trace", "channel", "code", "samples", "interval_s", "delay_s",
                                                   "source_xyz", "receiver_xyz"}};
    for (std::size_t t = 0; t < d.traces.size(); ++t) {
        const Seg2TraceInfo& info = d.traces[t];
        if (!info.trace.isTraceBlock) {
            rows.push_back({std::to_string(t + 1), std::to_string(info.channel), "dead", "-", "-", "-", "-", "-"});
            continue;
        }
        rows.push_back({std::to_string(t + 1), std::to_string(info.channel), std::to_string(info.trace.formatCode),
                        std::to_string(info.trace.sampleCount), info.interval > 0.0 ? seg2Number(info.interval) : "-",
                        seg2Number(info.delay), positionText(info.source), positionText(info.receiver)});
    }
    printTable(out, rows, 6);
}

std::size_t printSeg2Warnings(std::ostream& err, const Seg2Description& d) {
    std::size_t lines = 0;
    for (const seg2::Seg2Anomaly& a : d.file.anomalies) {
        err << "tavinfo: " << d.path << ": warning: " << a.detail << '\n';
        ++lines;
    }
    for (std::size_t t = 0; t < d.traces.size(); ++t)
        for (const seg2::Seg2Anomaly& a : d.traces[t].trace.anomalies) {
            err << "tavinfo: " << d.path << ": warning: trace " << t + 1 << " (channel " << d.traces[t].channel
                << "): " << a.detail << '\n';
            ++lines;
        }
    return lines;
}

void listSeg2Traces(std::ostream& out, const Seg2Description& d, Seg2ListingStyle style, tavfile::RecordRange range) {
    // Keywords in the order first seen, each once whatever its case.
    std::vector<std::string> keywords;
    std::set<std::string> seen;
    for (const Seg2TraceInfo& info : d.traces)
        for (const seg2::Seg2String& string : info.trace.strings) {
            const std::string upper = cli::upperCased(string.keyword);
            if (seen.insert(upper).second) keywords.push_back(upper);
        }
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> heading = {"trace", "channel", "code", "samples", "interval_s", "delay_s"};
    heading.insert(heading.end(), keywords.begin(), keywords.end());
    rows.push_back(heading);
    for (std::size_t t = 0; t < d.traces.size(); ++t) {
        if (!range.contains(static_cast<std::int64_t>(t + 1))) continue;
        const Seg2TraceInfo& info = d.traces[t];
        const bool live = info.trace.isTraceBlock;
        std::vector<std::string> row = {std::to_string(t + 1), std::to_string(info.channel),
                                        live ? std::to_string(info.trace.formatCode) : "dead",
                                        live ? std::to_string(info.trace.sampleCount) : "",
                                        live && info.interval > 0.0 ? seg2Number(info.interval) : "",
                                        live ? seg2Number(info.delay) : ""};
        for (const std::string& keyword : keywords) {
            const seg2::Seg2String* string = seg2::findSeg2String(info.trace.strings, keyword);
            row.push_back(string == nullptr ? "" : style == Seg2ListingStyle::CSV ? string->value : oneLine(string->value));
        }
        rows.push_back(std::move(row));
    }
    if (style == Seg2ListingStyle::ALIGNED) {
        printTable(out, rows, 6);
        return;
    }
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) out << (c > 0 ? "," : "") << csvField(row[c]);
        out << '\n';
    }
}

void printSeg2Survey(std::ostream& out, const std::vector<Seg2Description>& descriptions) {
    std::vector<std::vector<std::string>> rows = {{"number", "traces", "code", "samples", "interval_s", "date",
                                                   "time", "shot", "source_xyz", "warnings", "file"}};
    for (std::size_t f = 0; f < descriptions.size(); ++f) {
        const Seg2Description& d = descriptions[f];
        const seg2::Seg2String* shot = nullptr;
        Seg2Position source;
        for (const Seg2TraceInfo& info : d.traces) {
            if (shot == nullptr) shot = seg2::findSeg2String(info.trace.strings, "SHOT_SEQUENCE_NUMBER");
            if (!source.known) source = info.source;
        }
        if (shot == nullptr) shot = seg2::findSeg2String(d.file.strings, "SHOT_SEQUENCE_NUMBER");
        if (!source.known) source = positionOf(seg2::findSeg2String(d.file.strings, "SOURCE_LOCATION"));
        std::size_t warnings = d.file.anomalies.size();
        for (const Seg2TraceInfo& info : d.traces) warnings += info.trace.anomalies.size();
        rows.push_back({std::to_string(d.number >= 0 ? d.number : static_cast<std::int64_t>(f + 1)),
                        std::to_string(d.traces.size()), codes(d), sampleCounts(d), intervals(d),
                        oneLine(valueOr(seg2::findSeg2String(d.file.strings, "ACQUISITION_DATE"), "-")),
                        oneLine(valueOr(seg2::findSeg2String(d.file.strings, "ACQUISITION_TIME"), "-")),
                        oneLine(valueOr(shot, "-")), positionText(source), std::to_string(warnings), d.path});
    }
    printTable(out, rows, 10);
}

bool loadSeg2Traces(const std::string& path, std::vector<Seg2LoadedTrace>& traces, std::string& error) {
    traces.clear();
    Seg2Description d;
    OpenedSeg2 opened;
    if (!describeOpened(path, opened, d, error)) return false;
    const seg2::Seg2File& file = d.file;
    const std::size_t count = d.traces.size();
    // Sample counts first: a live trace no longer than the whole file could
    // hold, a dead one as long as its nearest live neighbour, earlier first.
    std::vector<std::uint32_t> lengths(count, 0);
    for (std::size_t t = 0; t < count; ++t) {
        const seg2::Seg2Trace& trace = d.traces[t].trace;
        if (trace.isTraceBlock) lengths[t] = std::min(trace.sampleCount, samplesThatFit(trace.formatCode, file.length));
    }
    std::uint64_t total = 0;
    for (std::size_t t = 0; t < count; ++t) {
        if (!d.traces[t].trace.isTraceBlock) {
            bool found = false;
            for (std::size_t k = t; k-- > 0 && !found;)
                if (d.traces[k].trace.isTraceBlock) lengths[t] = lengths[k], found = true;
            for (std::size_t k = t + 1; k < count && !found; ++k)
                if (d.traces[k].trace.isTraceBlock) lengths[t] = lengths[k], found = true;
        }
        total += lengths[t];
    }
    // Sound files hold fewer samples than bytes; many pointers to one block,
    // or past the end, must not multiply the file in memory.
    const std::uint64_t budget = std::max<std::uint64_t>(static_cast<std::uint64_t>(file.length), MIN_SAMPLE_BUDGET);
    if (total > budget) {
        error = path + ": its traces would hold " + std::to_string(total) + " samples, more than a file of " +
                std::to_string(file.length) + " bytes holds (trace pointers that share a block or lie past the end)";
        return false;
    }
    traces.resize(count);
    for (std::size_t t = 0; t < count; ++t) {
        const Seg2TraceInfo& info = d.traces[t];
        Seg2LoadedTrace& loaded = traces[t];
        loaded.index = t;
        loaded.channel = info.channel;
        loaded.interval = info.interval;
        loaded.delay = info.delay;
        loaded.source = info.source;
        loaded.receiver = info.receiver;
        loaded.formatCode = info.trace.formatCode;
        loaded.dead = !info.trace.isTraceBlock;
        if (loaded.dead) {
            loaded.samples.assign(lengths[t], 0.0f);
            loaded.missingSamples = lengths[t];
            continue;
        }
        loaded.samples.resize(lengths[t]);
        const seg2::Seg2SampleResult result =
            seg2::readSeg2SampleRange(opened.input, file, info.trace, 0, lengths[t], loaded.samples.data());
        loaded.missingSamples = result.missingSamples + (info.trace.sampleCount - lengths[t]);
    }
    return true;
}

}  // namespace tavinfo
