#pragma once
// The stations columns: source station, receiver station, time, time minus
// and time plus its uncertainty, one pick a line, one space between.
#include <ostream>
#include <string>
#include <vector>

#include "tavpick/pick_files.h"
#include "tavpick/pick_text.h"
#include "tavpick/survey.h"

namespace tavpick {

// False with error, nothing written, when a pick lies on a trace without
// both stations.
bool writeStations(const Survey& survey, std::ostream& out, std::string& error);

// The first line that is neither blank nor a comment holds five numbers.
bool looksLikeStations(const std::vector<TextLine>& lines);

bool readStations(const std::string& path, const std::vector<TextLine>& lines, std::vector<GivenPick>& picks,
                  std::string& error);

}  // namespace tavpick
