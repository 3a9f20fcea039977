#pragma once
// What the pick files and the checks measure on a survey's positions: the
// one millimetre that makes two positions one, distances, and the name a
// trace goes by on the console.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tavpick/survey.h"

namespace tavpick {

// A position that is there and finite in x, y and z: the others are taken
// as unknown.
bool usable(const std::optional<Point>& point);

// One millimetre in the survey's units (feet when it says "ft", else metres).
double oneMillimetre(const Survey& survey);

double horizontalDistance(const Point& a, const Point& b);
double distance3d(const Point& a, const Point& b);

// The median of values (the mean of the middle two for an even count), 0
// for none. values is reordered.
double medianOf(std::vector<double>& values);

// "FILE record R channel C"
std::string traceName(const Survey& survey, std::size_t trace);

// The traces with a pick that lack a source or a receiver position: how many
// and the first (its index), for a refusal.
struct MissingCount {
    std::size_t count = 0, first = 0;
};
MissingCount picksWithoutPositions(const Survey& survey);

}  // namespace tavpick
