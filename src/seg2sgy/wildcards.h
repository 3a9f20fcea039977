#pragma once
// Windows hands a program its command line unexpanded: `*.dat` is expanded
// here, sorted by name, as a Unix shell would have done.
#include <string>
#include <string_view>
#include <vector>

namespace seg2sgy {

// '*' any run of characters, '?' one, letters ignoring case; a leading '.'
// only by a pattern that starts with one.
bool matchesWildcard(std::string_view pattern, std::string_view name);

// Each word with '*' or '?' in its last part becomes the names it matches in
// its directory, sorted; a word that matches nothing stays as it is (and is
// then refused as a file that cannot be opened).
std::vector<std::string> expandWildcards(const std::vector<std::string>& words);

}  // namespace seg2sgy
