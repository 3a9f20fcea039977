#include "cli/option_values.h"

#include "cli/usage_error.h"

namespace cli {

std::size_t wordChoice(const std::string& value, const char* option, std::initializer_list<const char*> words) {
    std::size_t index = 0;
    std::string list;
    for (const char* word : words) {
        if (value == word) return index;
        list += (index == 0 ? "" : index + 1 == words.size() ? " or " : ", ") + std::string(word);
        ++index;
    }
    throw UsageError{std::string(option) + " takes " + list + ", not '" + value + "'"};
}

void needsFileName(const std::optional<std::string>& value, const char* option) {
    if (value && value->empty()) throw UsageError{std::string("option '") + option + "' needs a file name, not ''"};
}

}  // namespace cli
