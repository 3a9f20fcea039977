#include "seg2sgy/wildcards.h"

#include <algorithm>

#include "cli/letter_case.h"
#include "platform/platform.h"

namespace seg2sgy {

namespace {

bool matchFrom(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0, starAt = std::string_view::npos, resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && cli::sameLetterIgnoringCase(pattern[p], name[n])))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

bool matchesWildcard(std::string_view pattern, std::string_view name) {
    if (!name.empty() && name.front() == '.' && (pattern.empty() || pattern.front() != '.')) return false;
    return matchFrom(pattern, name);
}

std::vector<std::string> expandWildcards(const std::vector<std::string>& words) {
    std::vector<std::string> expanded;
    for (const std::string& word : words) {
        const std::size_t slash = word.find_last_of("/\\");
        const std::string directory = slash == std::string::npos ? "" : word.substr(0, slash + 1);
        const std::string pattern = word.substr(directory.size());
        std::vector<std::string> names;
        // A wildcard in the directory part is not expanded; such a word, like one whose directory
        // cannot be listed, stays as it was.
        if (pattern.find_first_of("*?") != std::string::npos && directory.find_first_of("*?") == std::string::npos &&
            !platform::listDirectory(directory.empty() ? "." : directory, names)) {
            std::erase_if(names, [&](const std::string& name) { return !matchesWildcard(pattern, name); });
        } else {
            names.clear();
        }
        if (names.empty()) {
            expanded.push_back(word);
            continue;
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) expanded.push_back(directory + name);
    }
    return expanded;
}

}  // namespace seg2sgy
