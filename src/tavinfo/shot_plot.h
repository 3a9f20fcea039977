#pragma once
// One shot record drawn as a wiggle-trace plot with variable-area fill.
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "tavinfo/display_gain.h"
#include "tavinfo/inspected_trace.h"
#include "tavinfo/seg2_input.h"
#include "tavinfo/segy_input.h"
#include "tavfile/tav_walk.h"

namespace tavinfo {

enum class ShotChoice { FIRST_SSN, SSN, FILE_NUMBER };

struct ShotSelection {
    ShotChoice choice = ShotChoice::FIRST_SSN;
    std::int16_t value = 0;  // the SSN or the file number (word 6)
};

enum class Normalization { TRACE, SHOT };

constexpr int MIN_PLOT_SIDE = 200;
constexpr int MAX_PLOT_SIDE = 16000;

enum class TraceAxis { CHANNEL, OFFSET };

struct PlotOptions {
    Normalization normalization = Normalization::TRACE;
    DisplayGains gains;
    bool fill = false;  // variable area: the positive lobes filled
    TraceAxis axis = TraceAxis::CHANNEL;
    int width = 1200;
    int height = 800;
    std::string title;  // usually the file name
};

// A mark drawn across a trace over its wiggle (tavpick's picks): a short bar
// at a time, in its colour.
struct PlotMark {
    double timeMs = 0;
    double red = 0, green = 0, blue = 0;
};

// One trace as the plot needs it. A trace of up to two samples per pixel row
// keeps its samples; a longer one keeps the smallest and largest value of
// each pixel row, so a shot takes memory of the order of the picture
// whatever the length of its traces.
struct PlotTrace {
    std::int64_t number = 0;        // from 1, in the file
    std::int64_t channel = 0;
    bool dead = false;              // drawn as a thin grey line
    double intervalUs = 0;          // 0 or below: unknown
    double delayMs = 0;
    std::optional<double> offset;
    std::int64_t sampleCount = 0;
    double peak = 0;                // largest magnitude after the gains
    bool envelope = false;          // values holds min, max pairs, one per row
    std::vector<float> values;      // after the gains; non-finite samples held as 0
    std::string finding;            // a quality finding, drawn in red
    std::vector<PlotMark> marks;    // none in tavinfo's own plots
};

struct ShotGather {
    std::vector<PlotTrace> traces;  // in file order
    int rows = 1;                   // pixel rows an envelope spans
    std::string shotName;           // "SSN 7", for the line that reports the plot
    std::vector<std::string> titleParts;  // after the file name: "SSN 7", "file 3"
    tavfile::WalkResult walk;
};

// The traces of the chosen field record or ensemble of a SEG-Y file; error
// set when samples could not be read.
ShotGather collectSegyShot(const SegyFile& segy, SegyShotKey key, std::int64_t value, const PlotOptions& options,
                           SegyWalk& walk, std::string& error);

// The traces of a SEG-2 file, loaded whole, as one shot named name.
ShotGather collectSeg2Shot(std::vector<Seg2LoadedTrace>& loaded, const std::string& name, const PlotOptions& options);

// Pixel rows the traces of a plot of options' size span.
int plotRows(const PlotOptions& options);

// The trace with the gains applied to its full samples, then reduced to
// rows pixel rows.
PlotTrace reduceTrace(InspectedTrace trace, int rows, const DisplayGains& gains);

// A trace reduced from pieces given in order, for traces too long to hold:
// only with gains that act sample by sample (gainsNeedWholeTrace false).
struct TraceReduction {
    PlotTrace trace;
    int rows = 1;
    TraceTiming timing;
    DisplayGains gains;
    std::int64_t seen = 0;  // samples given so far
};
// trace's samples are not used; sampleCount says how many will come.
TraceReduction startReduction(const InspectedTrace& trace, std::int64_t sampleCount, int rows, const DisplayGains& gains);
void reducePiece(TraceReduction& reduction, std::vector<float>& piece);
PlotTrace finishReduction(TraceReduction& reduction);

// The traces of the chosen shot of a TAV file, from the whole file, reduced
// for a plot of options' height.
ShotGather collectShot(std::istream& in, ShotSelection selection, const PlotOptions& options);

// The findings of the quality checks (traces matched by number) written on
// the gather's traces; the checks of the gather's traces alone returned.
std::vector<TraceQuality> markFindings(ShotGather& gather, const std::vector<TraceQuality>& checked);

// The picture's title: the file name, what the gather is and how many traces;
// then what was done to the amplitudes.
struct PlotTitle {
    std::string main;
    std::string amplitudes;
};
PlotTitle plotTitleOf(const ShotGather& gather, const PlotOptions& options);

// Writes the gather as a PNG, through a temporary file beside pngPath that is
// synced and renamed into place, so a failure leaves no picture behind (on
// SIGINT, SIGTERM or SIGHUP the file is removed, then the program ends by the
// signal); false with error set when it cannot.
bool plotShot(const ShotGather& gather, const PlotOptions& options, const std::string& pngPath, std::string& error);

// Where plotShot draws a mark at timeMs on gather.traces[trace]: the middle
// of its bar; nullopt when the time cannot be placed (outside the time axis,
// or the axis counts samples and the trace has no interval).
struct PlotPoint {
    double x = 0, y = 0;
};
std::optional<PlotPoint> markPoint(const ShotGather& gather, const PlotOptions& options, std::size_t trace,
                                   double timeMs);

// text with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string validUtf8(const std::string& text);

}  // namespace tavinfo
