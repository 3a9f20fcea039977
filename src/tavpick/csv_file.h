#pragma once
// The CSV table: a heading, then one row per trace (picked or not) with its
// file, record, channel, positions, offset, pick and stations.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tavpick/pick_files.h"
#include "tavpick/survey.h"

namespace tavpick {

// The heading written; a table read needs time and either the four
// source_x, source_y, receiver_x, receiver_y or the two station columns, in
// any order and any letter case, other columns ignored.
extern const char* const CSV_HEADING;

void writeCsv(const Survey& survey, std::ostream& out);

// The first record (after a byte order mark) has a column named time.
bool looksLikeCsv(std::string_view text);

bool readCsv(const std::string& path, std::string_view text, std::vector<GivenPick>& picks, std::string& error);

}  // namespace tavpick
