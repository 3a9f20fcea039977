#include "seg2sgy/write_pass.h"

#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include "seg2/seg2_reader.h"
#include "seg2sgy/file_headers.h"
#include "seg2sgy/input_source.h"
#include "seg2sgy/prepared_traces.h"
#include "seg2sgy/sample_writing.h"
#include "seg2sgy/trace_fields.h"
#include "segy/output_target.h"
#include "segy/sample_conversion.h"
#include "segy/trace_output.h"

namespace seg2sgy {

namespace {

// Samples converted and written per piece of a trace.
constexpr std::uint32_t PIECE_SAMPLES = 16384;

struct DamageNote {
    std::string traces;
    std::uint64_t samples = 0;
};

}  // namespace

int writeRun(const RunPlan& plan, std::ostream& err) {
    const Options& options = plan.options;
    const bool su = options.su;
    const bool rev2 = options.revision == 2 && !su;

    InputFile input;
    bool inputOpen = false;
    std::string error;
    segy::OutputTarget target;
    const segy::OpenOutcome opened = options.out == "-" ? segy::openStandardOutput(plan.inputs, target, error)
                                                        : segy::openOutput(options.out, plan.inputs, target, error);
    if (opened != segy::OpenOutcome::OPENED) {
        err << "seg2sgy: " << error << '\n';
        return opened == segy::OpenOutcome::USAGE ? EXIT_USAGE : EXIT_REFUSED;
    }
    // Descriptors and headers are made on a second thread, ahead of the samples.
    std::optional<PreparedTraces> ahead;
    try {
        ahead.emplace(plan);
    } catch (const std::system_error& failure) {
        segy::abandonOutput(target);
        err << "seg2sgy: cannot start a thread: " << failure.what()
            << (target.direct ? "" : "; " + target.path + " left as it was") << '\n';
        return EXIT_REFUSED;
    }
    PreparedTraces& prepared = *ahead;
    segy::TraceOutput out(2 * segy::TRACE_HEADER_BYTES + static_cast<std::size_t>(PIECE_SAMPLES) * 8, !target.direct,
                          segy::WRITE_BYTES);
    const auto stopped = [&]() {
        out.endWriteback();
        segy::abandonOutput(target);
        err << "seg2sgy: stopped by signal " << platform::stopRequestSignal(platform::pendingStopRequest()) << "; "
            << (target.direct ? target.path + " is incomplete" : target.path + " left as it was") << std::endl;
        platform::endByStopRequest(platform::pendingStopRequest());
    };
    const auto failed = [&](const std::string& why) {
        prepared.stop();
        if (inputOpen) closeInputFile(input);
        out.endWriteback();
        segy::abandonOutput(target);
        if (platform::pendingStopRequest() != platform::StopRequest::NONE) stopped();
        err << "seg2sgy: " << why << (target.direct ? "" : "; " + target.path + " left as it was") << '\n';
        return EXIT_REFUSED;
    };

    bool writing = true;
    const auto append = [&](const unsigned char* bytes, std::size_t count) {
        writing = writing && out.append(target.file, bytes, count);
    };
    if (!su) {
        const auto text = textualHeader(plan);
        const auto binary = binaryHeader(plan);
        append(text.data(), text.size());
        append(binary.data(), binary.size());
    }

    const int sampleBytes = su ? 4 : static_cast<int>(segy::sampleBytes(static_cast<segy::SampleFormat>(plan.formatCode)));
    std::vector<double> values(PIECE_SAMPLES);
    std::vector<float> floats(PIECE_SAMPLES);
    const segy::SampleKernels kernels = segy::detectSampleKernels();
    std::uint64_t inexact = 0;
    bool damaged = false;
    for (const FilePlan& file : plan.files) {
        PreparedItem fileItem = prepared.take();
        if (fileItem.kind != PreparedItem::FILE_OPENED) return failed(fileItem.error);
        adoptSeg2Input(input, fileItem.file, fileItem.length);
        inputOpen = true;
        const Seg2File& seg2 = fileItem.seg2;
        DamageNote damage;
        for (std::size_t t = 0; t < file.traces.size(); ++t) {
            if (platform::pendingStopRequest() != platform::StopRequest::NONE) stopped();
            PreparedItem item = prepared.take();
            if (item.kind != PreparedItem::TRACE) return failed(item.error);
            const Seg2Trace& trace = item.trace;
            const TraceHeaders& headers = item.headers;
            const bool readable = file.traces[t].readable;

            // The header or headers, then the samples in pieces, so that a
            // long trace costs no more memory than a short one.
            append(headers.standard.data(), headers.standard.size());
            if (rev2) append(headers.extension.data(), headers.extension.size());
            const std::uint32_t stated = readable ? trace.sampleCount : 0;
            const double factor = options.descale ? headers.descale : 1.0;
            std::uint64_t missing = readable ? 0 : plan.samples;
            // Codes 1, 3 and 4 are exact as floats: as IEEE floats they go
            // straight from the reader through the swap kernels.
            const bool asFloats = !options.descale && (su || plan.formatCode == 5) &&
                                  (!readable || trace.formatCode == 1 || trace.formatCode == 3 || trace.formatCode == 4);
            for (std::uint32_t first = 0; first < plan.samples && writing; first += PIECE_SAMPLES) {
                const std::uint32_t count = std::min<std::uint32_t>(PIECE_SAMPLES, plan.samples - first);
                const std::uint32_t held = first < stated ? std::min(count, stated - first) : 0;
                const std::size_t bytes = static_cast<std::size_t>(count) * static_cast<std::size_t>(sampleBytes);
                unsigned char* to = out.space();
                if (asFloats && readable && trace.formatCode == 4) {
                    // 32-bit floats need only their bytes in the right order.
                    const std::size_t heldBytes = static_cast<std::size_t>(held) * 4;
                    const bool swap = seg2.byteReversed == su;
                    seekInput(input, trace.dataOffset + std::int64_t{4} * first);
                    // Where the input's window holds them whole, the bytes are
                    // swapped from there; else read, zeros past what came.
                    const unsigned char* whole = heldBytes == 0 ? nullptr : viewInput(input, heldBytes);
                    if (whole != nullptr && swap) {
                        segy::swapInto(to, whole, held, kernels);
                    } else if (whole != nullptr) {
                        std::memcpy(to, whole, heldBytes);
                    } else {
                        unsigned char* raw = swap ? reinterpret_cast<unsigned char*>(floats.data()) : to;
                        const std::size_t got = heldBytes == 0 ? 0 : readInput(input, raw, heldBytes);
                        missing += held - got / 4;
                        if (got % 4 != 0) std::memset(raw + got / 4 * 4, 0, got % 4);
                        if (swap) segy::swapInto(to, raw, held, kernels);
                    }
                    std::memset(to + heldBytes, 0, bytes - heldBytes);
                } else if (asFloats) {
                    std::fill(floats.begin() + held, floats.begin() + count, 0.0f);
                    if (held != 0)
                        missing += readSeg2SampleRange(input, seg2, trace, first, held, floats.data()).missingSamples;
                    if (su) segy::floatsLittleEndianInto(to, floats.data(), count);
                    else segy::floatsInto(to, floats.data(), count, kernels);
                } else {
                    std::fill(values.begin() + held, values.begin() + count, 0.0);
                    if (held != 0)
                        missing += readSeg2SampleRange(input, seg2, trace, first, held, values.data()).missingSamples;
                    inexact += convertSamples(plan, values.data(), count, factor, to);
                }
                out.added(bytes);
                if (out.full()) writing = out.writePages(target.file);
            }
            if (missing != 0) {
                damaged = true;
                if (!damage.traces.empty()) damage.traces += ", ";
                damage.traces += std::to_string(t + 1) + " (" + (!readable || missing >= stated ? "all " : "") +
                                 std::to_string(missing) + (missing == 1 ? " sample)" : " samples)");
                damage.samples += missing;
            }
            if (!writing) break;
        }
        // A failed write leaves the input to failed(), after the thread that reads it.
        if (!writing) break;
        closeInputFile(input);
        inputOpen = false;
        if (!damage.traces.empty()) {
            err << "seg2sgy: warning: " << file.path << ": trace" << (damage.traces.find(',') == std::string::npos ? " " : "s ")
                << damage.traces << " could not be read whole; " << damage.samples
                << (damage.samples == 1 ? " zero" : " zeros") << " written in place of what was missing\n";
        }
        if (!options.quiet) err << "seg2sgy: " << file.path << ": " << file.traces.size() << " traces\n";
    }
    if (!writing || !out.writeRest(target.file)) {
        if (platform::pendingStopRequest() != platform::StopRequest::NONE) stopped();
        return failed("cannot write " + (target.direct ? target.path : options.out) + ": " + out.error.text);
    }
    if (!segy::commitOutput(target, error)) {
        if (platform::pendingStopRequest() != platform::StopRequest::NONE) stopped();
        err << "seg2sgy: " << error << '\n';
        return EXIT_REFUSED;
    }
    if (plan.inexactPossible && !options.descale) {
        const char* format = plan.formatCode == 1 ? "IBM floats" : "32-bit floats";
        // Nothing lost is progress, so -q leaves it out; a loss is a warning.
        if (inexact == 0 && !options.quiet) err << "seg2sgy: every sample is held exactly in " << format << '\n';
        else if (inexact != 0) err << "seg2sgy: " << inexact << " samples could not be held exactly in " << format << '\n';
    }
    if (!options.quiet) {
        err << "seg2sgy: wrote " << (target.standardOutput ? std::string("standard output") : options.out) << ": "
            << plan.traceCount << " traces of " << plan.samples << " samples, "
            << (su ? std::string("Seismic Unix") : "SEG-Y rev " + std::string(rev2 ? "2" : "1") + ", format code " +
                                                       std::to_string(plan.formatCode))
            << '\n';
    }
    return damaged ? EXIT_DAMAGED : EXIT_OK;
}

}  // namespace seg2sgy
