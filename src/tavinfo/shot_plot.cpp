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
#include "tavinfo/picture_drawing.h"
#include "tavinfo/seg2_traces.h"
#include "tavinfo/tav_traces.h"

namespace tavinfo {

namespace {

constexpr double MARGIN_LEFT = 74;
constexpr double MARGIN_RIGHT = 24;
constexpr double MARGIN_TOP = 78;
constexpr double MARGIN_BOTTOM = 24;
constexpr double TITLE_FONT = 15;
constexpr double LABEL_FONT = 11;
// Largest excursion of a normalised trace: short of the neighbour's axis, so
// that no trace seems to lie on another's, and never so wide that a shot of
// a few traces turns into a wall of black.
constexpr double EXCURSION = 0.9;
constexpr double MAX_EXCURSION_PIXELS = 60;
constexpr double MIN_LABEL_GAP = 6;
// Up to this many samples per pixel row a trace is drawn sample by sample.
constexpr std::int64_t SAMPLES_PER_ROW_KEPT = 2;
// A mark's bar: this thick, and as wide as the traces leave room for.
constexpr double MARK_THICKNESS = 3;
constexpr double MIN_MARK_HALF_WIDTH = 4;
constexpr double MAX_MARK_HALF_WIDTH = 14;

double plotHeightOf(const PlotOptions& options) { return options.height - MARGIN_TOP - MARGIN_BOTTOM; }

}  // namespace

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

namespace {

// Time grows downwards from the earliest first sample (a negative delay puts
// it above zero) to the latest last one.
struct TimeAxis {
    bool inMilliseconds = true;  // false when a trace gives no usable interval
    double start = 0;            // time (ms) or sample index at the top edge
    double end = 1;              // and at the bottom edge
};

TimeAxis timeAxisOf(const std::vector<const PlotTrace*>& traces) {
    TimeAxis axis;
    for (const auto* trace : traces) {
        if (trace->intervalUs <= 0) axis.inMilliseconds = false;
    }
    bool first = true;
    for (const auto* trace : traces) {
        const double lastIndex = std::max<double>(0, static_cast<double>(trace->sampleCount) - 1);
        const double start = axis.inMilliseconds ? trace->delayMs : 0;
        const double end = axis.inMilliseconds ? start + lastIndex * trace->intervalUs / 1000.0 : lastIndex;
        axis.start = first ? start : std::min(axis.start, start);
        axis.end = first ? end : std::max(axis.end, end);
        first = false;
    }
    if (!(axis.end > axis.start)) axis.end = axis.start + 1;
    return axis;
}

std::string formatMicroseconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// "250 us" when all traces agree, "250-500 us" when they do not.
std::string intervalText(const std::vector<const PlotTrace*>& traces) {
    std::set<double> intervals;
    for (const auto* trace : traces) intervals.insert(trace->intervalUs);
    if (intervals.empty()) return "";
    if (*intervals.begin() <= 0) return "interval unknown (" + formatMicroseconds(*intervals.begin()) + ")";
    std::string text = "interval " + formatMicroseconds(*intervals.begin());
    if (intervals.size() > 1) text += "-" + formatMicroseconds(*intervals.rbegin());
    return text + " us";
}

// What was done to the amplitudes, for the title's second line.
std::string amplitudeText(const PlotOptions& options) {
    std::string text = describeGains(options.gains);
    text += (text.empty() ? "" : ", ");
    text += options.normalization == Normalization::SHOT ? "one scale for the shot" : "each trace to its peak";
    if (options.fill) text += ", variable area";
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

void setTraceColour(cairo_t* cr, const PlotTrace& trace) {
    if (trace.finding.empty()) cairo_set_source_rgb(cr, 0, 0, 0);
    else cairo_set_source_rgb(cr, 0.8, 0, 0);
}

// Draws one live trace: its positive lobes filled when asked, then the wiggle.
void drawTrace(cairo_t* cr, const PlotTrace& trace, int rows, bool fill, double baseline, double scale,
               const std::function<double(double)>& yOfSample, std::vector<double>& xs, std::vector<double>& ys) {
    xs.clear();
    ys.clear();
    if (!trace.envelope) {
        for (std::size_t s = 0; s < trace.values.size(); ++s) {
            xs.push_back(baseline + static_cast<double>(trace.values[s]) * scale);
            ys.push_back(yOfSample(static_cast<double>(s)));
        }
        setTraceColour(cr, trace);
        if (fill) fillPositiveLobes(cr, xs, ys, baseline);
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
    setTraceColour(cr, trace);
    if (fill) fillPositiveLobes(cr, xs, ys, baseline);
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

}  // namespace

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
        if (!written) error += segy::abandonOutput(target);
    }
    if (written) written = segy::commitOutput(target, error);
    const platform::StopRequest stop = platform::pendingStopRequest();
    platform::releaseStopRequests(stops);
    if (!written && stop != platform::StopRequest::NONE) platform::endByStopRequest(stop);
    return written;
}

bool drawingFailed(cairo_status_t status, const std::string& pngPath, std::string& error) {
    if (status == CAIRO_STATUS_SUCCESS) return false;
    error = "cannot draw " + pngPath + ": " + cairo_status_to_string(status);
    return true;
}

bool framedPictureWritten(cairo_surface_t* surface, cairo_t* cr, double left, double top, double width,
                          double height, const std::string& pngPath, std::string& error) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, std::round(left) + 0.5, std::round(top) + 0.5, std::round(width), std::round(height));
    cairo_stroke(cr);
    // A failed drawing call turns every later one into nothing: a blank
    // picture must not pass for what it was to show.
    if (drawingFailed(cairo_status(cr), pngPath, error)) return false;
    cairo_surface_flush(surface);
    if (drawingFailed(cairo_surface_status(surface), pngPath, error)) return false;
    return writePng(surface, pngPath, error);
}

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

