#include "tavinfo/shot_plot.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <set>

#include "platform/platform.h"
#include "segy/output_target.h"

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
// Up to this many samples per pixel row a trace is drawn sample by sample.
constexpr std::int64_t SAMPLES_PER_ROW_KEPT = 2;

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

bool isDead(const PlotTrace& trace) { return trace.kind == TRACE_KIND_DEAD; }

double plotHeightOf(const PlotOptions& options) { return options.height - MARGIN_TOP - MARGIN_BOTTOM; }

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

TimeAxis timeAxisOf(const std::vector<const PlotTrace*>& traces) {
    TimeAxis axis;
    for (const auto* trace : traces) {
        if (trace->interval <= 0) axis.inMilliseconds = false;
    }
    double end = 0;
    for (const auto* trace : traces) {
        const double lastIndex = std::max<double>(0, static_cast<double>(trace->sampleCount) - 1);
        const double intervalMs = trace->interval / 1000.0;
        end = std::max(end, axis.inMilliseconds ? lastIndex * intervalMs : lastIndex);
    }
    axis.end = end > 0 ? end : 1;
    return axis;
}

// "250 us" when all traces agree, "250-500 us" when they do not.
std::string intervalText(const std::vector<const PlotTrace*>& traces) {
    std::set<std::int16_t> intervals;
    for (const auto* trace : traces) intervals.insert(trace->interval);
    if (intervals.empty()) return "";
    if (*intervals.begin() <= 0) return "interval unknown (word 59 = " + std::to_string(*intervals.begin()) + ")";
    std::string text = "interval " + std::to_string(*intervals.begin());
    if (intervals.size() > 1) text += "-" + std::to_string(*intervals.rbegin());
    return text + " us";
}

std::string valuesText(const char* name, const std::vector<const PlotTrace*>& traces,
                       std::int16_t PlotTrace::*field) {
    std::set<std::int16_t> values;
    for (const auto* trace : traces) values.insert(trace->*field);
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

// The first sample of envelope row `row` of `rows` over `count` samples: a
// sample s lies in row s * rows / count.
std::int64_t firstSampleOfRow(std::int64_t row, std::int64_t rows, std::int64_t count) {
    return (row * count + rows - 1) / rows;
}

PlotTrace plotTraceOf(const TavRecord& record, int rows) {
    PlotTrace trace;
    trace.channel = record.word(WORD_CHANNEL);
    trace.kind = record.word(WORD_TRACE_KIND);
    trace.interval = record.word(WORD_SAMPLE_INTERVAL);
    trace.fileNumber = record.word(WORD_FILE_NUMBER);
    trace.ssn = record.word(WORD_SSN);
    const std::int64_t count = static_cast<std::int64_t>(record.samples.size());
    trace.sampleCount = count;
    for (const float sample : record.samples) {
        if (std::isfinite(sample)) trace.peak = std::max(trace.peak, std::fabs(static_cast<double>(sample)));
    }
    auto valueOf = [](float sample) { return std::isfinite(sample) ? sample : 0.0f; };
    if (count <= SAMPLES_PER_ROW_KEPT * rows) {
        trace.values.reserve(record.samples.size());
        for (const float sample : record.samples) trace.values.push_back(valueOf(sample));
        return trace;
    }
    trace.envelope = true;
    trace.values.resize(2 * static_cast<std::size_t>(rows));
    for (std::int64_t row = 0; row < rows; ++row) {
        const auto from = static_cast<std::size_t>(firstSampleOfRow(row, rows, count));
        const auto to = static_cast<std::size_t>(firstSampleOfRow(row + 1, rows, count));
        float low = valueOf(record.samples[from]);
        float high = low;
        for (std::size_t s = from + 1; s < to; ++s) {
            const float value = valueOf(record.samples[s]);
            low = std::min(low, value);
            high = std::max(high, value);
        }
        trace.values[2 * static_cast<std::size_t>(row)] = low;
        trace.values[2 * static_cast<std::size_t>(row) + 1] = high;
    }
    return trace;
}

// Draws one live trace: its positive lobes filled, then the wiggle.
void drawTrace(cairo_t* cr, const PlotTrace& trace, int rows, double baseline, double scale,
               const std::function<double(double)>& yOfSample, std::vector<double>& xs, std::vector<double>& ys) {
    xs.clear();
    ys.clear();
    if (!trace.envelope) {
        for (std::size_t s = 0; s < trace.values.size(); ++s) {
            xs.push_back(baseline + static_cast<double>(trace.values[s]) * scale);
            ys.push_back(yOfSample(static_cast<double>(s)));
        }
        cairo_set_source_rgb(cr, 0, 0, 0);
        fillPositiveLobes(cr, xs, ys, baseline);
        cairo_set_line_width(cr, 0.6);
        for (std::size_t s = 0; s < xs.size(); ++s) {
            if (s == 0) cairo_move_to(cr, xs[s], ys[s]);
            else cairo_line_to(cr, xs[s], ys[s]);
        }
        cairo_stroke(cr);
        return;
    }
    // A row stands at its middle sample; within it the wiggle spans from the
    // row's smallest to its largest value.
    std::vector<double> lows;
    for (int row = 0; row < rows; ++row) {
        const auto from = firstSampleOfRow(row, rows, trace.sampleCount);
        const auto to = firstSampleOfRow(row + 1, rows, trace.sampleCount);
        ys.push_back(yOfSample(static_cast<double>(from + to - 1) / 2));
        lows.push_back(baseline + static_cast<double>(trace.values[2 * static_cast<std::size_t>(row)]) * scale);
        xs.push_back(baseline + static_cast<double>(trace.values[2 * static_cast<std::size_t>(row) + 1]) * scale);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    fillPositiveLobes(cr, xs, ys, baseline);
    cairo_set_line_width(cr, 0.6);
    double previous = lows.empty() ? baseline : lows.front();
    for (std::size_t row = 0; row < ys.size(); ++row) {
        // Visit the nearer end first, so the line zigzags as the samples do.
        double near = lows[row], far = xs[row];
        if (std::fabs(far - previous) < std::fabs(near - previous)) std::swap(near, far);
        if (row == 0) cairo_move_to(cr, near, ys[row]);
        else cairo_line_to(cr, near, ys[row]);
        cairo_line_to(cr, far, ys[row]);
        previous = far;
    }
    cairo_stroke(cr);
}

// Length of the UTF-8 sequence at text[i], or 0 when it is not valid there.
std::size_t utf8SequenceLength(const std::string& text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead == 0xE0) length = 3, low = 0xA0;
    else if (lead >= 0xE1 && lead <= 0xEC) length = 3;
    else if (lead == 0xED) length = 3, high = 0x9F;  // no surrogates
    else if (lead >= 0xEE && lead <= 0xEF) length = 3;
    else if (lead == 0xF0) length = 4, low = 0x90;
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
    else if (lead == 0xF4) length = 4, high = 0x8F;
    else return 0;
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

struct PngSink {
    platform::FileHandle file;
    platform::Error error;  // of the first failed write
};

cairo_status_t writeToSink(void* closure, const unsigned char* data, unsigned int length) {
    auto* sink = static_cast<PngSink*>(closure);
    sink->error = platform::writeAll(sink->file, data, length, true).error;
    return sink->error ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
}

// Encodes the surface into an open file; false with error set.
bool encodePng(cairo_surface_t* surface, platform::FileHandle file, const std::string& pngPath, std::string& error) {
    PngSink sink{file, {}};
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, writeToSink, &sink);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = "cannot write " + pngPath + ": " + (sink.error ? sink.error.text : cairo_status_to_string(status));
        return false;
    }
    return true;
}

