#include "seg2sgy/write_pass.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>
#include <vector>

#include "cli/letter_case.h"
#include "seg2/seg2_reader.h"
#include "seg2sgy/input_source.h"
#include "seg2sgy/prepared_traces.h"
#include "seg2sgy/segy_room.h"
#include "seg2sgy/trace_fields.h"
#include "segy/trace_output.h"

namespace seg2sgy {

namespace {

void storeBig(unsigned char* at, int width, std::uint64_t bits) {
    for (int i = 0; i < width; ++i) at[i] = static_cast<unsigned char>(bits >> (8 * (width - 1 - i)));
}

// Binary header fields by their byte in the file.
void putBinary(std::array<unsigned char, segy::BINARY_HEADER_BYTES>& header, int byte, int width, std::int64_t value) {
    storeBig(header.data() + (byte - 3201), width, static_cast<std::uint64_t>(value));
}

void putBinaryDouble(std::array<unsigned char, segy::BINARY_HEADER_BYTES>& header, int byte, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    storeBig(header.data() + (byte - 3201), 8, bits);
}

std::string upper(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte >= 0x20 && byte <= 0x7E ? cli::upperAscii(c) : '?';
    }
    return shown;
}


int bytesPerSample(int formatCode) {
    switch (formatCode) {
    case 3: return 2;
    case 6: return 8;
    default: return 4;
    }
}

float nearestFloat(double value) {
    constexpr double largest = std::numeric_limits<float>::max();
    if (value > largest) return std::numeric_limits<float>::max();
    if (value < -largest) return -std::numeric_limits<float>::max();
    return static_cast<float>(value);
}

// Seismic Unix's samples: little-endian floats.
void littleEndianFloats(unsigned char* to, const float* from, std::uint32_t count) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(to, from, static_cast<std::size_t>(count) * 4);
    } else {
        for (std::uint32_t i = 0; i < count; ++i) {
            const auto bits = std::bit_cast<std::uint32_t>(from[i]);
            for (int b = 0; b < 4; ++b) to[4 * i + static_cast<std::uint32_t>(b)] = static_cast<unsigned char>(bits >> (8 * b));
        }
    }
}

// Samples converted and written per piece of a trace.
constexpr std::uint32_t PIECE_SAMPLES = 16384;

struct DamageNote {
    std::string traces;
    std::uint64_t samples = 0;
};

// count values (times factor) into OUT's format at to; returns how many the
// format could not hold exactly, when that is worth counting.
std::uint64_t convertSamples(const RunPlan& plan, const double* values, std::uint32_t count, double factor,
                             unsigned char* to) {
    const bool su = plan.options.su;
    const bool counting = plan.inexactPossible && !plan.options.descale;
    const int sampleBytes = su ? 4 : bytesPerSample(plan.formatCode);
    std::uint64_t inexact = 0;
    unsigned char* at = to;
    for (std::uint32_t i = 0; i < count; ++i, at += sampleBytes) {
        const double value = values[i] * factor;
        if (!su && plan.formatCode == 3) {
            storeBig(at, 2, static_cast<std::uint16_t>(static_cast<std::int16_t>(value)));
        } else if (!su && plan.formatCode == 2) {
            storeBig(at, 4, static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
        } else if (!su && plan.formatCode == 6) {
            std::uint64_t bits;
            std::memcpy(&bits, &value, 8);
            storeBig(at, 8, bits);
        } else {
            const float kept = nearestFloat(value);
            std::uint32_t bits;
            std::memcpy(&bits, &kept, 4);
            if (su) {
                for (int b = 0; b < 4; ++b) at[b] = static_cast<unsigned char>(bits >> (8 * b));
                if (counting && static_cast<double>(kept) != value && !std::isnan(value)) ++inexact;
            } else if (plan.formatCode == 1) {
                const std::uint32_t ibm = segy::doubleToIbm(value);
                if (counting && !std::isnan(value)) {
                    // Back from IBM: the fraction times 16 to the exponent.
                    const double fraction = static_cast<double>(ibm & 0xFFFFFF) / 16777216.0;
                    const int exponent = static_cast<int>((ibm >> 24) & 0x7F) - 64;
                    const double back = ((ibm & 0x80000000u) != 0 ? -1 : 1) * std::ldexp(fraction, 4 * exponent);
                    if (back != value) ++inexact;
                }
                storeBig(at, 4, ibm);
            } else {
                if (counting && static_cast<double>(kept) != value && !std::isnan(value)) ++inexact;
                storeBig(at, 4, bits);
            }
        }
    }
    return inexact;
}

}  // namespace

