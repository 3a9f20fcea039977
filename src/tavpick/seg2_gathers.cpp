#include "tavpick/seg2_gathers.h"

#include <algorithm>
#include <streambuf>
#include <string_view>

#include "seg2/seg2_reader.h"
#include "seg2sgy/input_source.h"
#include "seg2sgy/trace_fields.h"
#include "tavpick/inputs.h"
#include "tavpick/segy_gathers.h"

namespace tavpick {

namespace {

// seg2sgy's plan tells its lines as its own; tavpick's begin with its
// name. Each line passes once whole (or at a flush: a stop's line is told
// before the program ends), its prefix changed at the start of a line.
class RenamedLines : public std::streambuf {
public:
    explicit RenamedLines(std::ostream& to) : to(to) {}
    RenamedLines(const RenamedLines&) = delete;
    RenamedLines& operator=(const RenamedLines&) = delete;
    ~RenamedLines() override { pass(); }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        line.push_back(traits_type::to_char_type(c));
        if (line.back() == '\n') pass();
        return c;
    }
    int sync() override {
        pass();
        to.flush();
        return 0;
    }

private:
    static constexpr std::string_view FROM = "seg2sgy: ";
    void pass() {
        if (line.empty()) return;
        if (lineStart && line.compare(0, FROM.size(), FROM) == 0) line.replace(0, FROM.size(), "tavpick: ");
        to << line;
        lineStart = line.back() == '\n';
        line.clear();
    }
    std::ostream& to;
    std::string line;
    bool lineStart = true;
};

std::optional<Point> pointOf(const std::optional<seg2sgy::Position>& position) {
    if (!position) return std::nullopt;
    return Point{seg2sgy::toDouble(position->x), seg2sgy::toDouble(position->y), seg2sgy::toDouble(position->z)};
}

// Seconds from a SAMPLE_INTERVAL text; 0 when it is none.
double secondsOf(std::string_view text) {
    const auto seconds = seg2sgy::numberAt(text, 0);
    return seconds ? seg2sgy::toDouble(*seconds) : 0.0;
}

// The trace as the picker sees it: the header seg2sgy would write, with
// the values it rounds there taken exact.
TraceInfo traceInfoOf(const seg2sgy::TraceSource& source, const seg2sgy::TraceHeaders& headers, std::size_t file) {
    TraceInfo trace;
    trace.file = file;
    trace.indexInFile = source.index;
    readTraceHeader(headers.standard.data(), segy::ByteOrder::BIG, false, trace);
    trace.source = pointOf(headers.source);
    trace.receiver = pointOf(headers.receiver);
    trace.sourceStation = headers.sourceStation;
    trace.receiverStation = headers.receiverStation;
    trace.firstSample = headers.delay ? seg2sgy::toDouble(seg2sgy::shifted(*headers.delay, -3)) : 0.0;
    const seg2::Seg2String* interval = seg2sgy::findString(source, "SAMPLE_INTERVAL");
    trace.interval = secondsOf(interval != nullptr ? std::string_view(interval->value) : std::string_view(source.file.intervalText));
    trace.samples = source.trace.sampleCount;
    return trace;
}

// The samples of a live trace, negated by a flip; false when some cannot
// be read (told on err).
bool readSamples(seg2::InputFile& input, const seg2sgy::TraceSource& source, bool flip, std::vector<float>& samples,
                 std::ostream& err) {
    samples.assign(source.trace.sampleCount, 0.0f);
    const seg2::Seg2SampleResult read = seg2::readSeg2Samples(input, source.seg2, source.trace, samples.data());
    if (read.missingSamples != 0 || read.readError) {
        err << "tavpick: " << source.file.path << ": trace " << source.index + 1 << ": " << read.missingSamples
            << " of its " << source.trace.sampleCount << " samples cannot be read"
            << (read.readError && !input.readError.text.empty() ? ": " + input.readError.text
                                                                 : std::string(": the file ends inside them"))
            << '\n';
        return false;
    }
    if (flip)
        for (float& value : samples) value = -value;
    return true;
}

}  // namespace

bool planSeg2Files(const seg2sgy::Options& given, const std::vector<std::string>& files, seg2sgy::RunPlan& plan,
                   std::ostream& err) {
    seg2sgy::Options options = given;
    options.files = files;
    options.out.clear();
    options.check = options.su = options.ibm = options.floats = options.pad = options.descale = false;
    options.extensions = options.stack = false;
    options.map.reset();
    options.cdpBin.reset();
    // Revision 2 holds any sample count, interval and sample format.
    options.revision = 2;
    options.forPicking = true;
    RenamedLines renamed(err);
    std::ostream lines(&renamed);
    const bool planned = seg2sgy::planRun(options, plan, lines);
    lines.flush();
    return planned;
}

