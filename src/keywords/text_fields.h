#pragma once
// Texts of the keyword file and of descriptor strings: letter case is ignored
// (cli/letter_case.h), and fields are cut at blanks only (a tab is a character).
#include <optional>
#include <string_view>

namespace keywords {

// The next field of `rest` (runs of blanks are one separator), taken off it.
inline std::optional<std::string_view> nextField(std::string_view& rest) {
    const std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        rest = {};
        return std::nullopt;
    }
    rest.remove_prefix(start);
    const std::size_t end = rest.find(' ');
    const std::string_view field = rest.substr(0, end);
    rest.remove_prefix(field.size());
    return field;
}

}  // namespace keywords