int plotRows(const PlotOptions& options) { return std::max(1, static_cast<int>(std::ceil(plotHeightOf(options)))); }

TraceReduction startReduction(const InspectedTrace& inspected, std::int64_t sampleCount, int rows,
                              const DisplayGains& gains) {
    TraceReduction reduction;
    PlotTrace& trace = reduction.trace;
    trace.number = inspected.number;
    trace.channel = inspected.channel;
    trace.dead = inspected.markedDead;
    trace.intervalUs = inspected.intervalUs;
    trace.delayMs = inspected.delayMs;
    trace.offset = inspected.offset;
    trace.sampleCount = sampleCount;
    trace.envelope = sampleCount > SAMPLES_PER_ROW_KEPT * rows;
    if (trace.envelope) trace.values.assign(2 * static_cast<std::size_t>(rows), 0.0f);
    else trace.values.reserve(static_cast<std::size_t>(sampleCount));
    reduction.rows = rows;
    reduction.timing = inspected.timing();
    reduction.gains = gains;
    return reduction;
}

void reducePiece(TraceReduction& reduction, std::vector<float>& piece) {
    applyPointGains(piece, reduction.seen, reduction.timing, reduction.gains);
    PlotTrace& trace = reduction.trace;
    for (const float sample : piece) trace.peak = std::max(trace.peak, std::fabs(static_cast<double>(sample)));
    if (!trace.envelope) {
        trace.values.insert(trace.values.end(), piece.begin(), piece.end());
        reduction.seen += static_cast<std::int64_t>(piece.size());
        return;
    }
    const std::int64_t rows = reduction.rows;
    const std::int64_t count = trace.sampleCount;
    for (const float sample : piece) {
        const std::int64_t s = reduction.seen++;
        if (s >= count) break;
        // Sample s lies in row s * rows / count; the first of a row sets it.
        const auto row = static_cast<std::size_t>(s * rows / count);
        float& low = trace.values[2 * row];
        float& high = trace.values[2 * row + 1];
        if (firstSampleOfRow(static_cast<std::int64_t>(row), rows, count) == s) {
            low = high = sample;
        } else {
            low = std::min(low, sample);
            high = std::max(high, sample);
        }
    }
}

