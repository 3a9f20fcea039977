#include "seg2sgy/corrections.h"

#include <charconv>

#include "cli/letter_case.h"
#include "seg2sgy/geometry.h"

namespace seg2sgy {

namespace {

// More channels than one range names: a typo such as 1-10000000.
constexpr std::int64_t MOST_CHANNELS = 65536;

std::optional<std::int64_t> wholeNumber(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (problem != std::errc{} || end != text.data() + text.size() || value < 0 || value > 2147483647) return std::nullopt;
    return value;
}

bool readChannels(const std::string& text, Correction& row) {
    const std::size_t dash = text.find('-', 1);
    const auto first = wholeNumber(std::string_view(text).substr(0, dash));
    const auto last = dash == std::string::npos ? first : wholeNumber(std::string_view(text).substr(dash + 1));
    if (!first || !last || *last < *first || *last - *first >= MOST_CHANNELS) return false;
    row.firstChannel = *first;
    row.lastChannel = *last;
    return true;
}

std::optional<Correction::Kind> kindOf(const std::string& word) {
    const char* const names[] = {"shift", "source", "kill", "flip", "receiver"};
    for (int k = 0; k < 5; ++k)
        if (cli::equalsIgnoringCase(word, names[k])) return static_cast<Correction::Kind>(k);
    return std::nullopt;
}

// The row's values after FILE and KIND; an empty text when they are good.
std::string readValues(const std::vector<std::string>& values, Correction& row) {
    const std::size_t wanted = row.kind == Correction::RECEIVER ? 4 : 3;
    if (values.size() != wanted) {
        return row.kind == Correction::RECEIVER ? "a receiver correction is FILE receiver CHANNEL STATION"
               : row.kind == Correction::SHIFT  ? "a shift is FILE shift SECONDS"
               : row.kind == Correction::SOURCE ? "a source correction is FILE source STATION"
                                                : "a correction is FILE " + values[1] + " CHANNEL (N or N-M)";
    }
    if (row.perChannel() && !readChannels(values[2], row))
        return "'" + values[2] + "' is no channel (N or N-M, at most 65536 channels)";
    if (row.kind == Correction::KILL || row.kind == Correction::FLIP) return "";
    const std::string& number = values[row.kind == Correction::RECEIVER ? 3 : 2];
    if (const auto reason = notFinite(number)) return "'" + number + "' " + *reason;
    const auto value = parseDecimal(number);
    if (!value) return "'" + number + "' is not a number";
    row.value = *value;
    return "";
}

bool overlaps(const Correction& a, const Correction& b) {
    if (a.kind != b.kind || (a.file && b.file && *a.file != *b.file)) return false;
    return !a.perChannel() || (a.firstChannel <= b.lastChannel && b.firstChannel <= a.lastChannel);
}

const char* kindName(Correction::Kind kind) {
    switch (kind) {
    case Correction::SHIFT: return "shift";
    case Correction::SOURCE: return "source";
    case Correction::KILL: return "kill";
    case Correction::FLIP: return "flip";
    default: return "receiver";
    }
}

std::string channelsText(const Correction& row) {
    if (row.firstChannel == row.lastChannel) return "channel " + std::to_string(row.firstChannel);
    return "channels " + std::to_string(row.firstChannel) + "-" + std::to_string(row.lastChannel);
}

}  // namespace

std::optional<CorrectionTable> parseCorrections(const std::string& text, std::string& error) {
    CorrectionTable table;
    for (const ValueRow& valueRow : valueRows(text)) {
        const std::vector<std::string>& values = valueRow.values;
        const std::string at = "line " + std::to_string(valueRow.line) + ": ";
        Correction row;
        row.line = valueRow.line;
        if (values[0] != "*") {
            row.file = wholeNumber(values[0]);
            if (!row.file) {
                error = at + "'" + values[0] + "' is no file number (a number as --check shows it, or *)";
                return std::nullopt;
            }
        }
        const auto kind = values.size() > 1 ? kindOf(values[1]) : std::nullopt;
        if (!kind) {
            error = at + (values.size() > 1 ? "'" + values[1] + "' is no correction" : "a correction is FILE KIND VALUE") +
                    " (shift, source, kill, flip or receiver)";
            return std::nullopt;
        }
        row.kind = *kind;
        if (const std::string why = readValues(values, row); !why.empty()) {
            error = at + why;
            return std::nullopt;
        }
        for (const Correction& before : table.rows) {
            if (!overlaps(before, row)) continue;
            error = at + "a second " + kindName(row.kind) + " for " +
                    (row.file ? "file " + std::to_string(*row.file) : std::string("every file")) +
                    (row.perChannel() ? ", " + channelsText(row) : "") + ", also on line " + std::to_string(before.line);
            return std::nullopt;
        }
        table.rows.push_back(row);
    }
    return table;
}

TraceCorrection correctionOf(const CorrectionTable& table, std::int64_t file, std::optional<std::int64_t> channel,
                             CorrectionMatches* matched) {
    TraceCorrection fix;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const Correction& row = table.rows[r];
        if (row.file && *row.file != file) continue;
        if (row.perChannel() && (!channel || *channel < row.firstChannel || *channel > row.lastChannel)) continue;
        if (matched != nullptr) matched->insert({r, row.perChannel() ? *channel : 0});
        switch (row.kind) {
        case Correction::SHIFT: fix.shift = row.value; break;
        case Correction::SOURCE: fix.sourceStation = row.value; break;
        case Correction::KILL: fix.kill = true; break;
        case Correction::FLIP: fix.flip = true; break;
        case Correction::RECEIVER: fix.receiverStation = row.value; break;
        }
    }
    return fix;
}

std::vector<std::string> unmatchedCorrections(const CorrectionTable& table, const std::set<std::int64_t>& files,
                                              const CorrectionMatches& matched) {
    std::vector<std::string> lines;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const Correction& row = table.rows[r];
        const std::string at = table.path + ": line " + std::to_string(row.line) + ": ";
        if (row.file && files.count(*row.file) == 0) {
            lines.push_back(at + "the run has no file numbered " + std::to_string(*row.file) + " (--check shows the numbers)");
            continue;
        }
        if (!row.perChannel()) continue;
        std::string missing;
        std::int64_t count = 0;
        for (std::int64_t c = row.firstChannel; c <= row.lastChannel; ++c) {
            if (matched.count({r, c}) != 0) continue;
            if (++count <= 10) missing += (missing.empty() ? "" : ", ") + std::to_string(c);
        }
        if (count == 0) continue;
        const char* channels = count == 1 ? " channel " : " channels ";
        lines.push_back(at + (row.file ? "file " + std::to_string(*row.file) + " has no" : std::string("no file has")) +
                        channels + missing + (count > 10 ? ", ..." : ""));
    }
    return lines;
}

std::string correctionText(const Correction& row) {
    std::string text = kindName(row.kind);
    switch (row.kind) {
    case Correction::SHIFT: text += " " + decimalText(row.value) + " s"; break;
    case Correction::SOURCE: text += " station " + decimalText(row.value); break;
    case Correction::RECEIVER: text += " " + channelsText(row) + " at station " + decimalText(row.value); break;
    default: text += " " + channelsText(row); break;
    }
    return text + " (line " + std::to_string(row.line) + ")";
}

}  // namespace seg2sgy
