#include "tavpick/csv_file.h"

#include <cmath>
#include <map>
#include <optional>

#include "cli/letter_case.h"
#include "tavpick/pick_geometry.h"
#include "tavpick/pick_text.h"

namespace tavpick {

const char* const CSV_HEADING =
    "file,record,channel,source_x,source_y,source_z,receiver_x,receiver_y,receiver_z,offset,time,uncertainty,"
    "trusted,source_station,receiver_station";

namespace {

// RFC 4180: a field with a comma, a quote or a line end is quoted, its quotes doubled.
std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

void writePoint(const std::optional<Point>& point, std::ostream& out) {
    if (usable(point)) out << ',' << lengthText(point->x) << ',' << lengthText(point->y) << ',' << lengthText(point->z);
    else out << ",,,";
}

}  // namespace

void writeCsv(const Survey& survey, std::ostream& out) {
    out << CSV_HEADING << '\n';
    for (std::size_t i = 0; i < survey.traces.size(); ++i) {
        const TraceInfo& trace = survey.traces[i];
        const std::string file = trace.file < survey.files.size() ? survey.files[trace.file] : "";
        out << csvField(file) << ',' << trace.record << ',' << trace.channel;
        writePoint(trace.source, out);
        writePoint(trace.receiver, out);
        out << ',';
        if (usable(trace.source) && usable(trace.receiver)) out << lengthText(horizontalDistance(*trace.source, *trace.receiver));
        const std::optional<Pick>& pick = i < survey.picks.size() ? survey.picks[i].pick : std::nullopt;
        if (pick) out << ',' << timeText(pick->time) << ',' << timeText(pick->uncertainty) << ',' << (pick->trusted ? 1 : 0);
        else out << ",,,";
        out << ',' << csvField(trace.sourceStation) << ',' << csvField(trace.receiverStation) << '\n';
    }
}

namespace {

// Reads records of RFC 4180 fields from a text, counting lines.
struct CsvReader {
    std::string_view text;
    std::size_t at = 0;
    std::size_t line = 1;  // where the next record starts

    explicit CsvReader(std::string_view all) : text(all) {
        if (text.substr(0, 3) == "\xEF\xBB\xBF") at = 3;
    }
    bool atEnd() const { return at >= text.size(); }
    // One record; false with what set on a broken quote. Blank lines are
    // records of one empty field.
    bool next(std::vector<std::string>& fields, std::size_t& startLine, std::string& what);
    bool quoted(std::string& field, std::string& what);
};

bool CsvReader::quoted(std::string& field, std::string& what) {
    const std::size_t opened = line;
    ++at;
    while (true) {
        if (at >= text.size()) {
            what = "a quoted field opened on line " + std::to_string(opened) + " never closes";
            return false;
        }
        const char c = text[at++];
        if (c == '\n') ++line;
        if (c != '"') {
            field += c;
            continue;
        }
        if (at < text.size() && text[at] == '"') {
            field += '"';
            ++at;
            continue;
        }
        if (at < text.size() && text[at] != ',' && text[at] != '\n' && text[at] != '\r') {
            what = "text after a quoted field's closing quote";
            return false;
        }
        return true;
    }
}

bool CsvReader::next(std::vector<std::string>& fields, std::size_t& startLine, std::string& what) {
    fields.assign(1, std::string());
    startLine = line;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '\n' || (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n')) {
            at += c == '\n' ? 1 : 2;
            ++line;
            return true;
        }
        if (c == ',') {
            fields.emplace_back();
            ++at;
        } else if (c == '"' && fields.back().empty()) {
            if (!quoted(fields.back(), what)) return false;
        } else if (c == '"') {
            what = "a quote inside a field that is not quoted";
            return false;
        } else {
            fields.back() += c;
            ++at;
        }
    }
    return true;
}

bool blankRecord(const std::vector<std::string>& fields) { return fields.size() == 1 && trimmed(fields[0]).empty(); }

}  // namespace

bool looksLikeCsv(std::string_view text) {
    CsvReader reader(text);
    std::vector<std::string> fields;
    std::size_t line = 0;
    std::string what;
    while (!reader.atEnd()) {
        if (!reader.next(fields, line, what)) return false;
        if (blankRecord(fields)) continue;
        for (const std::string& field : fields)
            if (cli::equalsIgnoringCase(trimmed(field), "time")) return true;
        return false;
    }
    return false;
}

