#include "tavpick/sgt_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <numeric>

#include "cli/number_text.h"
#include "tavpick/pick_geometry.h"

namespace tavpick {

namespace {

using Coordinates = std::array<double, 3>;

// The file's own words (data, not messages).
struct SgtWords {
    const char* points;
    const char* measurements;
    const char* heading2d;
    const char* heading3d;
    const char* withErr;
    const char* withoutErr;
};
constexpr SgtWords SGT_WORDS{" # shot/geophone points\n", " # measurements\n", "#x y\n", "#x y z\n", "#s g t err\n",
                             "#s g t\n"};

// The points as written: (line x, elevation, 0) in 2-D, (x, y, z) in 3-D.
struct PointList {
    std::vector<Coordinates> points;       // as first met
    std::multimap<double, std::size_t> byX;  // first coordinate -> point
    double tolerance = 0.001;

    std::size_t indexOf(const Coordinates& point) {
        const auto last = byX.upper_bound(point[0] + tolerance);
        std::size_t found = points.size();
        for (auto it = byX.lower_bound(point[0] - tolerance); it != last; ++it) {
            const Coordinates& seen = points[it->second];
            const double d = std::hypot(seen[0] - point[0], seen[1] - point[1], seen[2] - point[2]);
            if (d <= tolerance) found = std::min(found, it->second);
        }
        if (found < points.size()) return found;
        points.push_back(point);
        byX.emplace(point[0], found);
        return found;
    }
};

struct SgtTables {
    std::vector<Coordinates> points;                            // in written order
    std::vector<std::pair<std::size_t, std::size_t>> shotAndGeophone;  // per trace, from 1; 0 when unknown
};

SgtTables sgtTables(const Survey& survey, bool threeD) {
    const LineFrame frame = lineFrameOf(survey);
    PointList list;
    list.tolerance = oneMillimetre(survey);
    auto coordinates = [&](const Point& p) {
        return threeD ? Coordinates{p.x, p.y, p.z} : Coordinates{lineCoordinate(frame, p), p.z, 0};
    };
    std::vector<std::pair<std::size_t, std::size_t>> met(survey.traces.size(), {SIZE_MAX, SIZE_MAX});
    for (std::size_t i = 0; i < survey.traces.size(); ++i) {
        const TraceInfo& trace = survey.traces[i];
        if (usable(trace.source)) met[i].first = list.indexOf(coordinates(*trace.source));
        if (usable(trace.receiver)) met[i].second = list.indexOf(coordinates(*trace.receiver));
    }
    std::vector<std::size_t> order(list.points.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return list.points[a][0] < list.points[b][0]; });
    std::vector<std::size_t> rank(order.size());
    SgtTables tables;
    for (std::size_t r = 0; r < order.size(); ++r) {
        rank[order[r]] = r + 1;
        tables.points.push_back(list.points[order[r]]);
    }
    for (const auto& [source, receiver] : met)
        tables.shotAndGeophone.emplace_back(source == SIZE_MAX ? 0 : rank[source],
                                            receiver == SIZE_MAX ? 0 : rank[receiver]);
    return tables;
}

std::string alongLineNote(const Survey& survey) {
    const Point* first = nullptr;
    const Point* last = nullptr;
    for (const TraceInfo& trace : survey.traces) {
        if (!trace.receiver) continue;
        if (first == nullptr) first = &*trace.receiver;
        last = &*trace.receiver;
    }
    if (first == nullptr) return {};
    return "2-D x is the distance along the line from the first receiver (" + lengthText(first->x) + " " +
           lengthText(first->y) + ") towards the last (" + lengthText(last->x) + " " + lengthText(last->y) + ")";
}

}  // namespace

bool writeSgt(const Survey& survey, bool threeD, std::ostream& out, std::string& error, std::string& note) {
    const MissingCount missing = picksWithoutPositions(survey);
    if (missing.count > 0) {
        error = std::to_string(missing.count) + (missing.count == 1 ? " pick lies" : " picks lie") +
                " on traces without a source or receiver position (the first: " + traceName(survey, missing.first) +
                "); the sgt form needs both";
        return false;
    }
    const SgtTables tables = sgtTables(survey, threeD);
    std::size_t measurements = 0;
    bool uncertainties = false;
    for (const TracePick& pick : survey.picks) {
        if (!pick.pick) continue;
        ++measurements;
        if (pick.pick->uncertainty != 0) uncertainties = true;
    }
    out << tables.points.size() << SGT_WORDS.points << (threeD ? SGT_WORDS.heading3d : SGT_WORDS.heading2d);
    for (const Coordinates& p : tables.points) {
        out << lengthText(p[0]) << ' ' << lengthText(p[1]);
        if (threeD) out << ' ' << lengthText(p[2]);
        out << '\n';
    }
    out << measurements << SGT_WORDS.measurements << (uncertainties ? SGT_WORDS.withErr : SGT_WORDS.withoutErr);
    for (std::size_t i = 0; i < survey.picks.size() && i < survey.traces.size(); ++i) {
        const std::optional<Pick>& pick = survey.picks[i].pick;
        if (!pick) continue;
        out << tables.shotAndGeophone[i].first << ' ' << tables.shotAndGeophone[i].second << ' '
            << timeText(pick->time);
        if (uncertainties) out << ' ' << timeText(pick->uncertainty);
        out << '\n';
    }
    if (!threeD && lineFrameOf(survey).alongLine) note = alongLineNote(survey);
    return true;
}

