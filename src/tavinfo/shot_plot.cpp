#include "tavinfo/shot_plot.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <set>

namespace tavinfo {

namespace {

constexpr double MARGIN_LEFT = 74;
constexpr double MARGIN_RIGHT = 24;
constexpr double MARGIN_TOP = 78;
constexpr double MARGIN_BOTTOM = 24;
constexpr double TITLE_FONT = 15;
constexpr double LABEL_FONT = 11;
// Largest excursion of a normalised trace: one trace spacing, but never so
// wide that a shot of a few traces turns into a wall of black.
constexpr double EXCURSION = 1.0;
constexpr double MAX_EXCURSION_PIXELS = 60;
constexpr double MIN_LABEL_GAP = 6;

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

std::string formatTick(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// A tick step of 1, 2 or 5 times a power of ten near rawStep.
double niceStep(double rawStep) {
    if (!(rawStep > 0)) return 1;
    const double power = std::pow(10.0, std::floor(std::log10(rawStep)));
    const double fraction = rawStep / power;
    const double nice = fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10;
    return nice * power;
}

double largestMagnitude(const TavRecord& trace) {
    double largest = 0;
    for (const float sample : trace.samples) {
        if (std::isfinite(sample)) largest = std::max(largest, std::fabs(static_cast<double>(sample)));
    }
    return largest;
}

bool isDead(const TavRecord& trace) { return trace.word(WORD_TRACE_KIND) == TRACE_KIND_DEAD; }

// Draws text with its reference point placed by (alignX, alignY), each 0 to 1
// of its extents: (0.5, 1) centres it above the point.
void drawText(cairo_t* cr, const std::string& text, double x, double y, double alignX, double alignY) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_move_to(cr, x - extents.x_bearing - alignX * extents.width,
                  y - extents.y_bearing - alignY * extents.height);
    cairo_show_text(cr, text.c_str());
}

double textWidth(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

struct TimeAxis {
    bool inMilliseconds = true;  // false when a trace gives no usable interval
    double end = 1;              // time (ms) or sample index at the bottom edge
};

TimeAxis timeAxisOf(const std::vector<const TavRecord*>& traces) {
    TimeAxis axis;
    for (const auto* trace : traces) {
        if (trace->word(WORD_SAMPLE_INTERVAL) <= 0) axis.inMilliseconds = false;
    }
    double end = 0;
    for (const auto* trace : traces) {
        const double lastIndex = std::max<double>(0, static_cast<double>(trace->samples.size()) - 1);
        const double intervalMs = trace->word(WORD_SAMPLE_INTERVAL) / 1000.0;
        end = std::max(end, axis.inMilliseconds ? lastIndex * intervalMs : lastIndex);
    }
    axis.end = end > 0 ? end : 1;
    return axis;
}

// "250 us" when all traces agree, "250-500 us" when they do not.
std::string intervalText(const std::vector<const TavRecord*>& traces) {
    std::set<std::int16_t> intervals;
    for (const auto* trace : traces) intervals.insert(trace->word(WORD_SAMPLE_INTERVAL));
    if (intervals.empty()) return "";
    if (*intervals.begin() <= 0) return "interval unknown (word 59 = " + std::to_string(*intervals.begin()) + ")";
    std::string text = "interval " + std::to_string(*intervals.begin());
    if (intervals.size() > 1) text += "-" + std::to_string(*intervals.rbegin());
    return text + " us";
}

std::string valuesText(const char* name, const std::vector<const TavRecord*>& traces, int word) {
    std::set<std::int16_t> values;
    for (const auto* trace : traces) values.insert(trace->word(word));
    if (values.empty()) return "";
    std::string text = std::string(name) + " " + std::to_string(*values.begin());
    if (values.size() > 1) text += "-" + std::to_string(*values.rbegin()) + " (mixed)";
    return text;
}

// Variable area: fills each positive lobe between the wiggle and the baseline.
void fillPositiveLobes(cairo_t* cr, const std::vector<double>& x, const std::vector<double>& y, double baseline) {
    bool inLobe = false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const bool positive = x[i] > baseline;
        if (positive && !inLobe) {
            double startY = y[i];
            if (i > 0) startY = y[i - 1] + (y[i] - y[i - 1]) * (baseline - x[i - 1]) / (x[i] - x[i - 1]);
            cairo_move_to(cr, baseline, startY);
            inLobe = true;
        }
        if (positive) cairo_line_to(cr, x[i], y[i]);
        if (inLobe && (!positive || i + 1 == x.size())) {
            double endY = y[i];
            if (!positive) endY = y[i - 1] + (y[i] - y[i - 1]) * (baseline - x[i - 1]) / (x[i] - x[i - 1]);
            cairo_line_to(cr, baseline, endY);
            cairo_close_path(cr);
            inLobe = false;
        }
    }
    cairo_fill(cr);
}

}  // namespace

ShotGather collectShot(std::istream& in, ShotSelection selection) {
    ShotGather gather;
    bool ssnKnown = selection.choice != ShotChoice::FIRST_SSN;
    std::int16_t ssn = selection.value;
    gather.walk = walkTavFile(in, [&](const TavRecord& record) {
        if (!ssnKnown) {
            ssn = record.word(WORD_SSN);
            ssnKnown = true;
        }
        const int word = selection.choice == ShotChoice::FILE_NUMBER ? WORD_FILE_NUMBER : WORD_SSN;
        const std::int16_t wanted = selection.choice == ShotChoice::FILE_NUMBER ? selection.value : ssn;
        if (record.word(word) == wanted) gather.traces.push_back(record);
        return Visit::CONTINUE;
    });
    return gather;
}

bool plotShot(const ShotGather& gather, const PlotOptions& options, const std::string& pngPath, std::string& error) {
    std::vector<const TavRecord*> traces;
    for (const auto& trace : gather.traces) traces.push_back(&trace);
    std::stable_sort(traces.begin(), traces.end(), [](const TavRecord* a, const TavRecord* b) {
        return a->word(WORD_CHANNEL) < b->word(WORD_CHANNEL);
    });

    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, options.width, options.height));
    std::unique_ptr<cairo_t, ContextDeleter> context(cairo_create(surface.get()));
    cairo_t* cr = context.get();
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        error = std::string("cannot draw: ") + cairo_status_to_string(cairo_status(cr));
        return false;
    }

    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

    const double left = MARGIN_LEFT;
    const double top = MARGIN_TOP;
    const double plotWidth = options.width - MARGIN_LEFT - MARGIN_RIGHT;
    const double plotHeight = options.height - MARGIN_TOP - MARGIN_BOTTOM;
    const double bottom = top + plotHeight;
    const std::size_t traceCount = std::max<std::size_t>(traces.size(), 1);
    const double spacing = plotWidth / static_cast<double>(traceCount);
    auto baselineOf = [&](std::size_t i) { return left + (static_cast<double>(i) + 0.5) * spacing; };
    const TimeAxis axis = timeAxisOf(traces);
    auto yOf = [&](double time) { return top + time / axis.end * plotHeight; };

    // Title.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, TITLE_FONT);
    std::string title = options.title;
    for (const std::string& part : {valuesText("SSN", traces, WORD_SSN), valuesText("file", traces, WORD_FILE_NUMBER),
                                    intervalText(traces),
                                    std::to_string(traces.size()) + (traces.size() == 1 ? " trace" : " traces")}) {
        if (part.empty()) continue;
        title += title.empty() ? part : "   " + part;
    }
    // A long file name shrinks the title rather than running off the picture.
    const double titleRoom = options.width - 20.0;
    const double titleWidth = textWidth(cr, title);
    if (titleWidth > titleRoom) cairo_set_font_size(cr, TITLE_FONT * titleRoom / titleWidth);
    drawText(cr, title, options.width / 2.0, 12, 0.5, 0);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, LABEL_FONT);

    // Timing lines and time labels.
    const double timeStep = niceStep(axis.end / std::max(1.0, plotHeight / 60.0));
    cairo_set_line_width(cr, 1);
    for (double t = 0; t <= axis.end + timeStep * 1e-9; t += timeStep) {
        const double y = std::round(yOf(t)) + 0.5;
        cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
        cairo_move_to(cr, left, y);
        cairo_line_to(cr, left + plotWidth, y);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, left - 6, y);
        cairo_line_to(cr, left, y);
        cairo_stroke(cr);
        drawText(cr, formatTick(t), left - 9, y, 1, 0.5);
    }
    cairo_save(cr);
    cairo_translate(cr, 16, top + plotHeight / 2);
    cairo_rotate(cr, -std::numbers::pi / 2);
    drawText(cr, axis.inMilliseconds ? "Time (ms)" : "Sample", 0, 0, 0.5, 0.5);
    cairo_restore(cr);

    // Channel labels, thinned so they never touch.
    double widestLabel = 0;
    for (const auto* trace : traces) {
        widestLabel = std::max(widestLabel, textWidth(cr, std::to_string(trace->word(WORD_CHANNEL))));
    }
    std::size_t labelStep = 1;
    for (const std::size_t step : {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000}) {
        labelStep = step;
        if (spacing * static_cast<double>(step) >= widestLabel + MIN_LABEL_GAP) break;
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (std::size_t i = 0; i < traces.size(); ++i) {
        const double x = std::round(baselineOf(i)) + 0.5;
        const bool labelled = i % labelStep == 0;
        cairo_move_to(cr, x, top);
        cairo_line_to(cr, x, top - (labelled ? 6 : 3));
        cairo_stroke(cr);
        if (labelled) drawText(cr, std::to_string(traces[i]->word(WORD_CHANNEL)), x, top - 9, 0.5, 1);
    }
    drawText(cr, "Channel", left + plotWidth / 2, top - 26, 0.5, 1);

    // Traces, clipped to the plot area.
    cairo_save(cr);
    cairo_rectangle(cr, left, top, plotWidth, plotHeight);
    cairo_clip(cr);
    double shotLargest = 0;
    for (const auto* trace : traces) shotLargest = std::max(shotLargest, largestMagnitude(*trace));
    std::vector<double> xs, ys;
    for (std::size_t i = 0; i < traces.size(); ++i) {
        const TavRecord& trace = *traces[i];
        const double baseline = baselineOf(i);
        if (isDead(trace)) {
            cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
            cairo_set_line_width(cr, 0.8);
            cairo_move_to(cr, baseline, top);
            cairo_line_to(cr, baseline, bottom);
            cairo_stroke(cr);
            continue;
        }
        const double largest = options.normalization == Normalization::SHOT ? shotLargest : largestMagnitude(trace);
        const double excursion = std::min(EXCURSION * spacing, MAX_EXCURSION_PIXELS);
        const double scale = largest > 0 ? excursion / largest : 0;
        const double intervalMs = trace.word(WORD_SAMPLE_INTERVAL) / 1000.0;
        xs.clear();
        ys.clear();
        for (std::size_t s = 0; s < trace.samples.size(); ++s) {
            const float sample = trace.samples[s];
            const double value = std::isfinite(sample) ? static_cast<double>(sample) : 0.0;
            const double time = axis.inMilliseconds ? static_cast<double>(s) * intervalMs : static_cast<double>(s);
            xs.push_back(baseline + value * scale);
            ys.push_back(yOf(time));
        }
        cairo_set_source_rgb(cr, 0, 0, 0);
        fillPositiveLobes(cr, xs, ys, baseline);
        cairo_set_line_width(cr, 0.6);
        for (std::size_t s = 0; s < xs.size(); ++s) {
            if (s == 0) cairo_move_to(cr, xs[s], ys[s]);
            else cairo_line_to(cr, xs[s], ys[s]);
        }
        cairo_stroke(cr);
    }
    cairo_restore(cr);

    // Frame.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, std::round(left) + 0.5, std::round(top) + 0.5, std::round(plotWidth), std::round(plotHeight));
    cairo_stroke(cr);

    cairo_surface_flush(surface.get());
    const cairo_status_t written = cairo_surface_write_to_png(surface.get(), pngPath.c_str());
    if (written != CAIRO_STATUS_SUCCESS) {
        error = "cannot write " + pngPath + ": " + cairo_status_to_string(written);
        return false;
    }
    return true;
}

}  // namespace tavinfo
