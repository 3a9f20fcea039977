#include "tavpick/pick_files.h"

#include "tavpick/csv_file.h"
#include "tavpick/pick_text.h"
#include "tavpick/sgt_file.h"
#include "tavpick/stations_file.h"

namespace tavpick {

std::optional<PickFormat> formatOfPath(const std::string& path) {
    const std::size_t dot = path.find_last_of("./\\");
    if (dot == std::string::npos || path[dot] != '.') return std::nullopt;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (extension == "sgt") return PickFormat::SGT;
    if (extension == "csv") return PickFormat::CSV;
    return std::nullopt;
}

bool writePicks(const Survey& survey, PickFormat format, const WriteSettings& settings, std::ostream& out,
                std::string& error, std::string& note) {
    switch (format) {
    case PickFormat::SGT: return writeSgt(survey, settings.threeD, out, error, note);
    case PickFormat::STATIONS: return writeStations(survey, out, error);
    case PickFormat::CSV: writeCsv(survey, out); return true;
    }
    return false;
}

bool readPicks(const std::string& path, const std::string& text, std::vector<GivenPick>& picks, std::string& error) {
    const std::vector<TextLine> lines = splitLines(text);
    if (looksLikeSgt(lines)) return readSgt(path, lines, picks, error);
    if (looksLikeCsv(text)) return readCsv(path, text, picks, error);
    if (looksLikeStations(lines)) return readStations(path, lines, picks, error);
    for (const TextLine& line : lines) {
        if (isBlank(line.text)) continue;
        error = lineError(path, line.number,
                          "not a pick file (neither an sgt count of points, a CSV heading with time, nor five "
                          "numbers of the stations form)");
        return false;
    }
    error = path + ": empty, not a pick file";
    return false;
}

}  // namespace tavpick
