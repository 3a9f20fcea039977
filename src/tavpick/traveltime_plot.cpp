// The travel-time picture: every shot's picks against receiver position, one
// line per shot, time growing upwards from the position axis, where each
// shot's source stands as a triangle.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>

#include "tavinfo/picture_drawing.h"
#include "tavinfo/shot_plot.h"
#include "tavpick/pictures.h"

namespace tavpick {

namespace {

constexpr double MARGIN_LEFT = 78;
constexpr double MARGIN_RIGHT = 28;
constexpr double MARGIN_TOP = 64;
constexpr double MARGIN_BOTTOM = 56;
constexpr double TITLE_FONT = 15;
constexpr double LABEL_FONT = 11;
constexpr double PICK_RADIUS = 4;
constexpr double SOURCE_HALF_WIDTH = 8;
constexpr double SOURCE_HEIGHT = 14;

// A qualitative palette whose neighbours differ in hue and lightness.
constexpr std::array<Colour, 10> PALETTE{{{0x1f, 0x77, 0xb4}, {0xff, 0x7f, 0x0e}, {0x2c, 0xa0, 0x2c},
                                          {0xd6, 0x27, 0x28}, {0x94, 0x67, 0xbd}, {0x8c, 0x56, 0x4b},
                                          {0xe3, 0x77, 0xc2}, {0x7f, 0x7f, 0x7f}, {0xbc, 0xbd, 0x22},
                                          {0x17, 0xbe, 0xcf}}};

// The words drawn into the picture, never printed.
struct PictureWords {
    const char *untrusted, *unplaced, *alongLine, *position;
};
constexpr PictureWords WORDS{" untrusted", " without a receiver position", "position along the line", "position"};

struct CurvePoint {
    double position = 0;
    std::optional<Pick> pick;
};

// One shot: its source's position, its traces' receivers in order along
// the line.
struct ShotCurve {
    std::optional<double> source;
    std::vector<CurvePoint> points;
    std::size_t colour = 0;  // its place along the line, for shotColour
};

struct Curves {
    std::vector<ShotCurve> shots;
    std::size_t picks = 0, untrusted = 0;
    std::size_t unplaced = 0;  // picks of traces without a receiver position
};

std::optional<double> finite(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// The shots' colours in the order of their sources along the line (shots
// without a source last, ties in input order): the same picture whatever
// order the files were named in.
void colourAlongTheLine(std::vector<ShotCurve>& shots) {
    std::vector<std::size_t> order(shots.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (!shots[a].source || !shots[b].source) return shots[a].source.has_value() && !shots[b].source;
        return *shots[a].source < *shots[b].source;
    });
    for (std::size_t place = 0; place < order.size(); ++place) shots[order[place]].colour = place;
}

// A shot is the consecutive traces of one file and field record.
Curves curvesOf(const Survey& survey) {
    Curves curves;
    const LineFrame frame = lineFrameOf(survey);
    for (std::size_t i = 0; i < survey.traces.size(); ++i) {
        const TraceInfo& trace = survey.traces[i];
        const bool newShot = i == 0 || trace.file != survey.traces[i - 1].file ||
                             trace.record != survey.traces[i - 1].record;
        if (newShot) curves.shots.emplace_back();
        ShotCurve& shot = curves.shots.back();
        if (!shot.source && trace.source) shot.source = finite(lineCoordinate(frame, *trace.source));
        std::optional<Pick> pick;
        if (i < survey.picks.size() && survey.picks[i].pick && std::isfinite(survey.picks[i].pick->time * 1000.0)) {
            pick = survey.picks[i].pick;
        }
        if (pick) {
            ++curves.picks;
            if (!pick->trusted) ++curves.untrusted;
        }
        const std::optional<double> position =
            trace.receiver ? finite(lineCoordinate(frame, *trace.receiver)) : std::nullopt;
        if (!position) {
            if (pick) ++curves.unplaced;
            continue;
        }
        shot.points.push_back({*position, pick});
    }
    for (ShotCurve& shot : curves.shots) {
        std::stable_sort(shot.points.begin(), shot.points.end(),
                         [](const CurvePoint& a, const CurvePoint& b) { return a.position < b.position; });
    }
    colourAlongTheLine(curves.shots);
    return curves;
}

// Where the picture puts positions (along x) and times (ms, upwards).
struct TravelFrame {
    double left = MARGIN_LEFT, top = MARGIN_TOP, width = 0, height = 0;
    double xMin = 0, xMax = 1, tMin = 0, tMax = 1;
    double timeStep = 1;

