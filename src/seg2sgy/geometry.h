#pragma once
// Station tables: one row per station, NUMBER X [Y [Z]], the true positions
// that replace the nominal ones the recorder wrote.
#include <map>
#include <optional>
#include <string>

#include "seg2sgy/decimal.h"

namespace seg2sgy {

struct Position {
    Decimal x, y, z;
};

struct StationRow {
    Position position;
    int line = 0;  // in its file, from 1
};

struct StationTable {
    std::string path;
    // By the station number's decimal text ("10" and "10.0" are one station).
    std::map<std::string, StationRow> rows;
    const StationRow* find(const Decimal& station) const;
};

struct GeometryError {
    int line = 0;  // 0: the file as a whole
    std::string text;
};

// Values separated by blanks, tabs, commas or semicolons; '#' starts a
// comment; a first line that is not numbers is a heading. nullopt with
// error set at the first bad row.
std::optional<StationTable> parseStationTable(const std::string& text, GeometryError& error);

}  // namespace seg2sgy
