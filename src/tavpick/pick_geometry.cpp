#include "tavpick/pick_geometry.h"

#include <algorithm>
#include <cmath>

namespace tavpick {

bool usable(const std::optional<Point>& point) {
    return point && std::isfinite(point->x) && std::isfinite(point->y) && std::isfinite(point->z);
}

double oneMillimetre(const Survey& survey) { return survey.units == "ft" ? 0.001 / 0.3048 : 0.001; }

double horizontalDistance(const Point& a, const Point& b) { return std::hypot(a.x - b.x, a.y - b.y); }

double distance3d(const Point& a, const Point& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

double medianOf(std::vector<double>& values) {
    if (values.empty()) return 0;
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
    const double upper = values[middle];
    if (values.size() % 2 == 1) return upper;
    const double lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle));
    return (lower + upper) / 2;
}

std::string traceName(const Survey& survey, std::size_t trace) {
    const TraceInfo& info = survey.traces[trace];
    const std::string file = info.file < survey.files.size() ? survey.files[info.file] : "?";
    return file + " record " + std::to_string(info.record) + " channel " + std::to_string(info.channel);
}

MissingCount picksWithoutPositions(const Survey& survey) {
    MissingCount missing;
    for (std::size_t i = 0; i < survey.traces.size() && i < survey.picks.size(); ++i) {
        const TraceInfo& trace = survey.traces[i];
        if (!survey.picks[i].pick || (usable(trace.source) && usable(trace.receiver))) continue;
        if (missing.count++ == 0) missing.first = i;
    }
    return missing;
}

}  // namespace tavpick