    double xOf(double position) const { return left + (position - xMin) / (xMax - xMin) * width; }
    double yOf(double timeMs) const { return top + height - (timeMs - tMin) / (tMax - tMin) * height; }
};

// A range widened where it is empty, and padded by a share of its length.
std::pair<double, double> paddedRange(double low, double high, double share) {
    if (!(high > low)) return {low - 1, high + 1};
    const double pad = (high - low) * share;
    return {low - pad, high + pad};
}

TravelFrame travelFrameOf(const Curves& curves, const PictureSettings& settings) {
    TravelFrame frame;
    frame.width = settings.width - MARGIN_LEFT - MARGIN_RIGHT;
    frame.height = settings.height - MARGIN_TOP - MARGIN_BOTTOM;
    std::optional<double> low, high;
    double latest = 0, earliest = 0;  // ms; time 0 always shown, where the sources stand
    auto see = [&](double position) {
        low = std::min(low.value_or(position), position);
        high = std::max(high.value_or(position), position);
    };
    for (const ShotCurve& shot : curves.shots) {
        if (shot.source) see(*shot.source);
        for (const CurvePoint& point : shot.points) {
            see(point.position);
            if (!point.pick) continue;
            latest = std::max(latest, point.pick->time * 1000.0);
            earliest = std::min(earliest, point.pick->time * 1000.0);
        }
    }
    std::tie(frame.xMin, frame.xMax) = paddedRange(low.value_or(0), high.value_or(1), 0.03);
    if (!(latest > earliest)) latest = earliest + 100;
    // Time runs from 0 (or the earliest pick) to a tick above the latest.
    frame.timeStep = tavinfo::niceStep((latest - earliest) * 1.05 / std::max(1.0, frame.height / 70.0));
    frame.tMin = std::floor(earliest / frame.timeStep) * frame.timeStep;
    frame.tMax = std::ceil(latest * 1.05 / frame.timeStep) * frame.timeStep;
    if (!(frame.tMax > frame.tMin)) frame.tMax = frame.tMin + frame.timeStep;
    return frame;
}

// The multiples of step from low to high, at most MAX_TICKS of them: counted,
// not summed, so a step small beside the values cannot stall.
constexpr double MAX_TICKS = 200;
std::vector<double> ticksOf(double low, double high, double step) {
    std::vector<double> ticks;
    const double first = std::ceil(low / step - 1e-9);
    const double count = std::floor(high / step + 1e-9) - first;
    if (!std::isfinite(first) || !(count >= 0) || count > MAX_TICKS) return ticks;
    for (double k = 0; k <= count; ++k) {
        const double tick = (first + k) * step;
        ticks.push_back(std::fabs(tick) < step * 1e-9 ? 0.0 : tick);
    }
    return ticks;
}

void setColour(cairo_t* cr, Colour colour) {
    cairo_set_source_rgb(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
}

std::string unitsText(const Survey& survey) { return survey.units.empty() ? "" : " (" + survey.units + ")"; }

void drawTitle(cairo_t* cr, const Curves& curves, const PictureSettings& settings) {
    std::string counts = std::to_string(curves.shots.size()) + (curves.shots.size() == 1 ? " shot, " : " shots, ") +
                         std::to_string(curves.picks) + (curves.picks == 1 ? " pick" : " picks");
    counts += ", " + std::to_string(curves.untrusted) + WORDS.untrusted;
    if (curves.unplaced > 0) counts += ", " + std::to_string(curves.unplaced) + WORDS.unplaced;
    const std::string title = tavinfo::validUtf8(settings.title.empty() ? counts : settings.title + "   " + counts);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, TITLE_FONT);
    const double room = settings.width - 20.0;
    const double width = tavinfo::textWidth(cr, title);
    if (width > room) cairo_set_font_size(cr, TITLE_FONT * room / width);
    tavinfo::drawText(cr, title, settings.width / 2.0, 10, 0.5, 0);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, LABEL_FONT);
}

void pickMarker(cairo_t* cr, double x, double y, bool trusted, Colour colour) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, PICK_RADIUS, 0, 2 * std::numbers::pi);
    if (trusted) {
        setColour(cr, colour);
        cairo_fill(cr);
        return;
    }
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    setColour(cr, colour);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

void sourceMarker(cairo_t* cr, double x, double y, Colour colour) {
    cairo_move_to(cr, x - SOURCE_HALF_WIDTH, y);
    cairo_line_to(cr, x + SOURCE_HALF_WIDTH, y);
    cairo_line_to(cr, x, y - SOURCE_HEIGHT);
    cairo_close_path(cr);
    setColour(cr, colour);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
}

// The key under the title: what a filled and a hollow circle and a triangle are.
void drawKey(cairo_t* cr, const PictureSettings& settings) {
    const Colour grey{0x40, 0x40, 0x40};
    const std::array<std::string, 3> words{"pick", "untrusted pick", "source"};
    const double marker = 2 * SOURCE_HALF_WIDTH + 5, gap = 24;
    double total = 0;
    for (const std::string& word : words) total += marker + tavinfo::textWidth(cr, word) + gap;
    double x = settings.width / 2.0 - (total - gap) / 2;
    const double y = 42;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i < 2) pickMarker(cr, x + SOURCE_HALF_WIDTH, y, i == 0, grey);
        else sourceMarker(cr, x + SOURCE_HALF_WIDTH, y + SOURCE_HEIGHT / 2, grey);
        cairo_set_source_rgb(cr, 0, 0, 0);
        tavinfo::drawText(cr, words[i], x + marker, y, 0, 0.5);
        x += marker + tavinfo::textWidth(cr, words[i]) + gap;
    }
}