namespace {

// Counts and indices far below anything a file could hold.
constexpr std::int64_t COUNT_LIMIT = 1'000'000'000'000;

// The first word after '#', if the line is a comment.
std::vector<std::string_view> headingWords(std::string_view line) {
    line = trimmed(line);
    if (line.empty() || line.front() != '#') return {};
    return wordsOf(line.substr(1));
}

struct SgtReader {
    const std::string& path;
    const std::vector<TextLine>& lines;
    std::string& error;
    std::size_t at = 0;

    bool fail(std::size_t line, const std::string& what) {
        error = lineError(path, line, what);
        return false;
    }
    std::size_t lastLine() const { return lines.empty() ? 1 : lines.back().number; }
    // The next line that is not blank, nullptr at the end.
    const TextLine* next() {
        while (at < lines.size() && isBlank(lines[at].text)) ++at;
        return at < lines.size() ? &lines[at++] : nullptr;
    }
    const TextLine* nextData() {
        const TextLine* line = next();
        while (line != nullptr && trimmed(line->text).front() == '#') line = next();
        return line;
    }
    bool count(const char* what, std::size_t& value);
    bool points(std::size_t count, std::vector<Point>& points, bool& threeD);
    bool measurements(std::size_t count, const std::vector<Point>& points, bool threeD,
                      std::vector<GivenPick>& picks);
    bool nothingAfter(std::size_t count);
};

bool SgtReader::count(const char* what, std::size_t& value) {
    const TextLine* line = nextData();
    if (line == nullptr) return fail(lastLine(), std::string("the file ends before the count of ") + what);
    const std::optional<std::int64_t> number = cli::readDigits(withoutComment(line->text), COUNT_LIMIT);
    if (!number) return fail(line->number, std::string("not a count of ") + what);
    value = static_cast<std::size_t>(*number);
    if (value > lines.size() - at)
        return fail(line->number, std::to_string(value) + " " + what + ", but only " +
                                      counted(lines.size() - at, "line") + (lines.size() - at == 1 ? " follows" : " follow"));
    return true;
}

bool readNumbers(const std::vector<std::string_view>& words, std::vector<double>& numbers, std::string& what) {
    numbers.clear();
    for (const std::string_view word : words) {
        const std::optional<double> number = readFinite(word);
        if (!number) {
            what = "\"" + std::string(word) + "\" is not a finite number";
            return false;
        }
        numbers.push_back(*number);
    }
    return true;
}

bool SgtReader::points(std::size_t count, std::vector<Point>& points, bool& threeD) {
    std::vector<std::string_view> heading;
    std::vector<double> numbers;
    std::string what;
    std::size_t columns = 0;
    while (points.size() < count) {
        const TextLine* line = next();
        if (line == nullptr)
            return fail(lastLine(), "the file ends after " + std::to_string(points.size()) + " of the " +
                                        std::to_string(count) + " points");
        const std::vector<std::string_view> names = headingWords(line->text);
        if (!names.empty()) {
            const bool known = names.size() <= 3 && std::all_of(names.begin(), names.end(), [](std::string_view n) {
                return n == "x" || n == "y" || n == "z";
            });
            if (known && points.empty()) heading = names;
            continue;
        }
        if (trimmed(line->text).front() == '#') continue;
        const std::vector<std::string_view> words = wordsOf(withoutComment(line->text));
        if (columns == 0) columns = heading.empty() ? words.size() : heading.size();
        if (columns > 3) return fail(line->number, "a point has at most 3 coordinates (x y z)");
        if (words.size() != columns)
            return fail(line->number, counted(words.size(), "number") + " where a point has " +
                                          std::to_string(columns));
        if (!readNumbers(words, numbers, what)) return fail(line->number, what);
        threeD = columns == 3;
        Point point;
        point.x = numbers[0];
        if (columns == 2) point.z = numbers[1];
        for (std::size_t c = 0; threeD && c < 3; ++c) {
            const std::string_view name = heading.empty() ? std::string_view("xyz").substr(c, 1) : heading[c];
            (name == "x" ? point.x : name == "y" ? point.y : point.z) = numbers[c];
        }
        points.push_back(point);
    }
    return true;
}

// Where s, g, t and err stand in a measurement line.
struct MeasurementColumns {
    std::size_t count = 0, s = 0, g = 1, t = 2, err = SIZE_MAX;
};

std::optional<MeasurementColumns> measurementHeading(const std::vector<std::string_view>& names) {
    MeasurementColumns columns;
    columns.count = names.size();
    columns.s = columns.g = columns.t = SIZE_MAX;
    for (std::size_t c = 0; c < names.size(); ++c) {
        if (names[c] == "s") columns.s = c;
        else if (names[c] == "g") columns.g = c;
        else if (names[c] == "t") columns.t = c;
        else if (names[c] == "err") columns.err = c;
    }
    if (columns.s == SIZE_MAX || columns.g == SIZE_MAX || columns.t == SIZE_MAX) return std::nullopt;
    return columns;
}

}  // namespace