// A plain file (or none yet) is replaced through a temporary file beside it,
// synced before the rename; a device or a pipe is written in place. A
// symbolic link, dangling or not, is followed, so the file it names is the
// one written. An existing file the user may not write is refused. A stop
// (SIGINT, SIGTERM, SIGHUP; a nohup's ignored SIGHUP stays ignored) removes
// the temporary file before the program ends by it.
bool writePng(cairo_surface_t* surface, const std::string& pngPath, std::string& error) {
    platform::StopHandling stops;
    platform::catchStopRequests(stops, false, false);
    segy::OutputTarget target;
    target.holds = "the new picture";
    bool written = segy::openOutput(pngPath, {}, target, error) == segy::OpenOutcome::OPENED;
    if (written) {
        written = encodePng(surface, target.file, pngPath, error);
        if (!written) segy::abandonOutput(target);
    }
    if (written) written = segy::commitOutput(target, error);
    const platform::StopRequest stop = platform::pendingStopRequest();
    platform::releaseStopRequests(stops);
    if (!written && stop != platform::StopRequest::NONE) platform::endByStopRequest(stop);
    return written;
}

}  // namespace

std::string validUtf8(const std::string& text) {
    std::string valid;
    valid.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            valid += "\xEF\xBF\xBD";
            ++i;
        } else {
            valid.append(text, i, length);
            i += length;
        }
    }
    return valid;
}

