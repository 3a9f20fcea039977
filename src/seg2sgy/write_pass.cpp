#include "seg2sgy/write_pass.h"

#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include "cli/letter_case.h"
#include "seg2/seg2_reader.h"
#include "seg2sgy/file_headers.h"
#include "seg2sgy/input_source.h"
#include "seg2sgy/plan_workers.h"
#include "seg2sgy/prepared_traces.h"
#include "seg2sgy/sample_writing.h"
#include "seg2sgy/stack.h"
#include "seg2sgy/trace_fields.h"
#include "segy/output_target.h"
#include "segy/sample_conversion.h"
#include "segy/trace_output.h"

namespace seg2sgy {

namespace {

// What one input file lost: the list of its traces as text for the warning, and the sum of the
// samples replaced by zeros.
struct DamageNote {
    std::string traces;
    std::uint64_t samples = 0;
};

// What the write pass holds while it runs. The members go in the reverse of
// this order: the header thread (ahead) is joined before the input it may
// still be reading (current) is closed, and both before OUT is let go.
struct WriteState {
    const RunPlan& plan;
    std::ostream& err;
    segy::OutputTarget target;
    InputHandle current;  // the file whose samples are read, taken from ahead
    seg2::InputFile input;      // reads current
    std::optional<PreparedTraces> ahead;
    std::optional<segy::TraceOutput> out;
    bool writing = true;
    std::uint64_t inexact = 0;
    bool damaged = false;
    int sampleBytes = 4;
    std::vector<double> values;
    std::vector<float> floats;
    segy::SampleKernels kernels;
    segy::DoublesConversion convert = nullptr;  // values into OUT's samples
    bool countInexact = false;
    // Traces found to hold only zeros, written dead, and the first of them.
    std::uint64_t zeroTraces = 0;
    std::string firstZeroTrace;
    bool traceAllZero = false;  // of the trace just written

    WriteState(const RunPlan& runPlan, std::ostream& errors) : plan(runPlan), err(errors) {}

