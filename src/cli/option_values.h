#pragma once
// Option values checked in the one wording the companions share: a word
// from a list, a file name that is not empty. A wrong one is thrown as a
// UsageError.
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>

namespace cli {

// The index of value among words; else "OPTION takes A, B or C, not 'X'".
std::size_t wordChoice(const std::string& value, const char* option, std::initializer_list<const char*> words);

// A file name given empty: "option 'OPTION' needs a file name, not ''".
void needsFileName(const std::optional<std::string>& value, const char* option);

}  // namespace cli
