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

enum class Normalization { TRACE, SHOT };

constexpr int MIN_PLOT_SIDE = 200;
constexpr int MAX_PLOT_SIDE = 16000;

struct PlotOptions {
    Normalization normalization = Normalization::TRACE;
    int width = 1200;
    int height = 800;
    std::string title;  // usually the file name
};

// One trace as the plot needs it. A trace of up to two samples per pixel row
// keeps its samples; a longer one keeps the smallest and largest value of
// each pixel row, so a shot takes memory of the order of the picture
// whatever the length of its traces.
struct PlotTrace {
    std::int16_t channel = 0;       // word 8
    std::int16_t kind = 0;          // word 15
    std::int16_t interval = 0;      // word 59
    std::int16_t fileNumber = 0;    // word 6
    std::int16_t ssn = 0;           // word 92
    std::int64_t sampleCount = 0;   // word 58
    double peak = 0;                // largest finite magnitude
    bool envelope = false;          // values holds min, max pairs, one per row
    std::vector<float> values;      // non-finite samples held as 0
};

struct ShotGather {
    std::vector<PlotTrace> traces;  // in file order
    int rows = 1;                   // pixel rows an envelope spans
    WalkResult walk;
};

// The traces of the chosen shot, from the whole file, reduced for a plot of
// options' height.
ShotGather collectShot(std::istream& in, ShotSelection selection, const PlotOptions& options);

// Writes the gather as a PNG, through a temporary file beside pngPath that is
// synced and renamed into place, so a failure leaves no picture behind (on
// SIGINT, SIGTERM or SIGHUP the file is removed, then the program ends by the
// signal); false with error set when it cannot.
bool plotShot(const ShotGather& gather, const PlotOptions& options, const std::string& pngPath, std::string& error);

// text with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string validUtf8(const std::string& text);

}  // namespace tavinfo