namespace {

struct CsvColumns {
    std::map<std::string, std::size_t, std::less<>> byName;
    std::size_t count = 0;

    const std::string* field(const std::vector<std::string>& row, std::string_view name) const {
        const auto it = byName.find(name);
        return it == byName.end() ? nullptr : &row[it->second];
    }
    bool has(std::string_view name) const { return byName.count(name) > 0; }
};

struct CsvRow {
    const CsvColumns& columns;
    const std::vector<std::string>& fields;
    std::string what;

    std::string_view text(std::string_view name) const {
        const std::string* field = columns.field(fields, name);
        return field == nullptr ? std::string_view() : trimmed(*field);
    }
    // nullopt with what empty: the field is empty or absent.
    std::optional<double> number(std::string_view name) {
        const std::string_view field = text(name);
        if (field.empty()) return std::nullopt;
        const std::optional<double> value = readFinite(field);
        if (!value) what = std::string(name) + " \"" + std::string(field) + "\" is not a finite number";
        return value;
    }
    std::optional<Point> point(const std::string& prefix) {
        const std::optional<double> x = number(prefix + "_x"), y = number(prefix + "_y"), z = number(prefix + "_z");
        if (!x || !y) return std::nullopt;
        return Point{*x, *y, z ? *z : 0};
    }
    bool pick(Pick& pick) {
        const std::optional<double> uncertainty = number("uncertainty");
        if (uncertainty && *uncertainty < 0) what = "uncertainty below 0";
        pick.uncertainty = uncertainty ? *uncertainty : 0;
        const std::string_view trusted = text("trusted");
        if (trusted != "" && trusted != "0" && trusted != "1") what = "trusted is neither 1 nor 0";
        pick.trusted = trusted != "0";
        return what.empty();
    }
};

bool readHeading(CsvReader& reader, CsvColumns& columns, std::size_t& line, std::string& what) {
    std::vector<std::string> fields;
    do {
        if (reader.atEnd()) {
            what = "no heading";
            return false;
        }
        if (!reader.next(fields, line, what)) return false;
    } while (blankRecord(fields));
    // Names in any letter case: a spreadsheet may have made them Time or SOURCE_X.
    for (std::size_t c = 0; c < fields.size(); ++c) {
        std::string name(trimmed(fields[c]));
        for (char& letter : name) letter = cli::lowerAscii(letter);
        columns.byName.emplace(std::move(name), c);
    }
    columns.count = fields.size();
    const bool positions = columns.has("source_x") && columns.has("source_y") && columns.has("receiver_x") &&
                           columns.has("receiver_y");
    const bool stations = columns.has("source_station") && columns.has("receiver_station");
    if (!columns.has("time") || (!positions && !stations)) {
        what = "the heading needs time and source_x, source_y, receiver_x, receiver_y or source_station, "
               "receiver_station";
        return false;
    }
    return true;
}

}  // namespace

bool readCsv(const std::string& path, std::string_view text, std::vector<GivenPick>& picks, std::string& error) {
    CsvReader reader(text);
    CsvColumns columns;
    std::size_t line = 1;
    std::string what;
    std::vector<GivenPick> read;
    std::vector<std::string> fields;
    bool ok = readHeading(reader, columns, line, what);
    while (ok && !reader.atEnd()) {
        ok = reader.next(fields, line, what);
        if (!ok || blankRecord(fields)) continue;
        if (fields.size() != columns.count) {
            what = counted(fields.size(), "field") + " where the heading has " + std::to_string(columns.count);
            ok = false;
            continue;
        }
        CsvRow row{columns, fields, {}};
        const std::optional<double> time = row.number("time");
        GivenPick given;
        given.source = row.point("source");
        given.receiver = row.point("receiver");
        if (row.what.empty() && time && row.pick(given.pick)) {
            given.pick.time = *time;
            given.sourceStation = stationKey(row.text("source_station"));
            given.receiverStation = stationKey(row.text("receiver_station"));
            given.where = path + " line " + std::to_string(line);
            read.push_back(std::move(given));
        }
        what = row.what;
        ok = what.empty();
    }
    if (!ok) {
        error = lineError(path, line, what);
        return false;
    }
    picks.insert(picks.end(), read.begin(), read.end());
    return true;
}

}  // namespace tavpick