ShotGather collectShot(std::istream& in, ShotSelection selection, const PlotOptions& options) {
    ShotGather gather;
    gather.rows = std::max(1, static_cast<int>(std::ceil(plotHeightOf(options))));
    bool ssnKnown = selection.choice != ShotChoice::FIRST_SSN;
    std::int16_t ssn = selection.value;
    gather.walk = walkTavFile(in, [&](const TavRecord& record) {
        if (!ssnKnown) {
            ssn = record.word(WORD_SSN);
            ssnKnown = true;
        }
        const int word = selection.choice == ShotChoice::FILE_NUMBER ? WORD_FILE_NUMBER : WORD_SSN;
        const std::int16_t wanted = selection.choice == ShotChoice::FILE_NUMBER ? selection.value : ssn;
        if (record.word(word) == wanted) gather.traces.push_back(plotTraceOf(record, gather.rows));
        return Visit::CONTINUE;
    });
    return gather;
}

bool plotShot(const ShotGather& gather, const PlotOptions& options, const std::string& pngPath, std::string& error) {
    std::vector<const PlotTrace*> traces;
    for (const auto& trace : gather.traces) traces.push_back(&trace);
    std::stable_sort(traces.begin(), traces.end(),
                     [](const PlotTrace* a, const PlotTrace* b) { return a->channel < b->channel; });

    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, options.width, options.height));
    std::unique_ptr<cairo_t, ContextDeleter> context(cairo_create(surface.get()));
    cairo_t* cr = context.get();
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        error = "cannot draw " + pngPath + ": " + cairo_status_to_string(cairo_status(cr));
        return false;
    }

    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

    const double left = MARGIN_LEFT;
    const double top = MARGIN_TOP;
    const double plotWidth = options.width - MARGIN_LEFT - MARGIN_RIGHT;
    const double plotHeight = plotHeightOf(options);
    const double bottom = top + plotHeight;
    const std::size_t traceCount = std::max<std::size_t>(traces.size(), 1);
    const double spacing = plotWidth / static_cast<double>(traceCount);
    auto baselineOf = [&](std::size_t i) { return left + (static_cast<double>(i) + 0.5) * spacing; };
    const TimeAxis axis = timeAxisOf(traces);
    auto yOf = [&](double time) { return top + time / axis.end * plotHeight; };

    // Title. cairo takes UTF-8 only: any other byte in a file name would stop
    // all drawing.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, TITLE_FONT);
    std::string title = validUtf8(options.title);
    for (const std::string& part :
         {valuesText("SSN", traces, &PlotTrace::ssn), valuesText("file", traces, &PlotTrace::fileNumber),
          intervalText(traces), std::to_string(traces.size()) + (traces.size() == 1 ? " trace" : " traces")}) {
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
    for (const auto* trace : traces) widestLabel = std::max(widestLabel, textWidth(cr, std::to_string(trace->channel)));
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
        if (labelled) drawText(cr, std::to_string(traces[i]->channel), x, top - 9, 0.5, 1);
    }
    drawText(cr, "Channel", left + plotWidth / 2, top - 26, 0.5, 1);

    // Traces, clipped to the plot area.
    cairo_save(cr);
    cairo_rectangle(cr, left, top, plotWidth, plotHeight);
    cairo_clip(cr);
    double shotPeak = 0;
    for (const auto* trace : traces) shotPeak = std::max(shotPeak, trace->peak);
    std::vector<double> xs, ys;
    for (std::size_t i = 0; i < traces.size(); ++i) {
        const PlotTrace& trace = *traces[i];
        const double baseline = baselineOf(i);
        if (isDead(trace)) {
            cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
            cairo_set_line_width(cr, 0.8);
            cairo_move_to(cr, baseline, top);
            cairo_line_to(cr, baseline, bottom);
            cairo_stroke(cr);
            continue;
        }
        const double peak = options.normalization == Normalization::SHOT ? shotPeak : trace.peak;
        const double excursion = std::min(EXCURSION * spacing, MAX_EXCURSION_PIXELS);
        const double scale = peak > 0 ? excursion / peak : 0;
        const double intervalMs = trace.interval / 1000.0;
        const std::function<double(double)> yOfSample = [&](double sample) {
            return yOf(axis.inMilliseconds ? sample * intervalMs : sample);
        };
        drawTrace(cr, trace, gather.rows, baseline, scale, yOfSample, xs, ys);
    }
    cairo_restore(cr);

    // Frame.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, std::round(left) + 0.5, std::round(top) + 0.5, std::round(plotWidth), std::round(plotHeight));
    cairo_stroke(cr);

    // A failed drawing call turns every later one into nothing: a blank
    // picture must not pass for a plot.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        error = "cannot draw " + pngPath + ": " + cairo_status_to_string(cairo_status(cr));
        return false;
    }
    cairo_surface_flush(surface.get());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        error = "cannot draw " + pngPath + ": " + cairo_status_to_string(cairo_surface_status(surface.get()));
        return false;
    }
    return writePng(surface.get(), pngPath, error);
}

}  // namespace tavinfo
