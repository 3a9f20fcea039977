#pragma once
// The records every part of tavpick shares: a trace as the picker and the
// pick files see it, one shot's gather, a pick, and the whole survey.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavpick {

// A position in the survey's units; z the elevation (0 when none is known).
struct Point {
    double x = 0, y = 0, z = 0;
};

// Why a trace gets no pick.
enum class NoPick {
    NONE,            // it has a pick
    DEAD,            // trace identification 2 (a kill correction included)
    ZEROS,           // every sample 0
    UNREADABLE,      // its samples could not be read
    NO_ARRIVAL,      // nothing stands out of the noise
    OUTSIDE_WINDOW,  // the arrival lies outside the search window
    NEAR_OFFSET,     // inside the minimum offset
    NOT_GIVEN,       // --picks: no given pick joins it
};

struct TraceInfo {
    std::size_t file = 0;          // index into Survey::files
    std::size_t indexInFile = 0;   // from 0, in its file
    std::int64_t record = 0;       // field record number (SEG-Y bytes 9-12)
    std::int64_t channel = 0;      // bytes 13-16
    std::optional<Point> source, receiver;
    // Decimal text, empty when the trace has none: the SOURCE_STATION_NUMBER /
    // RECEIVER_STATION_NUMBER strings or the station table's row matched; SEG-Y:
    // the source station of bytes 17-20.
    std::string sourceStation, receiverStation;
    double firstSample = 0;  // seconds after the shot of sample 0
    double interval = 0;     // seconds between samples
    std::uint32_t samples = 0;
    NoPick dead = NoPick::NONE;  // DEAD, ZEROS or UNREADABLE before picking
};

// The traces of one shot record: one SEG-2 file, or the consecutive traces
// of one field record of a SEG-Y file.
struct Gather {
    std::vector<TraceInfo> traces;
    std::vector<std::vector<float>> samples;  // one per trace; empty for a dead trace
};

struct Pick {
    double time = 0;         // seconds after the shot
    double uncertainty = 0;  // seconds
    bool trusted = false;
};

struct TracePick {
    std::optional<Pick> pick;
    NoPick reason = NoPick::NO_ARRIVAL;  // NONE when pick is set
};

// Every trace of the run and its pick, in input order.
struct Survey {
    std::vector<std::string> files;  // the inputs as given
    std::vector<TraceInfo> traces;
    std::vector<TracePick> picks;    // one per trace
    std::string units;               // "m", "ft", or empty when the inputs do not say
};

// The 2-D coordinate of a point: its x when every source and receiver of the
// survey has the same y (a local line coordinate), else its distance along
// the straight line through the first and the last receiver, from the first.
struct LineFrame {
    bool alongLine = false;   // false: x as it is
    Point origin;             // the first receiver
    double ux = 1, uy = 0;    // unit vector towards the last receiver
};
LineFrame lineFrameOf(const Survey& survey);
double lineCoordinate(const LineFrame& frame, const Point& point);

}  // namespace tavpick