PlotTrace finishReduction(TraceReduction& reduction) { return std::move(reduction.trace); }

PlotTrace reduceTrace(InspectedTrace inspected, int rows, const DisplayGains& gains) {
    applyGains(inspected.samples, inspected.timing(), gains);
    const auto count = static_cast<std::int64_t>(inspected.samples.size());
    // The gains are in; the pieces take none again.
    TraceReduction reduction = startReduction(inspected, count, rows, {});
    reducePiece(reduction, inspected.samples);
    return finishReduction(reduction);
}

ShotGather collectSeg2Shot(std::vector<Seg2LoadedTrace>& loaded, const std::string& name, const PlotOptions& options) {
    ShotGather gather;
    gather.rows = plotRows(options);
    for (auto& trace : loaded) gather.traces.push_back(reduceTrace(inspectedSeg2Trace(trace), gather.rows, options.gains));
    gather.shotName = name;
    return gather;
}

ShotGather collectSegyShot(const SegyFile& segy, SegyShotKey key, std::int64_t value, const PlotOptions& options,
                           SegyWalk& walk, std::string& error) {
    ShotGather gather;
    gather.rows = plotRows(options);
    walk = forEachSegyShotTrace(
        segy, key, value,
        [&](InspectedTrace&& trace) { gather.traces.push_back(reduceTrace(std::move(trace), gather.rows, options.gains)); },
        gather.shotName, gather.titleParts, error);
    return gather;
}

ShotGather collectShot(std::istream& in, ShotSelection selection, const PlotOptions& options) {
    ShotGather gather;
    gather.rows = plotRows(options);
    bool ssnKnown = selection.choice != ShotChoice::FIRST_SSN;
    std::int16_t ssn = selection.value;
    std::set<std::int16_t> ssns, fileNumbers;
    gather.walk = tavfile::walkTavFile(in, [&](const tavfile::TavRecord& record) {
        if (!ssnKnown) {
            ssn = record.word(tav::WORD_SSN);
            ssnKnown = true;
        }
        const int word = selection.choice == ShotChoice::FILE_NUMBER ? tav::WORD_FILE_NUMBER : tav::WORD_SSN;
        const std::int16_t wanted = selection.choice == ShotChoice::FILE_NUMBER ? selection.value : ssn;
        if (record.word(word) == wanted) {
            ssns.insert(record.word(tav::WORD_SSN));
            fileNumbers.insert(record.word(tav::WORD_FILE_NUMBER));
            gather.traces.push_back(reduceTrace(inspectedTraceOf(record), gather.rows, options.gains));
        }
        return tavfile::Visit::CONTINUE;
    });
    auto valuesText = [](const char* name, const std::set<std::int16_t>& values) {
        std::string text = std::string(name) + " " + std::to_string(*values.begin());
        if (values.size() > 1) text += "-" + std::to_string(*values.rbegin()) + " (mixed)";
        return text;
    };
    if (!gather.traces.empty()) {
        gather.shotName = "SSN " + std::to_string(*ssns.begin());
        gather.titleParts = {valuesText("SSN", ssns), valuesText("file", fileNumbers)};
    }
    return gather;
}

PlotTitle plotTitleOf(const ShotGather& gather, const PlotOptions& options) {
    std::vector<const PlotTrace*> traces;
    for (const auto& trace : gather.traces) traces.push_back(&trace);
    std::string title = validUtf8(options.title);
    std::vector<std::string> parts = gather.titleParts;
    parts.push_back(intervalText(traces));
    parts.push_back(std::to_string(traces.size()) + (traces.size() == 1 ? " trace" : " traces"));
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        title += title.empty() ? part : "   " + part;
    }
    return {title, amplitudeText(options)};
}

std::vector<TraceQuality> markFindings(ShotGather& gather, const std::vector<TraceQuality>& checked) {
    std::vector<TraceQuality> shot;
    std::size_t next = 0;  // both in file order
    for (auto& trace : gather.traces) {
        while (next < checked.size() && checked[next].number < trace.number) ++next;
        if (next == checked.size() || checked[next].number != trace.number) continue;
        trace.finding = findingsOf(checked[next]);
        shot.push_back(checked[next]);
    }
    return shot;
}

