#include "tavpick/pick_files.h"

namespace tavpick {

std::optional<PickFormat> formatOfPath(const std::string&) { return std::nullopt; }

bool writePicks(const Survey&, PickFormat, const WriteSettings&, std::ostream&, std::string& error, std::string&) {
    error = "not built yet";
    return false;
}

bool readPicks(const std::string&, const std::string&, std::vector<GivenPick>&, std::string& error) {
    error = "not built yet";
    return false;
}

std::vector<GivenPick> joinPicks(Survey&, const std::vector<GivenPick>& given) { return given; }

Comparison comparePicks(const Survey&, const Survey&, std::ostream&) { return {}; }
void printComparison(const Comparison&, std::ostream&) {}
Reciprocity checkReciprocity(const Survey&) { return {}; }
void printReciprocity(const Survey&, const Reciprocity&, double, std::ostream&) {}

}  // namespace tavpick
