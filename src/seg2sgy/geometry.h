#pragma once
// Station tables: one row per station, NUMBER X [Y [Z]], the true positions
// that replace the nominal ones the recorder wrote.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "seg2sgy/decimal.h"

namespace seg2sgy {

struct Position {
    Decimal x, y, z;
};

struct StationRow {
    Position position;
    int line = 0;  // in its file, from 1
    // As written, to show the row: its station, and X Y Z (0 for one absent).
    std::string station, values;
};

struct StationTable {
    std::string path;
    // By the station number's decimal text ("10" and "10.0" are one station).
    std::map<std::string, StationRow> rows;
    const StationRow* find(const Decimal& station) const;
};

// Station numbers (decimal texts) in numeric order; text that is no number
// (none to look by) after every number.
bool stationBefore(const std::string& a, const std::string& b);

struct GeometryError {
    int line = 0;  // 0: the file as a whole
    std::string text;
};

// Values separated by blanks, tabs, commas or semicolons; '#' starts a
// comment; a first line whose first value is not a number is a heading.
// nullopt with error set at the first bad row: a value that is not a
// number, or not a finite one.
std::optional<StationTable> parseStationTable(const std::string& text, GeometryError& error);

// Why a value is no finite number a double holds: "is not a finite number"
// for the words nan, inf and infinity (any case, with a sign or not),
// "is beyond the range of a double" for a number past the largest double;
// nullopt for any other text. A position, an elevation or a station is
// refused for it, where an infinity would reach the offset's arithmetic.
std::optional<std::string> notFinite(std::string_view value);

}  // namespace seg2sgy