namespace {

// Where a shot's picture puts its traces and times.
struct PlotFrame {
    bool byOffset = false;
    std::vector<const PlotTrace*> traces;  // left to right
    double left = MARGIN_LEFT, top = MARGIN_TOP;
    double plotWidth = 0, plotHeight = 0, bottom = 0;
    double spacing = 0;  // between neighbouring baselines
    double firstOffset = 0, offsetScale = 0;
    TimeAxis axis;

    double baselineOf(std::size_t i) const {
        if (offsetScale > 0) return left + spacing / 2 + (traces[i]->offset.value_or(0) - firstOffset) * offsetScale;
        return left + (static_cast<double>(i) + 0.5) * spacing;
    }
    double yOf(double time) const { return top + (time - axis.start) / (axis.end - axis.start) * plotHeight; }
};

PlotFrame frameOf(const ShotGather& gather, const PlotOptions& options) {
    PlotFrame frame;
    frame.byOffset = options.axis == TraceAxis::OFFSET;
    std::vector<const PlotTrace*>& traces = frame.traces;
    for (const auto& trace : gather.traces) traces.push_back(&trace);
    std::stable_sort(traces.begin(), traces.end(), [&](const PlotTrace* a, const PlotTrace* b) {
        return frame.byOffset ? a->offset.value_or(0) < b->offset.value_or(0) : a->channel < b->channel;
    });
    frame.plotWidth = options.width - MARGIN_LEFT - MARGIN_RIGHT;
    frame.plotHeight = plotHeightOf(options);
    frame.bottom = frame.top + frame.plotHeight;
    const std::size_t traceCount = std::max<std::size_t>(traces.size(), 1);
    // By channel the traces stand evenly; by offset where their offsets put
    // them, half the mean distance between them left free at either side.
    frame.spacing = frame.plotWidth / static_cast<double>(traceCount);
    if (frame.byOffset && traces.size() > 1) {
        frame.firstOffset = traces.front()->offset.value_or(0);
        const double range = traces.back()->offset.value_or(0) - frame.firstOffset;
        if (range > 0) {
            frame.offsetScale =
                frame.plotWidth / (range * static_cast<double>(traceCount) / static_cast<double>(traceCount - 1));
            frame.spacing = range / static_cast<double>(traceCount - 1) * frame.offsetScale;
        }
    }
    frame.axis = timeAxisOf(traces);
    return frame;
}

// Title. cairo takes UTF-8 only: any other byte in a file name would stop
// all drawing.
void drawTitles(cairo_t* cr, const ShotGather& gather, const PlotOptions& options) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, TITLE_FONT);
    const PlotTitle titles = plotTitleOf(gather, options);
    const std::string& title = titles.main;
    // A long file name shrinks the title rather than running off the picture.
    const double titleRoom = options.width - 20.0;
    const double titleWidth = textWidth(cr, title);
    if (titleWidth > titleRoom) cairo_set_font_size(cr, TITLE_FONT * titleRoom / titleWidth);
    drawText(cr, title, options.width / 2.0, 10, 0.5, 0);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, LABEL_FONT);
    drawText(cr, titles.amplitudes, options.width / 2.0, 29, 0.5, 0);
}

