/*
 * Turns the text of a station table into a map from station number to position, and looks
 * positions up by number. Parsing and lookup both build the key with decimalText, so a station
 * matches however its number was written. Parsing stops at the first bad row, so the caller gets
 * either a whole table or an error.
 */
#include "seg2sgy/geometry.h"

#include <vector>

namespace seg2sgy {

const StationRow* StationTable::find(const Decimal& station) const {
    const auto found = rows.find(decimalText(station));
    return found == rows.end() ? nullptr : &found->second;
}

std::optional<StationTable> parseStationTable(const std::string& text, GeometryError& error) {
    StationTable table;
    bool firstRow = true;
    for (const ValueRow& valueRow : valueRows(text)) {
        const int lineNumber = valueRow.line;
        const std::vector<std::string>& values = valueRow.values;
        std::vector<Decimal> numbers;
        for (const std::string_view value : values) {
            if (auto number = parseDecimal(value)) numbers.push_back(*number);
            else break;
        }
        const bool allNumbers = numbers.size() == values.size();
        // firstRow is cleared here as well, so a second row of words is an error and not another
        // heading.
        if (!allNumbers && firstRow) {
            firstRow = false;
            continue;
        }
        firstRow = false;
        if (!allNumbers) {
            // numbers stopped growing at the first value that failed, so its size is that value's
            // index: for "10 5 x" it is 2.
            error = {lineNumber, "'" + std::string(values[numbers.size()]) + "' is not a number"};
            return std::nullopt;
        }
        if (numbers.size() < 2 || numbers.size() > 4) {
            error = {lineNumber, "a row is NUMBER X [Y [Z]], this one has " + std::to_string(numbers.size()) +
                                     (numbers.size() == 1 ? " value" : " values")};
            return std::nullopt;
        }
        StationRow row;
        row.line = lineNumber;
        row.position.x = numbers[1];
        if (numbers.size() > 2) row.position.y = numbers[2];
        if (numbers.size() > 3) row.position.z = numbers[3];
        const std::string key = decimalText(numbers[0]);
        // emplace leaves an earlier row in place, so placed then points to the first one given.
        const auto [placed, added] = table.rows.emplace(key, row);
        if (!added) {
            error = {lineNumber, "station " + key + " is given twice, also on line " + std::to_string(placed->second.line)};
            return std::nullopt;
        }
    }
    if (table.rows.empty()) {
        error = {0, "holds no station rows"};
        return std::nullopt;
    }
    return table;
}

}  // namespace seg2sgy
