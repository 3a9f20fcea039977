// --compare: the picks made (or given) against another set joined to the
// same traces.
#include <algorithm>
#include <cmath>

#include "tavpick/pick_files.h"
#include "tavpick/pick_geometry.h"
#include "tavpick/pick_text.h"

namespace tavpick {

namespace {

// 1 ms, with a nanosecond's room for the rounding of times read as decimals.
constexpr double AGREEMENT = 0.001 + 1e-9;

}  // namespace

Comparison comparePicks(const Survey& survey, const Survey& other, std::ostream& perTrace) {
    Comparison comparison;
    std::vector<double> differences;
    const std::size_t traces = std::min({survey.traces.size(), survey.picks.size(), other.picks.size()});
    for (std::size_t i = 0; i < traces; ++i) {
        const std::optional<Pick>& made = survey.picks[i].pick;
        const std::optional<Pick>& theirs = other.picks[i].pick;
        if (made && !theirs) ++comparison.onlyMade;
        if (!made && theirs) ++comparison.onlyOther;
        if (!made || !theirs) continue;
        const double difference = made->time - theirs->time;
        perTrace << "tavpick: " << traceName(survey, i) << ": made " << millisecondsText(made->time) << " ms, other "
                 << millisecondsText(theirs->time) << " ms, difference " << millisecondsText(difference) << " ms\n";
        differences.push_back(std::abs(difference));
        if (std::abs(difference) <= AGREEMENT) ++comparison.within1ms;
        comparison.largest = std::max(comparison.largest, std::abs(difference));
    }
    comparison.traces = differences.size();
    comparison.median = medianOf(differences);
    return comparison;
}

void printComparison(const Comparison& comparison, const std::string& otherFile, std::ostream& out) {
    out << "tavpick: compared " << comparison.traces << (comparison.traces == 1 ? " pick" : " picks");
    if (comparison.traces > 0) {
        const double share = 100.0 * static_cast<double>(comparison.within1ms) / static_cast<double>(comparison.traces);
        out << ": " << decimalText(share, 1) << " % within 1 ms, median difference "
            << millisecondsText(comparison.median) << " ms, largest " << millisecondsText(comparison.largest) << " ms";
    }
    out << "; " << comparison.onlyMade << " only here, " << comparison.onlyOther << " only in " << otherFile << '\n';
}

}  // namespace tavpick
