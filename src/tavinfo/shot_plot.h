#pragma once
// One shot record drawn as a wiggle-trace plot with variable-area fill.
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "tavinfo/tav_walk.h"

namespace tavinfo {

enum class ShotChoice { FIRST_SSN, SSN, FILE_NUMBER };

struct ShotSelection {
    ShotChoice choice = ShotChoice::FIRST_SSN;
    std::int16_t value = 0;  // the SSN or the file number (word 6)
};

struct ShotGather {
    std::vector<TavRecord> traces;  // in file order
    WalkResult walk;
};

// The records of the chosen shot, from the whole file.
ShotGather collectShot(std::istream& in, ShotSelection selection);

enum class Normalization { TRACE, SHOT };

constexpr int MIN_PLOT_SIDE = 200;
constexpr int MAX_PLOT_SIDE = 16000;

struct PlotOptions {
    Normalization normalization = Normalization::TRACE;
    int width = 1200;
    int height = 800;
    std::string title;  // usually the file name
};

// Writes the gather as a PNG; false with error set when it cannot.
bool plotShot(const ShotGather& gather, const PlotOptions& options, const std::string& pngPath, std::string& error);

}  // namespace tavinfo