std::array<unsigned char, segy::TEXT_HEADER_BYTES> textualHeader(const RunPlan& plan) {
    const bool rev2 = plan.options.revision == 2;
    std::vector<std::string> lines;
    lines.push_back(std::string("SEG-Y REV ") + (rev2 ? "2.0" : "1") + " WRITTEN BY SEG2SGY " SEG2TAV_VERSION
                    " (SEG2TAV) FROM SEG-2 FILES");
    lines.push_back("FILES " + std::to_string(plan.files.size()) + ", TRACES " + std::to_string(plan.traceCount));
    if (!plan.files.empty()) {
        lines.push_back("FIRST FILE " + segy::printableText(plan.files.front().path, 60));
        lines.push_back("LAST FILE " + segy::printableText(plan.files.back().path, 60));
    }
    for (const char* keyword : {"INSTRUMENT", "CLIENT", "COMPANY", "JOB_ID", "LINE_ID", "OBSERVER"}) {
        if (const auto found = plan.fileTexts.find(keyword); found != plan.fileTexts.end())
            lines.push_back(std::string(keyword) + " " + upper(found->second));
    }
    if (!plan.firstDate.empty()) {
        lines.push_back("FIRST ACQUISITION " + upper(plan.firstDate));
        lines.push_back("LAST ACQUISITION " + upper(plan.lastDate));
    }
    lines.push_back("UNITS " + plan.unitsSaid);
    char format[120];
    std::snprintf(format, sizeof format, "SAMPLES %u PER TRACE, INTERVAL %s US, FORMAT CODE %d", plan.samples,
                  decimalText(plan.intervalMicroseconds).c_str(), plan.formatCode);
    lines.push_back(format);
    if (plan.options.descale) lines.push_back("SAMPLES MULTIPLIED BY DESCALING_FACTOR: MILLIVOLTS");
    if (plan.sources) lines.push_back("SOURCE POSITIONS FROM " + segy::printableText(plan.sources->path, 50));
    if (plan.receivers) lines.push_back("RECEIVER POSITIONS FROM " + segy::printableText(plan.receivers->path, 50));
    if (plan.options.map) lines.push_back("KEYWORD MAP " + segy::printableText(*plan.options.map, 60));
    for (const std::string& note : plan.notes) {
        // A note of many lines gives each its own.
        std::size_t at = 0;
        while (at <= note.size() && lines.size() < 38) {
            std::size_t end = note.find_first_of("\r\n", at);
            if (end == std::string::npos) end = note.size();
            std::size_t from = at;
            while (from < end && (note[from] == ' ' || note[from] == '\t')) ++from;
            if (end > from) lines.push_back("NOTE " + upper(note.substr(from, end - from)));
            at = end + 1;
        }
    }
    if (lines.size() > 38) lines.resize(38);
    while (lines.size() < 38) lines.emplace_back();
    lines.push_back(rev2 ? "SEG-Y_REV2.0" : "SEG Y REV1");
    lines.push_back("END TEXTUAL HEADER");

    return segy::textualHeaderOf(lines, false);
}

std::array<unsigned char, segy::BINARY_HEADER_BYTES> binaryHeader(const RunPlan& plan) {
    std::array<unsigned char, segy::BINARY_HEADER_BYTES> header{};
    const bool rev2 = plan.options.revision == 2;
    if (plan.jobId) putBinary(header, 3201, 4, *plan.jobId);
    if (plan.lineId) putBinary(header, 3205, 4, *plan.lineId);
    if (plan.tracesPerEnsemble) putBinary(header, 3213, 2, *plan.tracesPerEnsemble);
    const auto interval = rounded(plan.intervalMicroseconds, rev2 ? 65535 : 32767);
    const std::int64_t intervalField = interval ? *interval : 0;
    putBinary(header, 3217, 2, intervalField);
    putBinary(header, 3219, 2, intervalField);
    const std::int64_t countField = plan.samples > (rev2 ? 65535u : 32767u) ? 0 : plan.samples;
    putBinary(header, 3221, 2, countField);
    putBinary(header, 3223, 2, countField);
    putBinary(header, 3225, 2, plan.formatCode);
    putBinary(header, 3227, 2, 1);
    if (plan.sortCode) putBinary(header, 3229, 2, *plan.sortCode);
    putBinary(header, 3231, 2, plan.verticalSum);
    putBinary(header, 3255, 2, plan.measurementSystem);
    putBinary(header, 3503, 2, 1);
    if (!rev2) {
        putBinary(header, 3501, 2, 0x0100);
        return header;
    }
    putBinary(header, 3269, 4, plan.samples);
    putBinaryDouble(header, 3273, toDouble(plan.intervalMicroseconds));
    putBinaryDouble(header, 3281, toDouble(plan.intervalMicroseconds));
    putBinary(header, 3289, 4, plan.samples);
    putBinary(header, 3297, 4, 16909060);
    header[3501 - 3201] = 2;
    header[3502 - 3201] = 0;
    putBinary(header, 3507, 4, 1);
    putBinary(header, 3511, 2, 1);
    putBinary(header, 3513, 8, static_cast<std::int64_t>(plan.traceCount));
    putBinary(header, 3521, 8, 3600);
    return header;
}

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

    const int sampleBytes = su ? 4 : bytesPerSample(plan.formatCode);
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
                    if (su) littleEndianFloats(to, floats.data(), count);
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
