#include "seg2sgy/geometry.h"

#include <cmath>
#include <vector>

namespace seg2sgy {

const StationRow* StationTable::find(const Decimal& station) const {
    const auto found = rows.find(decimalText(station));
    return found == rows.end() ? nullptr : &found->second;
}

bool stationBefore(const std::string& a, const std::string& b) {
    const auto x = parseDecimal(a), y = parseDecimal(b);
    if (!x || !y) return x.has_value() && !y.has_value();
    return compareDecimals(*x, *y) < 0;
}

namespace {

bool isNonFiniteWord(std::string_view value) {
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) value.remove_prefix(1);
    const auto is = [&](std::string_view word) {
        if (value.size() != word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i)
            if ((value[i] >= 'A' && value[i] <= 'Z' ? value[i] - 'A' + 'a' : value[i]) != word[i]) return false;
        return true;
    };
    return is("nan") || is("inf") || is("infinity");
}

// The values of a row as numbers; false with why set at the first that is
// none, or no finite one.
bool readNumbers(const std::vector<std::string>& values, std::vector<Decimal>& numbers, std::string& why) {
    for (const std::string& value : values) {
        if (const auto reason = notFinite(value)) {
            why = "'" + value + "' " + *reason;
            return false;
        }
        const auto number = parseDecimal(value);
        if (!number) {
            why = "'" + value + "' is not a number";
            return false;
        }
        numbers.push_back(*number);
    }
    return true;
}

}  // namespace

std::optional<std::string> notFinite(std::string_view value) {
    if (isNonFiniteWord(value)) return "is not a finite number";
    const auto number = parseDecimal(value);
    if (number && !std::isfinite(toDouble(*number))) return "is beyond the range of a double";
    return std::nullopt;
}

std::optional<StationTable> parseStationTable(const std::string& text, GeometryError& error) {
    StationTable table;
    bool firstRow = true;
    for (const ValueRow& valueRow : valueRows(text)) {
        const int lineNumber = valueRow.line;
        const std::vector<std::string>& values = valueRow.values;
        // A heading names its columns: its first value is a word, where a
        // row's is a station number ("nan" is neither, and is refused).
        const bool heading = firstRow && !parseDecimal(values[0]) && !isNonFiniteWord(values[0]);
        firstRow = false;
        if (heading) continue;
        std::vector<Decimal> numbers;
        std::string why;
        if (!readNumbers(values, numbers, why)) {
            error = {lineNumber, why};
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
        row.station = values[0];
        row.values = values[1] + " " + (values.size() > 2 ? values[2] : "0") + " " + (values.size() > 3 ? values[3] : "0");
        const std::string key = decimalText(numbers[0]);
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
