#pragma once
// The options a SEG-2 survey is read with, as seg2sgy and tavpick both take
// them: the unit, the position and correction files, how rows are found and
// how DELAY is read. Each piece checks its options and sets them in Options;
// a wrong one is thrown as a cli::UsageError. seg2sgy checks its own options
// between the pieces, so a run with two wrong options tells the same first.
#include <optional>
#include <string>

#include "seg2sgy/options.h"

namespace seg2sgy {

// The seven options' texts as given, unread.
struct SurveyOptionTexts {
    std::optional<std::string> units, sources, receivers, sourcesBy, receiversBy, corrections, delayAs;
};

// --units metres|feet
void readUnits(const SurveyOptionTexts& texts, Options& options);
// --sources FILE, --receivers FILE
void readPositionFiles(const SurveyOptionTexts& texts, Options& options);
// --corrections FILE
void readCorrectionsFile(const SurveyOptionTexts& texts, Options& options);
// --delay-as standard|pretrigger
void readDelayAs(const SurveyOptionTexts& texts, Options& options);
// --sources-by file|station, --receivers-by channel|station, each with its
// file.
void readRowMatching(const SurveyOptionTexts& texts, Options& options);

// All of them, in that order.
void readSurveyOptions(const SurveyOptionTexts& texts, Options& options);

}  // namespace seg2sgy
