#pragma once
// Reciprocal traces: a shot at A heard at B and a shot at B heard at A
// travel the same path, so their first arrivals take the same time. Picks of
// such pairs that disagree lose the picker's trust.
#include <cstddef>
#include <vector>

#include "tavpick/survey.h"

namespace tavpick {

// Two positions are one station when they lie within this share of the
// smallest receiver spacing of the survey.
constexpr double RECIPROCAL_POSITION_SHARE = 0.05;
// Reciprocal picks further apart than this (and than their uncertainties
// together) disagree.
constexpr double RECIPROCAL_TOLERANCE = 0.002;

// Named apart from the pick files' ReciprocalPair, which also holds the
// difference: two records of one name in one namespace break the program.
struct SwappedTraces {
    std::size_t first = 0, second = 0;  // trace indices of the survey, first < second
};

// Every pair of traces whose source and receiver positions are swapped, in
// order of their first trace, then their second.
std::vector<SwappedTraces> reciprocalPairs(const Survey& survey);

// Both picks of a disagreeing pair become untrusted, each at least half
// their difference uncertain.
void reviewReciprocalPicks(Survey& survey);

}  // namespace tavpick
