#include "tavpick/stations_file.h"

#include <algorithm>

#include "tavpick/pick_geometry.h"

namespace tavpick {

namespace {

std::string missingStations(const Survey& survey) {
    std::size_t count = 0, first = 0;
    for (std::size_t i = 0; i < survey.traces.size() && i < survey.picks.size(); ++i) {
        const TraceInfo& trace = survey.traces[i];
        if (!survey.picks[i].pick || (!trace.sourceStation.empty() && !trace.receiverStation.empty())) continue;
        if (count++ == 0) first = i;
    }
    if (count == 0) return {};
    const TraceInfo& trace = survey.traces[first];
    const char* what = trace.sourceStation.empty() && trace.receiverStation.empty() ? "neither station"
                       : trace.sourceStation.empty()                                ? "no source station"
                                                                                    : "no receiver station";
    return std::to_string(count) + (count == 1 ? " pick lies" : " picks lie") +
           " on traces without both stations (the first: " + traceName(survey, first) + ", " + what +
           "); the stations form needs a source and a receiver station";
}

std::vector<std::string_view> dataWords(const TextLine& line) { return wordsOf(withoutComment(line.text)); }

}  // namespace

bool writeStations(const Survey& survey, std::ostream& out, std::string& error) {
    error = missingStations(survey);
    if (!error.empty()) return false;
    for (std::size_t i = 0; i < survey.traces.size() && i < survey.picks.size(); ++i) {
        const std::optional<Pick>& pick = survey.picks[i].pick;
        if (!pick) continue;
        const TraceInfo& trace = survey.traces[i];
        out << trace.sourceStation << ' ' << trace.receiverStation << ' ' << timeText(pick->time) << ' '
            << timeText(pick->time - pick->uncertainty) << ' ' << timeText(pick->time + pick->uncertainty) << '\n';
    }
    return true;
}

bool looksLikeStations(const std::vector<TextLine>& lines) {
    for (const TextLine& line : lines) {
        const std::vector<std::string_view> words = dataWords(line);
        if (words.empty()) continue;
        return words.size() == 5 &&
               std::all_of(words.begin(), words.end(), [](std::string_view w) { return readFinite(w).has_value(); });
    }
    return false;
}

bool readStations(const std::string& path, const std::vector<TextLine>& lines, std::vector<GivenPick>& picks,
                  std::string& error) {
    std::vector<GivenPick> read;
    for (const TextLine& line : lines) {
        const std::vector<std::string_view> words = dataWords(line);
        if (words.empty()) continue;
        if (words.size() != 5) {
            error = lineError(path, line.number, counted(words.size(), "word") + " where the stations form has 5");
            return false;
        }
        double numbers[5];
        for (std::size_t c = 0; c < 5; ++c) {
            const std::optional<double> number = readFinite(words[c]);
            if (!number) {
                error = lineError(path, line.number, "\"" + std::string(words[c]) + "\" is not a finite number");
                return false;
            }
            numbers[c] = *number;
        }
        if (numbers[4] < numbers[3] || numbers[2] < numbers[3] || numbers[2] > numbers[4]) {
            error = lineError(path, line.number, "the time lies outside its bounds (time, time - uncertainty, time + uncertainty)");
            return false;
        }
        GivenPick given;
        given.sourceStation = stationKey(words[0]);
        given.receiverStation = stationKey(words[1]);
        given.pick = Pick{numbers[2], (numbers[4] - numbers[3]) / 2, true};
        given.where = path + " line " + std::to_string(line.number);
        read.push_back(std::move(given));
    }
    picks.insert(picks.end(), read.begin(), read.end());
    return true;
}

}  // namespace tavpick
