#pragma once
// One line per record with chosen header words, aligned or as CSV.
#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tavfile/record_range.h"
#include "tavfile/tav_walk.h"

namespace tavinfo {

inline const std::vector<int> DEFAULT_LISTED_WORDS = {2, 6, 8, 14, 15, 58, 59, 88, 92};

using tavfile::parseRecordRange;
using tavfile::RecordRange;

// "2,6,58-60" -> 2 6 58 59 60; words 1..120, in the order given. nullopt
// with error set when the list is malformed.
std::optional<std::vector<int>> parseWordList(const std::string& text, std::string& error);

enum class ListingStyle { ALIGNED, CSV };

// Prints the header line and the records in range; walks no further than
// the range needs.
tavfile::WalkResult listHeaders(std::istream& in, std::ostream& out, const std::vector<int>& words, RecordRange range,
                       ListingStyle style);

}  // namespace tavinfo
