#pragma once
// A range of records chosen on the command line, numbered from 1.
#include <cstdint>
#include <optional>
#include <string>

namespace tavfile {

// Records first..last; last 0 means up to the end.
struct RecordRange {
    std::int64_t first = 1;
    std::int64_t last = 0;

    bool contains(std::int64_t record) const { return record >= first && (last == 0 || record <= last); }
    bool isLast(std::int64_t record) const { return last != 0 && record >= last; }
};


// "1-10", "5" or "5-". nullopt with error set when the text is malformed.
std::optional<RecordRange> parseRecordRange(const std::string& text, std::string& error);

}  // namespace tavfile