void drawTimeAxis(cairo_t* cr, const TravelFrame& frame) {
    cairo_set_line_width(cr, 1);
    for (const double tick : ticksOf(frame.tMin, frame.tMax, frame.timeStep)) {
        const double y = std::round(frame.yOf(tick)) + 0.5;
        cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
        cairo_move_to(cr, frame.left, y);
        cairo_line_to(cr, frame.left + frame.width, y);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, frame.left - 6, y);
        cairo_line_to(cr, frame.left, y);
        cairo_stroke(cr);
        tavinfo::drawText(cr, tavinfo::formatTick(tick), frame.left - 9, y, 1, 0.5);
    }
    cairo_save(cr);
    cairo_translate(cr, 18, frame.top + frame.height / 2);
    cairo_rotate(cr, -std::numbers::pi / 2);
    tavinfo::drawText(cr, "time (ms)", 0, 0, 0.5, 0.5);
    cairo_restore(cr);
}

void drawPositionAxis(cairo_t* cr, const TravelFrame& frame, const std::string& label) {
    const double step = tavinfo::niceStep((frame.xMax - frame.xMin) / std::max(1.0, frame.width / 90.0));
    const double bottom = frame.top + frame.height;
    cairo_set_line_width(cr, 1);
    for (const double tick : ticksOf(frame.xMin, frame.xMax, step)) {
        const double x = std::round(frame.xOf(tick)) + 0.5;
        cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
        cairo_move_to(cr, x, frame.top);
        cairo_line_to(cr, x, bottom);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, x, bottom);
        cairo_line_to(cr, x, bottom + 6);
        cairo_stroke(cr);
        tavinfo::drawText(cr, tavinfo::formatTick(tick), x, bottom + 9, 0.5, 0);
    }
    tavinfo::drawText(cr, label, frame.left + frame.width / 2, bottom + 30, 0.5, 0);
}

// A shot's line, broken where a trace has no pick.
void drawCurve(cairo_t* cr, const TravelFrame& frame, const ShotCurve& shot, Colour colour) {
    setColour(cr, colour);
    cairo_set_line_width(cr, 1.5);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    bool drawing = false;
    for (const CurvePoint& point : shot.points) {
        if (!point.pick) {
            drawing = false;
            continue;
        }
        const double x = frame.xOf(point.position), y = frame.yOf(point.pick->time * 1000.0);
        if (drawing) cairo_line_to(cr, x, y);
        else cairo_move_to(cr, x, y);
        drawing = true;
    }
    cairo_stroke(cr);
}

void drawShots(cairo_t* cr, const TravelFrame& frame, const Curves& curves) {
    cairo_save(cr);
    cairo_rectangle(cr, frame.left, frame.top, frame.width, frame.height);
    cairo_clip(cr);
    for (std::size_t s = 0; s < curves.shots.size(); ++s) drawCurve(cr, frame, curves.shots[s], shotColour(curves.shots[s].colour));
    for (std::size_t s = 0; s < curves.shots.size(); ++s) {
        for (const CurvePoint& point : curves.shots[s].points) {
            if (!point.pick) continue;
            pickMarker(cr, frame.xOf(point.position), frame.yOf(point.pick->time * 1000.0), point.pick->trusted,
                       shotColour(curves.shots[s].colour));
        }
    }
    for (std::size_t s = 0; s < curves.shots.size(); ++s) {
        if (curves.shots[s].source) sourceMarker(cr, frame.xOf(*curves.shots[s].source), frame.yOf(0),
                                                 shotColour(curves.shots[s].colour));
    }
    cairo_restore(cr);
}

}  // namespace

Colour shotColour(std::size_t shot) { return PALETTE[shot % PALETTE.size()]; }

std::optional<PicturePoint> travelTimePoint(const Survey& survey, const PictureSettings& settings, double position,
                                            double time) {
    const TravelFrame frame = travelFrameOf(curvesOf(survey), settings);
    return PicturePoint{frame.xOf(position), frame.yOf(time * 1000.0)};
}

bool drawTravelTimes(const Survey& survey, const PictureSettings& settings, const std::string& pngPath,
                     std::string& error) {
    if (pictureSizeRefused(settings, error)) return false;
    const Curves curves = curvesOf(survey);
    const TravelFrame frame = travelFrameOf(curves, settings);
    std::unique_ptr<cairo_surface_t, tavinfo::SurfaceDeleter> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, settings.width, settings.height));
    std::unique_ptr<cairo_t, tavinfo::ContextDeleter> context(cairo_create(surface.get()));
    cairo_t* cr = context.get();
    if (tavinfo::drawingFailed(cairo_status(cr), pngPath, error)) return false;

    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    drawTitle(cr, curves, settings);
    drawKey(cr, settings);
    drawTimeAxis(cr, frame);
    const std::string along = lineFrameOf(survey).alongLine ? WORDS.alongLine : WORDS.position;
    drawPositionAxis(cr, frame, along + unitsText(survey));
    drawShots(cr, frame, curves);
    return tavinfo::framedPictureWritten(surface.get(), cr, frame.left, frame.top, frame.width, frame.height, pngPath,
                                         error);
}

}  // namespace tavpick
