#pragma once
// The pick files: the unified data format (.sgt), the stations columns and
// the CSV table, written from a survey and read back as given picks.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tavpick/survey.h"

namespace tavpick {

enum class PickFormat { SGT, STATIONS, CSV };

// The format an extension names (.sgt, .csv), else nullopt.
std::optional<PickFormat> formatOfPath(const std::string& path);

struct WriteSettings {
    bool threeD = false;  // --3d: x y z points
};

// Writes the survey's picks to out. False with error set when the format
// cannot be written (stations: a trace with a pick but no station); nothing
// is then written. note: a line to tell, such as how 2-D x was measured.
bool writePicks(const Survey& survey, PickFormat format, const WriteSettings& settings, std::ostream& out,
                std::string& error, std::string& note);

// A pick read from a file, before it joins a trace: by positions (sgt, csv)
// or by stations (stations).
struct GivenPick {
    std::optional<Point> source, receiver;
    // The sgt form in 2-D: source->x and receiver->x are line coordinates
    // (lineCoordinate), z the elevation, y unused.
    bool alongLine = false;
    std::string sourceStation, receiverStation;
    Pick pick;
    std::string where;  // "FILE line N", to name it when it joins no trace
};

// Reads any of the three forms, told by its contents. False with error set
// ("FILE: line N: ...") on a line that is none of them.
bool readPicks(const std::string& path, const std::string& text, std::vector<GivenPick>& picks, std::string& error);

// Joins given picks to the survey's traces: by positions within 1 mm (x and
// y, or the 2-D line coordinate the sgt form uses), else by stations. Traces
// no pick joins get NOT_GIVEN; the picks that join no trace are returned.
std::vector<GivenPick> joinPicks(Survey& survey, const std::vector<GivenPick>& given);

// --compare: per trace the difference, then the share within 1 ms and the median.
struct Comparison {
    std::size_t traces = 0;        // traces with a pick in both sets
    std::size_t onlyMade = 0, onlyOther = 0;
    std::size_t within1ms = 0;
    double median = 0;             // of |difference|, seconds
    double largest = 0;
};
Comparison comparePicks(const Survey& survey, const Survey& other, std::ostream& perTrace);
// otherFile: the --compare file, as the line names it.
void printComparison(const Comparison& comparison, const std::string& otherFile, std::ostream& out);

// Reciprocity: traces whose source and receiver positions are swapped
// (within 5 % of the smallest station spacing), and their time differences.
struct ReciprocalPair {
    std::size_t a = 0, b = 0;  // trace indices
    double difference = 0;     // seconds, time of a minus time of b
};
struct Reciprocity {
    std::vector<ReciprocalPair> pairs;
    double median = 0, largest = 0;  // of |difference|
};
Reciprocity checkReciprocity(const Survey& survey);
// One line with the count, median and largest, then each pair over limit
// seconds on its own line.
void printReciprocity(const Survey& survey, const Reciprocity& reciprocity, double limit, std::ostream& out);

}  // namespace tavpick