    void append(const unsigned char* bytes, std::size_t count) {
        writing = writing && out->append(target.file, bytes, count);
    }
};

// Ends the program as the stop asks, OUT abandoned.
[[noreturn]] void stopped(WriteState& state) {
    if (state.out) state.out->endWriteback();
    const std::string& leftBehind = segy::abandonOutput(state.target);
    const segy::OutputTarget& target = state.target;
    state.err << "seg2sgy: stopped by signal " << platform::stopRequestSignal(platform::pendingStopRequest()) << "; "
              << (target.direct ? target.path + " is incomplete" : target.path + " left as it was") << leftBehind
              << std::endl;
    platform::endByStopRequest(platform::pendingStopRequest());
}

void stopWhenAsked(WriteState& state) {
    if (platform::pendingStopRequest() != platform::StopRequest::NONE) stopped(state);
}

int failed(WriteState& state, const std::string& why) {
    if (state.ahead) state.ahead->stop();
    state.current.close();
    if (state.out) state.out->endWriteback();
    const std::string& leftBehind = segy::abandonOutput(state.target);
    stopWhenAsked(state);
    const std::string& out = state.target.path.empty() ? state.plan.options.out : state.target.path;
    state.err << "seg2sgy: " << why << (state.target.direct ? "" : "; " + out + " left as it was") << leftBehind << '\n';
    return EXIT_REFUSED;
}

// OUT opened and the header thread started; else the status of the failure.
std::optional<int> startWriting(WriteState& state) {
    const RunPlan& plan = state.plan;
    std::string error;
    const segy::OpenOutcome opened = plan.options.out == "-"
                                         ? segy::openStandardOutput(plan.inputs, state.target, error)
                                         : segy::openOutput(plan.options.out, plan.inputs, state.target, error);
    if (opened != segy::OpenOutcome::OPENED) {
        state.err << "seg2sgy: " << error << '\n';
        return opened == segy::OpenOutcome::USAGE ? EXIT_USAGE : EXIT_REFUSED;
    }
    // Descriptors and headers are made on a second thread, ahead of the samples.
    try {
        if (!plan.options.stack) state.ahead.emplace(plan);
    } catch (const std::system_error& failure) {
        const std::string& leftBehind = segy::abandonOutput(state.target);
        state.err << "seg2sgy: cannot start a thread: " << failure.what()
                  << (state.target.direct ? "" : "; " + state.target.path + " left as it was") << leftBehind << '\n';
        return EXIT_REFUSED;
    }
    state.out.emplace(2 * segy::TRACE_HEADER_BYTES + static_cast<std::size_t>(PIECE_SAMPLES) * 8, !state.target.direct,
                      segy::WRITE_BYTES);
    state.sampleBytes = plan.options.su ? 4 : static_cast<int>(segy::sampleBytes(static_cast<segy::SampleFormat>(plan.formatCode)));
    state.values.resize(PIECE_SAMPLES);
    state.floats.resize(PIECE_SAMPLES);
    state.kernels = segy::detectSampleKernels();
    state.convert = sampleConversion(plan);
    state.countInexact = countsInexact(plan);
    return std::nullopt;
}

// 32-bit floats need only their bytes in the right order; returns the
// samples missing of the held ones.
std::uint64_t copyFloats(WriteState& state, const seg2::Seg2File& seg2, const seg2::Seg2Trace& trace, std::uint32_t first,
                         std::uint32_t held, std::size_t bytes, unsigned char* to) {
    seg2::InputFile& input = state.input;
    const std::size_t heldBytes = static_cast<std::size_t>(held) * 4;
    const bool swap = seg2.byteReversed == state.plan.options.su;
    std::uint64_t missing = 0;
    seg2::seekInput(input, trace.dataOffset + std::int64_t{4} * first);
    // Where the input's window holds them whole, the bytes are swapped from
    // there; else read, zeros past what came.
    const unsigned char* whole = heldBytes == 0 ? nullptr : seg2::viewInput(input, heldBytes);
    if (whole != nullptr && swap) {
        segy::swapInto(to, whole, held, state.kernels);
    } else if (whole != nullptr) {
        std::memcpy(to, whole, heldBytes);
    } else {
        unsigned char* raw = swap ? reinterpret_cast<unsigned char*>(state.floats.data()) : to;
        const std::size_t got = heldBytes == 0 ? 0 : seg2::readInput(input, raw, heldBytes);
        missing += held - got / 4;
        if (got % 4 != 0) std::memset(raw + got / 4 * 4, 0, got % 4);
        if (swap) segy::swapInto(to, raw, held, state.kernels);
    }
    std::memset(to + heldBytes, 0, bytes - heldBytes);
    return missing;
}

// The trace's headers into the output's buffer, not yet written: where the
// standard header lies in it. The buffer has room for them and a piece.
std::size_t putHeaders(WriteState& state, const TraceHeaders& headers) {
    segy::TraceOutput& out = *state.out;
    const std::size_t at = out.filled;
    std::memcpy(out.space(), headers.standard.data(), headers.standard.size());
    out.added(headers.standard.size());
    if (state.plan.extensions) {
        std::memcpy(out.space(), headers.extension.data(), headers.extension.size());
        out.added(headers.extension.size());
    }
    return at;
}

// A trace of one piece whose samples are all zero bytes is dead: its header,
// still in the buffer, is marked so before it is written. A longer trace is
// not looked at (its header may have left already) and stays as it is.
void markIfAllZero(WriteState& state, std::size_t headerAt, const unsigned char* samples, std::size_t bytes) {
    state.traceAllZero = false;
    if (bytes == 0 || samples[0] != 0 || std::memcmp(samples, samples + 1, bytes - 1) != 0) return;
    const segy::ByteOrder order = state.plan.options.su ? segy::ByteOrder::LITTLE : segy::ByteOrder::BIG;
    unsigned char* header = state.out->buffer.data + headerAt;
    if (segy::load(header, segy::trace_field::IDENTIFICATION, order) == 2) return;
    segy::store(header, segy::trace_field::IDENTIFICATION, 2, order);
    state.traceAllZero = true;
}

// One trace's header or headers, then its samples in pieces, so that a long
// trace costs no more memory than a short one; returns the samples missing.
std::uint64_t writeTrace(WriteState& state, const seg2::Seg2File& seg2, const PreparedItem& item, bool readable) {
    const RunPlan& plan = state.plan;
    const Options& options = plan.options;
    const seg2::Seg2Trace& trace = item.trace;
    const TraceHeaders& headers = item.headers;
    const std::size_t headerAt = putHeaders(state, headers);
    const bool onePiece = plan.samples <= PIECE_SAMPLES;
    state.traceAllZero = false;
    const std::uint32_t stated = readable ? trace.sampleCount : 0;
    // A flip is chosen once a trace: the factor negates, exactly in doubles.
    const double factor = (options.descale ? headers.descale : 1.0) * (headers.flip ? -1.0 : 1.0);
    std::uint64_t missing = readable ? 0 : plan.samples;
    // Codes 1, 3 and 4 are exact as floats: as IEEE floats they go straight
    // from the reader through the swap kernels.
    const bool asFloats = !options.descale && !headers.flip && (options.su || plan.formatCode == 5) &&
                          (!readable || trace.formatCode == 1 || trace.formatCode == 3 || trace.formatCode == 4);
    segy::TraceOutput& out = *state.out;
    for (std::uint32_t first = 0; first < plan.samples && state.writing; first += PIECE_SAMPLES) {
        const std::uint32_t count = std::min<std::uint32_t>(PIECE_SAMPLES, plan.samples - first);
        const std::uint32_t held = first < stated ? std::min(count, stated - first) : 0;
        const std::size_t bytes = static_cast<std::size_t>(count) * static_cast<std::size_t>(state.sampleBytes);
        unsigned char* to = out.space();
        if (asFloats && readable && trace.formatCode == 4) {
            missing += copyFloats(state, seg2, trace, first, held, bytes, to);
        } else if (asFloats) {
            float* floats = state.floats.data();
            std::fill(floats + held, floats + count, 0.0f);
            if (held != 0) missing += seg2::readSeg2SampleRange(state.input, seg2, trace, first, held, floats).missingSamples;
            if (options.su) segy::floatsLittleEndianInto(to, floats, count);
            else segy::floatsInto(to, floats, count, state.kernels);
        } else {
            double* values = state.values.data();
            std::fill(values + held, values + count, 0.0);
            if (held != 0) missing += seg2::readSeg2SampleRange(state.input, seg2, trace, first, held, values).missingSamples;
            state.inexact += state.convert(to, values, count, factor, state.countInexact);
        }
        out.added(bytes);
        if (onePiece && readable) markIfAllZero(state, headerAt, to, bytes);
        if (out.full()) state.writing = out.writePages(state.target.file);
    }
    return missing;
}

void noteDamage(DamageNote& damage, std::size_t t, std::uint64_t missing, std::uint32_t stated, bool readable) {
    if (!damage.traces.empty()) damage.traces += ", ";
    damage.traces += std::to_string(t + 1) + " (" + (!readable || missing >= stated ? "all " : "") +
                     std::to_string(missing) + (missing == 1 ? " sample)" : " samples)");
    damage.samples += missing;
}

// One input's traces into OUT; the status of a failure, else nothing. A
// failed write leaves the input to failed(), after the thread that reads it.
std::optional<int> writeFile(WriteState& state, const FilePlan& file) {
    PreparedItem fileItem = state.ahead->take();
    if (fileItem.kind != PreparedItem::FILE_OPENED) return failed(state, fileItem.error);
    state.current = std::move(fileItem.file);
    adoptSeg2Input(state.input, state.current, fileItem.length);
    const seg2::Seg2File& seg2 = fileItem.seg2;
    DamageNote damage;
    for (std::size_t t = 0; t < file.traces.size() && state.writing; ++t) {
        stopWhenAsked(state);
        const PreparedItem item = state.ahead->take();
        if (item.kind != PreparedItem::TRACE) return failed(state, item.error);
        const bool readable = file.traces[t].readable;
        const std::uint64_t missing = writeTrace(state, seg2, item, readable);
        if (state.traceAllZero && state.zeroTraces++ == 0) state.firstZeroTrace = file.path + " trace " + std::to_string(t + 1);
        if (missing != 0) {
            state.damaged = true;
            noteDamage(damage, t, missing, readable ? item.trace.sampleCount : 0, readable);
        }
    }
    if (!state.writing) return std::nullopt;
    state.current.close();
    std::ostream& err = state.err;
    if (!damage.traces.empty()) {
        err << "seg2sgy: warning: " << file.path << ": trace" << (damage.traces.find(',') == std::string::npos ? " " : "s ")
            << damage.traces << " could not be read whole; " << damage.samples
            << (damage.samples == 1 ? " zero" : " zeros") << " written in place of what was missing\n";
    }
    if (!state.plan.options.quiet) err << "seg2sgy: " << file.path << ": " << tracesText(file.traces.size()) << '\n';
    return std::nullopt;
}

// The rest written, OUT put in place and the closing lines told.
int finishWriting(WriteState& state) {
    const RunPlan& plan = state.plan;
    const Options& options = plan.options;
    std::ostream& err = state.err;
    if (!state.writing || !state.out->writeRest(state.target.file)) {
        stopWhenAsked(state);
        return failed(state, "cannot write " + (state.target.direct ? state.target.path : options.out) + ": " +
                                 state.out->error.text);
    }
    // The header thread is done: joined, so that only this thread takes a
    // stop while OUT is put in place.
    if (state.ahead) state.ahead->stop();
    std::string error;
    if (!segy::commitOutput(state.target, error)) {
        stopWhenAsked(state);
        err << "seg2sgy: " << error << '\n';
        return EXIT_REFUSED;
    }
    if (state.zeroTraces != 0) {
        err << "seg2sgy: " << tracesText(state.zeroTraces) << " of only zeros written dead (trace identification 2), the first "
            << state.firstZeroTrace << '\n';
    }
    if (plan.inexactPossible && !options.descale) {
        const char* format = plan.formatCode == 1 ? "IBM floats" : "32-bit floats";
        // Nothing lost is progress, so -q leaves it out; a loss is a warning.
        if (state.inexact == 0 && !options.quiet) err << "seg2sgy: every sample is held exactly in " << format << '\n';
        else if (state.inexact != 0)
            err << "seg2sgy: " << state.inexact << " samples could not be held exactly in " << format << '\n';
    }
    if (!options.quiet) {
        const bool rev2 = options.revision == 2 && !options.su;
        err << "seg2sgy: wrote " << (state.target.standardOutput ? std::string("standard output") : options.out) << ": "
            << tracesText(plan.traceCount) << " of " << plan.samples << " samples, "
            << (options.su ? std::string("Seismic Unix")
                           : "SEG-Y rev " + std::string(rev2 ? "2" : "1") + ", format code " +
                                 std::to_string(plan.formatCode))
            << '\n';
    }
    // What the plan saw damaged is damaged in OUT too (a dead trace, say),
    // so that --check and the run end alike.
    return state.damaged || plan.damaged ? EXIT_DAMAGED : EXIT_OK;
}

// --stack: the groups' sums, read on this thread alone.
std::optional<int> writeStacked(WriteState& state) {
    StackSink sink{*state.out,         state.target.file, state.writing, state.inexact,
                   state.damaged,      state.convert,     state.countInexact, [&state] { stopWhenAsked(state); }};
    if (std::optional<std::string> failure = writeStacks(state.plan, sink, state.err)) return failed(state, *failure);
    return std::nullopt;
}

int writePass(WriteState& state) {
    if (const std::optional<int> refused = startWriting(state)) return *refused;
    if (!state.plan.options.su) {
        const auto text = textualHeader(state.plan);
        const auto binary = binaryHeader(state.plan);
        state.append(text.data(), text.size());
        state.append(binary.data(), binary.size());
    }
    if (state.plan.options.stack) {
        if (const std::optional<int> failure = writeStacked(state)) return *failure;
        return finishWriting(state);
    }
    for (const FilePlan& file : state.plan.files) {
        if (const std::optional<int> failure = writeFile(state, file)) return *failure;
        if (!state.writing) break;
    }
    return finishWriting(state);
}

}  // namespace

int writeRun(const RunPlan& plan, std::ostream& err) {
    WriteState state(plan, err);
    // A failure on this thread, even of memory, abandons OUT as any other.
    try {
        return writePass(state);
    } catch (...) {
        return failed(state, failureText(std::current_exception()));
    }
}

}  // namespace seg2sgy
