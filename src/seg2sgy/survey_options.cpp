#include "seg2sgy/survey_options.h"

#include "cli/option_values.h"
#include "cli/usage_error.h"

namespace seg2sgy {

void readUnits(const SurveyOptionTexts& texts, Options& options) {
    if (texts.units)
        options.units = cli::wordChoice(*texts.units, "--units", {"metres", "feet"}) == 0 ? UnitReading::METRES
                                                                                       : UnitReading::FEET;
}

void readPositionFiles(const SurveyOptionTexts& texts, Options& options) {
    cli::needsFileName(texts.sources, "--sources");
    cli::needsFileName(texts.receivers, "--receivers");
    options.sources = texts.sources;
    options.receivers = texts.receivers;
}

void readCorrectionsFile(const SurveyOptionTexts& texts, Options& options) {
    cli::needsFileName(texts.corrections, "--corrections");
    options.corrections = texts.corrections;
}

void readDelayAs(const SurveyOptionTexts& texts, Options& options) {
    if (!texts.delayAs) return;
    options.delayAs = cli::wordChoice(*texts.delayAs, "--delay-as", {"standard", "pretrigger"}) == 0
                          ? DelayAs::STANDARD
                          : DelayAs::PRETRIGGER;
    options.delayAsGiven = true;
}

void readRowMatching(const SurveyOptionTexts& texts, Options& options) {
    if (texts.sourcesBy) {
        if (!texts.sources) throw cli::UsageError{"--sources-by goes with --sources"};
        options.sourcesBy = cli::wordChoice(*texts.sourcesBy, "--sources-by", {"file", "station"}) == 0
                                ? SourcesBy::FILE_NUMBER
                                : SourcesBy::STATION;
    }
    if (texts.receiversBy) {
        if (!texts.receivers) throw cli::UsageError{"--receivers-by goes with --receivers"};
        options.receiversBy = cli::wordChoice(*texts.receiversBy, "--receivers-by", {"channel", "station"}) == 0
                                  ? ReceiversBy::CHANNEL
                                  : ReceiversBy::STATION;
    }
}

void readSurveyOptions(const SurveyOptionTexts& texts, Options& options) {
    readUnits(texts, options);
    readPositionFiles(texts, options);
    readCorrectionsFile(texts, options);
    readDelayAs(texts, options);
    readRowMatching(texts, options);
}

}  // namespace seg2sgy