namespace {

// One measurement line's point indices, time and uncertainty.
bool measurement(const std::vector<std::string_view>& words, const MeasurementColumns& columns,
                 const std::vector<Point>& points, Pick& pick, std::optional<Point>& source,
                 std::optional<Point>& receiver, std::string& what) {
    for (const std::size_t c : {columns.s, columns.g}) {
        const std::optional<std::int64_t> index = cli::readDigits(words[c], COUNT_LIMIT);
        if (!index || *index < 1 || static_cast<std::size_t>(*index) > points.size()) {
            what = "point index \"" + std::string(words[c]) + "\" is not between 1 and " + std::to_string(points.size());
            return false;
        }
        (c == columns.s ? source : receiver) = points[static_cast<std::size_t>(*index) - 1];
    }
    const std::optional<double> time = readFinite(words[columns.t]);
    if (!time) {
        what = "time \"" + std::string(words[columns.t]) + "\" is not a finite number";
        return false;
    }
    pick.time = *time;
    if (columns.err == SIZE_MAX) return true;
    const std::optional<double> err = readFinite(words[columns.err]);
    if (!err || *err < 0) {
        what = "uncertainty \"" + std::string(words[columns.err]) + "\" is not a finite number of 0 or more";
        return false;
    }
    pick.uncertainty = *err;
    return true;
}

bool SgtReader::measurements(std::size_t count, const std::vector<Point>& points, bool threeD,
                             std::vector<GivenPick>& picks) {
    std::optional<MeasurementColumns> columns;
    std::size_t read = 0;
    std::string what;
    while (read < count) {
        const TextLine* line = next();
        if (line == nullptr)
            return fail(lastLine(), "the file ends after " + std::to_string(read) + " of the " +
                                        std::to_string(count) + " measurements");
        const std::vector<std::string_view> names = headingWords(line->text);
        if (!names.empty() && read == 0 && !columns) columns = measurementHeading(names);
        if (trimmed(line->text).front() == '#') continue;
        const std::vector<std::string_view> words = wordsOf(withoutComment(line->text));
        if (!columns) {
            if (words.size() != 3 && words.size() != 4) return fail(line->number, "a measurement is s g t or s g t err");
            columns = MeasurementColumns{words.size(), 0, 1, 2, words.size() == 4 ? 3 : SIZE_MAX};
        }
        if (words.size() != columns->count)
            return fail(line->number, counted(words.size(), "word") + " where a measurement has " +
                                          std::to_string(columns->count));
        GivenPick given;
        if (!measurement(words, *columns, points, given.pick, given.source, given.receiver, what))
            return fail(line->number, what);
        given.pick.trusted = true;
        given.alongLine = !threeD;
        given.where = path + " line " + std::to_string(line->number);
        picks.push_back(std::move(given));
        ++read;
    }
    return true;
}

bool SgtReader::nothingAfter(std::size_t count) {
    const TextLine* line = nextData();
    if (line == nullptr) return true;
    return fail(line->number, "a line after the " + std::to_string(count) + " measurements");
}

}  // namespace

bool looksLikeSgt(const std::vector<TextLine>& lines) {
    for (const TextLine& line : lines) {
        const std::string_view text = trimmed(line.text);
        if (text.empty() || text.front() == '#') continue;
        const std::string_view count = withoutComment(text);
        return !count.empty() && count.find_first_not_of("0123456789") == std::string_view::npos;
    }
    return false;
}

bool readSgt(const std::string& path, const std::vector<TextLine>& lines, std::vector<GivenPick>& picks,
             std::string& error) {
    SgtReader reader{path, lines, error};
    std::size_t pointCount = 0, measurementCount = 0;
    std::vector<Point> points;
    bool threeD = false;
    if (!reader.count("points", pointCount) || !reader.points(pointCount, points, threeD)) return false;
    if (!reader.count("measurements", measurementCount)) return false;
    std::vector<GivenPick> read;
    if (!reader.measurements(measurementCount, points, threeD, read) || !reader.nothingAfter(measurementCount))
        return false;
    picks.insert(picks.end(), read.begin(), read.end());
    return true;
}

}  // namespace tavpick