// Timing lines and time labels; time zero a darker line when the delay
// puts earlier samples above it.
void drawTimeLines(cairo_t* cr, const PlotFrame& frame) {
    const TimeAxis& axis = frame.axis;
    const double left = frame.left;
    const double timeStep = niceStep((axis.end - axis.start) / std::max(1.0, frame.plotHeight / 60.0));
    cairo_set_line_width(cr, 1);
    for (double t = std::ceil(axis.start / timeStep - 1e-9) * timeStep; t <= axis.end + timeStep * 1e-9;
         t += timeStep) {
        const double tick = std::fabs(t) < timeStep * 1e-9 ? 0.0 : t;
        const double y = std::round(frame.yOf(tick)) + 0.5;
        const double grey = tick == 0 && axis.start < 0 ? 0.5 : 0.85;
        cairo_set_source_rgb(cr, grey, grey, grey);
        cairo_move_to(cr, left, y);
        cairo_line_to(cr, left + frame.plotWidth, y);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, left - 6, y);
        cairo_line_to(cr, left, y);
        cairo_stroke(cr);
        drawText(cr, formatTick(tick), left - 9, y, 1, 0.5);
        // Times far from zero (a delay of years) leave no room for the step
        // in a double's digits: the sum would stand still.
        if (!(t + timeStep > t)) break;
    }
    cairo_save(cr);
    cairo_translate(cr, 16, frame.top + frame.plotHeight / 2);
    cairo_rotate(cr, -std::numbers::pi / 2);
    drawText(cr, axis.inMilliseconds ? "Time (ms)" : "Sample", 0, 0, 0.5, 0.5);
    cairo_restore(cr);
}

// Trace labels, thinned so they never touch.
void drawTraceLabels(cairo_t* cr, const PlotFrame& frame) {
    const std::vector<const PlotTrace*>& traces = frame.traces;
    auto labelOf = [&](const PlotTrace& trace) {
        return frame.byOffset ? formatTick(trace.offset.value_or(0)) : std::to_string(trace.channel);
    };
    double widestLabel = 0;
    for (const auto* trace : traces) widestLabel = std::max(widestLabel, textWidth(cr, labelOf(*trace)));
    std::size_t labelStep = 1;
    for (const std::size_t step : {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000}) {
        labelStep = step;
        if (frame.spacing * static_cast<double>(step) >= widestLabel + MIN_LABEL_GAP) break;
    }
    const double top = frame.top;
    cairo_set_source_rgb(cr, 0, 0, 0);
    double lastLabelEnd = -1e300;
    for (std::size_t i = 0; i < traces.size(); ++i) {
        const double x = std::round(frame.baselineOf(i)) + 0.5;
        const std::string label = labelOf(*traces[i]);
        const double half = textWidth(cr, label) / 2;
        // Offsets may crowd where the spread is dense: a label also keeps
        // clear of the one before.
        const bool labelled = i % labelStep == 0 && x - half >= lastLabelEnd + MIN_LABEL_GAP;
        cairo_move_to(cr, x, top);
        cairo_line_to(cr, x, top - (labelled ? 6 : 3));
        cairo_stroke(cr);
        if (labelled) {
            drawText(cr, label, x, top - 9, 0.5, 1);
            lastLabelEnd = x + half;
        }
    }
    drawText(cr, frame.byOffset ? "Offset" : "Channel", frame.left + frame.plotWidth / 2, top - 26, 0.5, 1);
}

// The row of a mark at timeMs on trace; none outside the time axis, where
// cairo would wrap a far coordinate back into the picture.
std::optional<double> markRow(const PlotFrame& frame, const PlotTrace& trace, double timeMs) {
    double at = timeMs;
    if (!frame.axis.inMilliseconds) {
        if (trace.intervalUs <= 0) return std::nullopt;
        at = (timeMs - trace.delayMs) / (trace.intervalUs / 1000.0);
    }
    if (!(at >= frame.axis.start && at <= frame.axis.end)) return std::nullopt;
    return frame.yOf(at);
}

// Marks over the wiggles, each a bar across its trace.
void drawMarks(cairo_t* cr, const PlotFrame& frame) {
    const double half = std::clamp(frame.spacing * 0.35, MIN_MARK_HALF_WIDTH, MAX_MARK_HALF_WIDTH);
    cairo_set_line_width(cr, MARK_THICKNESS);
    for (std::size_t i = 0; i < frame.traces.size(); ++i) {
        const double baseline = frame.baselineOf(i);
        for (const PlotMark& mark : frame.traces[i]->marks) {
            const std::optional<double> y = markRow(frame, *frame.traces[i], mark.timeMs);
            if (!y) continue;
            cairo_set_source_rgb(cr, mark.red, mark.green, mark.blue);
            cairo_move_to(cr, baseline - half, *y);
            cairo_line_to(cr, baseline + half, *y);
            cairo_stroke(cr);
        }
    }
}

