#include "seg2sgy/stack.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "seg2sgy/input_source.h"
#include "seg2sgy/trace_fields.h"

namespace seg2sgy {

namespace {

namespace t = segy::trace_field;

// Samples summed per piece of a trace.
constexpr std::uint32_t STACK_PIECE = 16384;

// What must agree between the files of a group, per trace: the channel,
// the receiver's position and the sample count.
struct TraceShape {
    std::array<unsigned char, 4> channel{}, elevation{}, x{}, y{};
    std::uint32_t samples = 0;
    bool operator==(const TraceShape&) const = default;
};

struct FileShape {
    std::vector<TraceShape> traces;
    std::string source;  // "source station 5", what groups it
    std::string key;     // the source's header bytes
    std::int64_t shift = 0;
    std::string refusal;
};

template <std::size_t N>
std::array<unsigned char, N> bytesOf(const TraceHeaders& headers, const segy::SegyField& field) {
    std::array<unsigned char, N> bytes{};
    std::memcpy(bytes.data(), headers.standard.data() + field.start - 1, N);
    return bytes;
}

// The file's shift as whole samples; else the refusal.
void shiftOf(const RunPlan& plan, const FilePlan& file, std::int64_t channel, FileShape& shape) {
    if (!plan.corrections) return;
    const TraceCorrection fix = correctionOf(*plan.corrections, file.number, channel, nullptr);
    if (!fix.shift || plan.intervalMicroseconds.isZero()) return;
    const Decimal micro = shifted(*fix.shift, 6);
    const double samples = std::round(toDouble(micro) / toDouble(plan.intervalMicroseconds));
    const bool fits = std::fabs(samples) < 4294967296.0;
    const auto whole = static_cast<std::int64_t>(fits ? samples : 0);
    if (fits && multiplied(fromInteger(whole), plan.intervalMicroseconds) == micro) {
        shape.shift = whole;
        return;
    }
    shape.refusal = file.path + ": shift " + decimalText(*fix.shift) + " s is not a whole number of samples of " +
                    decimalText(plan.intervalMicroseconds) + " us; --stack moves samples only by whole samples";
}

FileShape shapeOf(const RunPlan& plan, const FilePlan& file) {
    FileShape shape;
    seg2::InputFile input;
    InputHandle owner;
    platform::FileStatus status;
    std::string error;
    if (!openSeg2Input(file.path, input, owner, status, error, DESCRIPTOR_WINDOW_BYTES)) {
        shape.refusal = error;
        return shape;
    }
    const seg2::Seg2File seg2 = seg2::readSeg2File(input);
    if (!seg2.isSeg2 || namedTraces(seg2) != file.traces.size()) {
        shape.refusal = file.path + " changed while it was converted";
        return shape;
    }
    const segy::ByteOrder order = plan.options.su ? segy::ByteOrder::LITTLE : segy::ByteOrder::BIG;
    for (std::size_t i = 0; i < file.traces.size(); ++i) {
        const seg2::Seg2Trace trace = seg2::readSeg2Trace(input, seg2, i);
        TraceHeaders headers;
        makeTraceHeaders(plan, TraceSource{file, seg2, trace, i, 1}, headers, nullptr, nullptr);
        TraceShape one{bytesOf<4>(headers, t::TRACE_NUMBER), bytesOf<4>(headers, t::GROUP_ELEVATION),
                       bytesOf<4>(headers, t::GROUP_X), bytesOf<4>(headers, t::GROUP_Y), file.traces[i].samples};
        shape.traces.push_back(one);
        if (i != 0) continue;
        const std::int64_t station = segy::load(headers.standard.data(), t::ENERGY_SOURCE_POINT, order);
        for (const segy::SegyField& field : {t::ENERGY_SOURCE_POINT, t::SOURCE_X, t::SOURCE_Y, t::SOURCE_ELEVATION})
            shape.key.append(reinterpret_cast<const char*>(headers.standard.data()) + field.start - 1, static_cast<std::size_t>(field.width));
        if (station != 0) shape.source = "source station " + std::to_string(station);
        else if (file.source)
            shape.source = "source at " + decimalText(file.source->x) + " " + decimalText(file.source->y);
        else shape.source = "no source";
        shiftOf(plan, file, segy::load(headers.standard.data(), t::TRACE_NUMBER, order), shape);
    }
    return shape;
}

// Why a file cannot join its group's first; empty when it can.
std::string disagreement(const FileShape& first, const FileShape& other) {
    if (first.traces.size() != other.traces.size()) return "a different number of traces";
    for (std::size_t i = 0; i < first.traces.size(); ++i) {
        const TraceShape& a = first.traces[i];
        const TraceShape& b = other.traces[i];
        if (a.samples != b.samples) return "trace " + std::to_string(i + 1) + " has a different number of samples";
        if (a.channel != b.channel) return "trace " + std::to_string(i + 1) + " is a different channel";
        if (!(a == b)) return "trace " + std::to_string(i + 1) + " has its receiver elsewhere";
    }
    return {};
}

}  // namespace

std::vector<std::string> planStacks(RunPlan& plan) {
    std::vector<std::string> refusals;
    std::optional<FileShape> first;
    std::uint64_t traces = 0;
    for (std::size_t f = 0; f < plan.files.size(); ++f) {
        FileShape shape = shapeOf(plan, plan.files[f]);
        if (!shape.refusal.empty()) refusals.push_back(shape.refusal);
        if (!first || shape.key != first->key) {
            plan.stacks.push_back(StackGroup{shape.source, {}, {}});
            traces += shape.traces.size();
            first = shape;
        } else if (const std::string why = disagreement(*first, shape); !why.empty()) {
            refusals.push_back("--stack: " + plan.files[f].path + " does not agree with " +
                               plan.files[plan.stacks.back().files.front()].path + ", the first of its " +
                               shape.source + ": " + why);
        }
        plan.stacks.back().files.push_back(f);
        plan.stacks.back().shifts.push_back(shape.shift);
    }
    plan.traceCount = traces;
    // Sums need floats: 64-bit ones hold every sum exactly.
    plan.formatCode = plan.options.revision == 2 && !plan.options.su ? 6 : 5;
    plan.inexactPossible = plan.formatCode == 5;
    return refusals;
}

void printStacks(const RunPlan& plan, std::ostream& out) {
    bool ascii = true;
    for (const FilePlan& file : plan.files)
        for (const char c : file.path) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    for (const StackGroup& group : plan.stacks) {
        out << "stack: " << group.source << ": file" << (group.files.size() == 1 ? " " : "s ");
        for (std::size_t i = 0; i < group.files.size(); ++i)
            out << (i == 0 ? "" : ", ") << plan.files[group.files[i]].number;
        out << (ascii ? " -> " : " \u2192 ") << "record " << plan.files[group.files.front()].number << '\n';
    }
}

namespace {

// One file of the group being written, open for its samples.
struct StackInput {
    InputHandle owner;
    seg2::InputFile input;
    seg2::Seg2File seg2;
    seg2::Seg2Trace trace;
    TraceHeaders headers;
    bool live = false;
    std::uint64_t missing = 0;
};

// Adds (or, into zeros, puts) one file's samples of the piece at first.
void addPiece(const RunPlan& plan, StackInput& in, std::int64_t shift, std::uint32_t first, std::uint32_t count,
              double* sum, std::vector<double>& piece, bool readable) {
    const std::int64_t stated = readable ? in.trace.sampleCount : 0;
    const std::int64_t from = std::max<std::int64_t>(std::int64_t{first} - shift, 0);
    const std::int64_t to = std::min<std::int64_t>(std::int64_t{first} + count - shift, stated);
    if (from >= to) return;
    const auto held = static_cast<std::uint32_t>(to - from);
    in.missing += seg2::readSeg2SampleRange(in.input, in.seg2, in.trace, static_cast<std::uint32_t>(from), held,
                                            piece.data())
                      .missingSamples;
    double* at = sum + (from + shift - first);
    // A flip negates and --descale scales each file's samples before the sum.
    const double factor = (plan.options.descale ? in.headers.descale : 1.0) * (in.headers.flip ? -1.0 : 1.0);
    if (factor == 1.0) {
        for (std::uint32_t i = 0; i < held; ++i) at[i] += piece[i];
    } else {
        for (std::uint32_t i = 0; i < held; ++i) at[i] += piece[i] * factor;
    }
}

// One output trace: the first file's headers, the STACK sum and the
// identification of the files that went in, then the sum in pieces.
void writeStackedTrace(const RunPlan& plan, const StackGroup& group, std::vector<StackInput>& inputs, std::size_t t,
                       StackSink& sink, std::vector<double>& sum, std::vector<double>& piece) {
    const segy::ByteOrder order = plan.options.su ? segy::ByteOrder::LITTLE : segy::ByteOrder::BIG;
    TraceHeaders headers = inputs.front().headers;
    std::int64_t stack = 0;
    std::optional<std::int64_t> identification;
    for (const StackInput& in : inputs) {
        if (!in.live) continue;
        stack += segy::load(in.headers.standard.data(), t::VERTICALLY_SUMMED, order);
        if (!identification) identification = segy::load(in.headers.standard.data(), t::IDENTIFICATION, order);
    }
    const bool none = !identification;
    if (!none) {
        segy::store(headers.standard.data(), t::VERTICALLY_SUMMED, std::min<std::int64_t>(stack, 32767), order);
        segy::store(headers.standard.data(), t::IDENTIFICATION, *identification, order);
    }
    sink.writing = sink.writing && sink.out.append(sink.file, headers.standard.data(), headers.standard.size());
    if (plan.extensions)
        sink.writing = sink.writing && sink.out.append(sink.file, headers.extension.data(), headers.extension.size());
    const std::size_t sampleBytes = plan.formatCode == 6 ? 8 : 4;
    for (std::uint32_t first = 0; first < plan.samples && sink.writing; first += STACK_PIECE) {
        const std::uint32_t count = std::min<std::uint32_t>(STACK_PIECE, plan.samples - first);
        std::fill(sum.begin(), sum.begin() + count, 0.0);
        // A channel dead in every file keeps the first file's samples.
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (inputs[i].live || (none && i == 0))
                addPiece(plan, inputs[i], group.shifts[i], first, count, sum.data(), piece,
                         plan.files[group.files[i]].traces[t].readable);
        }
        sink.inexact += sink.convert(sink.out.space(), sum.data(), count, 1.0, sink.countInexact);
        sink.out.added(count * sampleBytes);
        if (sink.out.full()) sink.writing = sink.out.writePages(sink.file);
    }
}

std::optional<std::string> writeGroup(const RunPlan& plan, const StackGroup& group, StackSink& sink,
                                      std::uint64_t& sequence, std::ostream& err) {
    std::vector<StackInput> inputs(group.files.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const FilePlan& file = plan.files[group.files[i]];
        platform::FileStatus status;
        std::string error;
        if (!openSeg2Input(file.path, inputs[i].input, inputs[i].owner, status, error)) return error;
        inputs[i].seg2 = seg2::readSeg2File(inputs[i].input);
        if (!inputs[i].seg2.isSeg2 || namedTraces(inputs[i].seg2) != file.traces.size())
            return file.path + " changed while it was converted";
    }
    const std::size_t traces = plan.files[group.files.front()].traces.size();
    std::vector<double> sum(STACK_PIECE), piece(STACK_PIECE);
    const segy::ByteOrder order = plan.options.su ? segy::ByteOrder::LITTLE : segy::ByteOrder::BIG;
    for (std::size_t t = 0; t < traces && sink.writing; ++t) {
        sink.stopWhenAsked();
        ++sequence;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const FilePlan& file = plan.files[group.files[i]];
            StackInput& in = inputs[i];
            in.trace = seg2::readSeg2Trace(in.input, in.seg2, t);
            const TraceRecord now = recordOf(in.trace);
            const TraceRecord& record = file.traces[t];
            if (now.readable != record.readable || (now.readable && (now.samples != record.samples || now.code != record.code)))
                return file.path + " changed while it was converted";
            makeTraceHeaders(plan, TraceSource{file, in.seg2, in.trace, t, sequence}, in.headers, nullptr, nullptr);
            in.live = segy::load(in.headers.standard.data(), t::IDENTIFICATION, order) != 2;
        }
        writeStackedTrace(plan, group, inputs, t, sink, sum, piece);
    }
    std::string paths;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const FilePlan& file = plan.files[group.files[i]];
        paths += (i == 0 ? "" : ", ") + file.path;
        if (inputs[i].missing == 0) continue;
        sink.damaged = true;
        err << "seg2sgy: warning: " << file.path << ": " << inputs[i].missing << " samples could not be read; zeros "
            << "summed in their place\n";
    }
    if (!plan.options.quiet) err << "seg2sgy: " << paths << ": " << tracesText(traces) << " stacked\n";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> writeStacks(const RunPlan& plan, StackSink& sink, std::ostream& err) {
    std::uint64_t sequence = 0;
    for (const StackGroup& group : plan.stacks) {
        if (std::optional<std::string> failure = writeGroup(plan, group, sink, sequence, err)) return failure;
        if (!sink.writing) break;
    }
    return std::nullopt;
}

}  // namespace seg2sgy
