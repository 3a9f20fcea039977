#pragma once
// The unified data format (.sgt) of the open inversion codes: the shot and
// geophone points once each, then source index, geophone index, time and
// uncertainty per pick.
#include <ostream>
#include <string>
#include <vector>

#include "tavpick/pick_files.h"
#include "tavpick/pick_text.h"
#include "tavpick/survey.h"

namespace tavpick {

// Points: every source and receiver position of the survey (picked or not),
// positions within 1 mm one point (the first met kept), ordered by the
// written x, ties as first met. Measurements in trace order. False with
// error when a pick lies on a trace without both positions.
bool writeSgt(const Survey& survey, bool threeD, std::ostream& out, std::string& error, std::string& note);

// The first line that is not blank is a count: digits, then nothing or '#'.
bool looksLikeSgt(const std::vector<TextLine>& lines);

bool readSgt(const std::string& path, const std::vector<TextLine>& lines, std::vector<GivenPick>& picks,
             std::string& error);

}  // namespace tavpick