// Traces, clipped to the plot area, and the quality findings written up
// the foot of their trace.
void drawShotTraces(cairo_t* cr, const PlotFrame& frame, const ShotGather& gather, const PlotOptions& options) {
    const std::vector<const PlotTrace*>& traces = frame.traces;
    cairo_save(cr);
    cairo_rectangle(cr, frame.left, frame.top, frame.plotWidth, frame.plotHeight);
    cairo_clip(cr);
    double shotPeak = 0;
    for (const auto* trace : traces) shotPeak = std::max(shotPeak, trace->peak);
    std::vector<double> xs, ys;
    for (std::size_t i = 0; i < traces.size(); ++i) {
        const PlotTrace& trace = *traces[i];
        const double baseline = frame.baselineOf(i);
        if (trace.dead) {
            if (trace.finding.empty()) cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
            else cairo_set_source_rgb(cr, 0.9, 0.5, 0.5);
            cairo_set_line_width(cr, 0.8);
            cairo_move_to(cr, baseline, frame.top);
            cairo_line_to(cr, baseline, frame.bottom);
            cairo_stroke(cr);
            continue;
        }
        const double peak = options.normalization == Normalization::SHOT ? shotPeak : trace.peak;
        const double excursion = std::min(EXCURSION * frame.spacing, MAX_EXCURSION_PIXELS);
        // A constant is no excursion: a flat trace lies on its own axis.
        const bool flat = std::adjacent_find(trace.values.begin(), trace.values.end(), std::not_equal_to<>()) ==
                          trace.values.end();
        const double scale = peak > 0 && !flat ? excursion / peak : 0;
        const double intervalMs = trace.intervalUs / 1000.0;
        const std::function<double(double)> yOfSample = [&](double sample) {
            return frame.yOf(frame.axis.inMilliseconds ? trace.delayMs + sample * intervalMs : sample);
        };
        drawTrace(cr, trace, gather.rows, options.fill, baseline, scale, yOfSample, xs, ys);
    }
    drawMarks(cr, frame);
    cairo_set_source_rgb(cr, 0.8, 0, 0);
    for (std::size_t i = 0; i < traces.size(); ++i) {
        if (traces[i]->finding.empty()) continue;
        cairo_save(cr);
        cairo_translate(cr, frame.baselineOf(i), frame.bottom - 4);
        cairo_rotate(cr, -std::numbers::pi / 2);
        drawText(cr, traces[i]->finding, 0, 0, 0, 0.5);
        cairo_restore(cr);
    }
    cairo_restore(cr);
}

}  // namespace

std::optional<PlotPoint> markPoint(const ShotGather& gather, const PlotOptions& options, std::size_t trace,
                                   double timeMs) {
    if (trace >= gather.traces.size()) return std::nullopt;
    const PlotFrame frame = frameOf(gather, options);
    const auto at = std::find(frame.traces.begin(), frame.traces.end(), &gather.traces[trace]);
    const std::optional<double> y = markRow(frame, gather.traces[trace], timeMs);
    if (!y) return std::nullopt;
    return PlotPoint{frame.baselineOf(static_cast<std::size_t>(at - frame.traces.begin())), *y};
}

bool plotShot(const ShotGather& gather, const PlotOptions& options, const std::string& pngPath, std::string& error) {
    const PlotFrame frame = frameOf(gather, options);
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, options.width, options.height));
    std::unique_ptr<cairo_t, ContextDeleter> context(cairo_create(surface.get()));
    cairo_t* cr = context.get();
    if (drawingFailed(cairo_status(cr), pngPath, error)) return false;

    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    drawTitles(cr, gather, options);
    drawTimeLines(cr, frame);
    drawTraceLabels(cr, frame);
    drawShotTraces(cr, frame, gather, options);

    return framedPictureWritten(surface.get(), cr, frame.left, frame.top, frame.plotWidth, frame.plotHeight, pngPath,
                                error);
}

}  // namespace tavinfo