GatherRead readSeg2Gather(const seg2sgy::RunPlan& plan, std::size_t planFile, std::size_t file, Gather& into,
                          std::ostream& err) {
    into = Gather{};
    const seg2sgy::FilePlan& filePlan = plan.files[planFile];
    seg2::InputFile input;
    seg2sgy::InputHandle handle;
    platform::FileStatus status;
    std::string error;
    if (!seg2sgy::openSeg2Input(filePlan.path, input, handle, status, error)) {
        err << "tavpick: " << error << '\n';
        return GatherRead::FAILED;
    }
    const seg2::Seg2File seg2 = seg2::readSeg2File(input);
    if (!seg2.isSeg2 || seg2::namedTraces(seg2) != filePlan.traces.size()) {
        err << "tavpick: " << filePlan.path << ": changed since it was first read\n";
        return GatherRead::FAILED;
    }
    std::uint64_t sequence = 1;
    for (std::size_t f = 0; f < planFile; ++f) sequence += plan.files[f].traces.size();
    GatherRead result = GatherRead::OK;
    seg2sgy::TraceHeaders headers;
    for (std::size_t t = 0; t < filePlan.traces.size(); ++t) {
        const seg2::Seg2Trace trace = seg2::readSeg2Trace(input, seg2, t);
        const seg2sgy::TraceSource source{filePlan, seg2, trace, t, sequence + t};
        seg2sgy::makeTraceHeaders(plan, source, headers, nullptr, nullptr);
        TraceInfo info = traceInfoOf(source, headers, file);
        std::vector<float> samples;
        // A block the plan found unreadable was told there.
        if (!filePlan.traces[t].readable) {
            info.dead = NoPick::UNREADABLE;
            result = GatherRead::DAMAGED;
        } else if (info.dead == NoPick::NONE) {
            if (!readSamples(input, source, headers.flip, samples, err)) {
                info.dead = NoPick::UNREADABLE;
                result = GatherRead::DAMAGED;
            } else if (std::all_of(samples.begin(), samples.end(), [](float v) { return v == 0.0f; })) {
                info.dead = NoPick::ZEROS;
            }
        }
        if (info.dead != NoPick::NONE) samples = {};
        into.traces.push_back(std::move(info));
        into.samples.push_back(std::move(samples));
    }
    return result;
}

std::string seg2Units(const seg2sgy::RunPlan& plan) {
    bool said = plan.options.units.has_value();
    for (const seg2sgy::FilePlan& file : plan.files) said = said || file.units != seg2sgy::UnitReading::NONE;
    if (!said) return "";
    return plan.measurementSystem == 2 ? "ft" : "m";
}

std::string seg2CheckLine(const seg2sgy::RunPlan& plan, std::size_t planFile) {
    const seg2sgy::FilePlan& file = plan.files[planFile];
    using seg2sgy::UnitReading;
    std::string units;
    switch (file.units) {
    case UnitReading::METRES: units = "metres"; break;
    case UnitReading::FEET: units = "feet"; break;
    case UnitReading::CENTIMETRES: units = "centimetres, read as metres"; break;
    case UnitReading::INCHES: units = "inches, read as feet"; break;
    default:
        units = plan.options.units ? std::string(*plan.options.units == UnitReading::FEET ? "feet" : "metres") +
                                         " as --units gives"
                                   : "no UNITS string";
    }
    std::string line = file.path + ": SEG-2, " + seg2sgy::tracesText(file.traces.size()) + ", " +
                       std::to_string(file.samples) + " samples at " +
                       (file.intervalText.empty() ? std::string("no interval") : file.intervalText + " s") + ", " + units;
    if (plan.sources && file.sourceRow) {
        line += "; source from " + plan.sources->path + " by its " + file.sourceRow->by +
                (file.sourceRow->station.empty() ? "" : " (station " + file.sourceRow->station + ")");
    } else {
        line += file.source ? "; source from SOURCE_LOCATION" : "; no source position";
    }
    if (plan.receivers) {
        const seg2sgy::ReceiversBy by = plan.options.receiversBy;
        line += "; receivers from " + plan.receivers->path +
                (by == seg2sgy::ReceiversBy::CHANNEL   ? " by CHANNEL_NUMBER"
                 : by == seg2sgy::ReceiversBy::STATION ? " by RECEIVER_STATION_NUMBER"
                                                       : " by RECEIVER_STATION_NUMBER, else CHANNEL_NUMBER");
    } else {
        line += "; receivers from RECEIVER_LOCATION";
    }
    const std::size_t rows = file.corrections.size();
    if (rows != 0) line += "; " + std::to_string(rows) + (rows == 1 ? " correction applied" : " corrections applied");
    return line;
}

}  // namespace tavpick
