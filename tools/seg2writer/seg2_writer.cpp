#include "seg2writer/seg2_writer.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "common/little_endian.h"

namespace seg2w {

namespace {

constexpr std::size_t FILE_HEAD_SIZE = 32;
constexpr std::size_t TRACE_HEAD_SIZE = 32;

// The pointer is valid only until the string is resized, so callers size the string first.
unsigned char* bytesAt(std::string& out, std::size_t pos) {
    return reinterpret_cast<unsigned char*>(out.data() + pos);
}

// Writes the block numbers in the file's byte order.
struct ByteOrder {
    bool big = false;
    void put16(unsigned char* p, std::uint16_t v) const {
        // Swapping the value and then storing it low byte first gives big-endian bytes: 0x1234
        // becomes 0x3412 and is stored as 12 34.
        if (big) v = static_cast<std::uint16_t>((v >> 8) | (v << 8));
        le::put16(p, v);
    }
    void put32(unsigned char* p, std::uint32_t v) const {
        if (big) v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
        le::put32(p, v);
    }
};

// Element size of a format's samples as they are swapped; 0 leaves them.
std::size_t elementSize(std::uint8_t formatCode) {
    switch (formatCode) {
        case 1:
        // Format 3 is swapped as 16-bit words, because its ten-byte group is one word of exponents
        // and four mantissa words.
        case 3: return 2;
        case 2:
        case 4: return 4;
        case 5: return 8;
        default: return 0;
    }
}

// Little-endian sample bytes turned big-endian, element by element; a
// partial element at the end stays as it is.
std::string reversedData(const std::string& data, std::uint8_t formatCode) {
    const std::size_t size = elementSize(formatCode);
    std::string out = data;
    if (size == 0) return out;
    // Ten bytes of a 4-byte format have bytes 0-3 and 4-7 reversed, while bytes 8 and 9 stay.
    for (std::size_t at = 0; at + size <= out.size(); at += size)
        std::reverse(out.data() + at, out.data() + at + size);
    return out;
}

// 33 gives 36, and 32 stays 32.
std::size_t roundUp4(std::size_t n) { return (n + 3) & ~static_cast<std::size_t>(3); }

// Counts the bytes really stored plus two for each length word. An overridden entry.length does
// not enter, so a false length word never moves what follows it.
std::size_t listSize(const std::vector<DescriptorEntry>& list, bool terminate) {
    std::size_t size = terminate ? 2 : 0;
    for (const DescriptorEntry& entry : list) size += 2 + entry.bytes.size();
    return size;
}

// The length includes its own two bytes: "STACK 1" with its null is 8 bytes, so the word is 10. An
// explicit length is stored modulo 65536.
std::uint16_t lengthWord(const DescriptorEntry& entry) {
    const std::int64_t length =
        entry.length ? *entry.length : static_cast<std::int64_t>(entry.bytes.size()) + 2;
    return static_cast<std::uint16_t>(static_cast<std::uint64_t>(length));
}

// Writes the list at pos; the caller has already sized and zeroed the room.
void putList(std::string& out, std::size_t pos, const std::vector<DescriptorEntry>& list,
             bool terminate, ByteOrder order) {
    for (const DescriptorEntry& entry : list) {
        order.put16(bytesAt(out, pos), lengthWord(entry));
        std::memcpy(out.data() + pos + 2, entry.bytes.data(), entry.bytes.size());
        pos += 2 + entry.bytes.size();
    }
    // A length word of 0 marks the end of the list.
    if (terminate) order.put16(bytesAt(out, pos), 0);
}

// The data starts at offset + blockSize, which an override can place inside the strings. The end
// lies past both the strings and the data.
struct TracePlace {
    std::size_t offset;
    std::uint16_t blockSize;
    std::size_t end;
};

struct FilePlan {
    std::uint16_t pointerBlockSize;
    std::vector<TracePlace> traces;
    std::size_t end;  // before the trailing bytes
};

// Lays out the file head, pointer block, file strings and then the traces in order. Two traces and
// a bare terminator give roundUp4(32 + 8 + 2) = 44 as the first trace's offset.
FilePlan planFile(const FileSpec& spec) {
    FilePlan plan;
    plan.pointerBlockSize =
        spec.pointerBlockSize.value_or(static_cast<std::uint16_t>(4 * spec.traces.size()));
    std::size_t pos = roundUp4(FILE_HEAD_SIZE + plan.pointerBlockSize +
                               listSize(spec.strings, spec.terminateStrings));
    plan.traces.reserve(spec.traces.size());
    for (const TraceSpec& trace : spec.traces) {
        const std::uint16_t blockSize = blockSizeOf(trace);
        const std::size_t stringsEnd =
            pos + TRACE_HEAD_SIZE + listSize(trace.strings, trace.terminateStrings);
        // With a small blockSize override the data can end before the strings do. Taking the later
        // of the two ends keeps every write of buildSeg2 inside the planned size.
        const std::size_t end = std::max(stringsEnd, pos + blockSize + trace.data.size());
        plan.traces.push_back({pos, blockSize, end});
        // Not rounded: after six data bytes the next block starts off a 4-byte boundary.
        pos = end;
    }
    plan.end = pos;
    return plan;
}

// Shortest fixed-point text, the way recorders print times: 0.00025, 0.0.
std::string decimalText(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.12f", value);
    std::string result = buffer;
    // Only digits after a point may be stripped; "inf" and "nan" have none and pass unchanged.
    // 0.00025 prints as 0.000250000000 and is cut back, and 0 is cut to "0." and then gets one
    // zero again.
    if (result.find('.') != std::string::npos) {
        while (result.back() == '0') result.pop_back();
        if (result.back() == '.') result.push_back('0');
    }
    return result;
}

// The format must take exactly one double. Text longer than 63 characters is cut.
std::string formatted(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Half away from zero, for |value| < 2^62; std::round is a library call
// on the baseline x86-64 target and dominates a large survey.
double roundHalfAway(double value) {
    // The cast cuts toward zero, so the fraction has the sign of the value: 2.5 splits into 2 and
    // 0.5 and gives 3, -2.5 into -2 and -0.5 and gives -3.
    auto whole = static_cast<std::int64_t>(value);
    const double fraction = value - static_cast<double>(whole);
    whole += static_cast<int>(fraction >= 0.5) - static_cast<int>(fraction <= -0.5);  // no branch on noisy data
    return static_cast<double>(whole);
}

// Round half away from zero, then clamp to [low, high]; NaN gives 0.
double roundClamped(double value, double low, double high) {
    if (std::isnan(value)) return 0.0;
    // The inner clamp brings infinities and huge values within reach of the integer cast; its
    // margin of 1 leaves values near the limits to be rounded normally. For 16 bits 40000 becomes
    // 32768 and then 32767.
    return std::clamp(roundHalfAway(std::clamp(value, low - 1.0, high + 1.0)), low, high);
}

// Finds mantissa * 2^exponent with the smallest exponent from 0 to 15 at which the rounded
// mantissa fits 16 bits. 100000 lies below 2^17, so the exponent is 2 and the mantissa 25000.
Sample20 toSample20(double value) {
    if (std::isnan(value)) return {0, 0};
    // Beyond 32768 * 2^15 no exponent fits; the bound also keeps the rounding in range.
    const double limit = 32768.0 * 32768.0;
    const double bounded = std::clamp(value, -limit, limit);
    int binaryExponent = 0;
    std::frexp(bounded, &binaryExponent);  // |bounded| < 2^binaryExponent
    // Exponent e leaves |bounded| / 2^e below 2^15; only rounding can push the
    // mantissa to 32768 (then e + 1 fits), and only -32768 can fit at e - 1.
    // Worked out rather than searched: the search mispredicts on noisy data.
    const int exponent = std::clamp(binaryExponent - 15, 0, 15);
    const double scaled = bounded / static_cast<double>(1 << exponent);
    const double mantissa = roundHalfAway(scaled);
    const auto sample = [](double m, int e) {
        return Sample20{static_cast<std::int16_t>(m), static_cast<std::uint8_t>(e)};
    };
    // -65536 starts at exponent 2 with -16384; doubled, that is -32768, which still fits, so it is
    // stored at exponent 1.
    if (exponent > 0 && roundHalfAway(scaled * 2.0) == -32768.0) return sample(-32768.0, exponent - 1);
    if (mantissa <= 32767.0) return sample(mantissa, exponent);
    // 65535 at exponent 1 is 32767.5 and rounds to 32768, one too many. It is halved from the
    // unrounded value and stored as 16384 at exponent 2.
    if (exponent < 15) return sample(roundHalfAway(scaled * 0.5), exponent + 1);
    // No larger exponent is left, so the value saturates at 32767 * 2^15.
    return sample(32767.0, 15);
}

void putGroup(unsigned char* p, const Sample20* group, std::size_t count) {
    // Sample k's exponent takes bits 4k to 4k + 3: exponents 1, 2, 3, 4 give the word 0x4321.
    std::uint16_t exponents = 0;
    for (std::size_t k = 0; k < count; ++k)
        exponents = static_cast<std::uint16_t>(exponents | ((group[k].exponent & 0xF) << (4 * k)));
    le::put16(p, exponents);
    // All four mantissas are written even for a short last group, with zeros for the missing ones,
    // so a group is always ten bytes.
    for (std::size_t k = 0; k < 4; ++k)
        le::put16(p + 2 + 2 * k,
                  k < count ? static_cast<std::uint16_t>(group[k].mantissa) : std::uint16_t{0});
}

std::string format3Bytes(const Sample20* samples, std::size_t count) {
    // Counts whole groups: five samples take two groups, 20 bytes.
    std::string out((count + 3) / 4 * 10, '\0');
    for (std::size_t g = 0; g * 4 < count; ++g)
        putGroup(bytesAt(out, g * 10), samples + g * 4, std::min<std::size_t>(4, count - g * 4));
    return out;
}

// splitmix64: a small deterministic generator, one per trace.
struct NoiseSource {
    std::uint64_t state;
    double next() {  // uniform in [-1, 1)
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // The top 53 bits, the precision of a double, scaled by 2^-52 lie in [0, 2); subtracting 1
        // centres them on zero.
        return static_cast<double>(z >> 11) * 0x1.0p-52 - 1.0;
    }
};

// Time is in seconds and marks the wavelet's centre, where its value equals the amplitude; the
// frequency is in hertz.
struct Arrival {
    double time;
    double amplitude;
    double frequency;
};

// Adds a Ricker wavelet, only over the samples where it is not negligible.
void addWavelet(std::vector<double>& trace, const Arrival& arrival, double delay, double interval) {
    constexpr double PI = 3.14159265358979323846;
    // At this distance a is (1.6 * PI)^2, about 25, and the wavelet is below a billionth of its
    // peak. At 25 Hz the half width is 0.064 s.
    const double halfWidth = 1.6 / arrival.frequency;
    const double count = static_cast<double>(trace.size());
    double first = 0.0;
    double last = count;
    // Without a positive interval the division below has no meaning, so the whole trace is
    // visited.
    if (interval > 0.0) {
        // Clamped while still a double, because a negative value must not be cast to size_t. A
        // wavelet wholly outside the trace gives first equal to last, and nothing is added.
        first = std::clamp(std::ceil((arrival.time - halfWidth - delay) / interval), 0.0, count);
        // One past the last sample touched, hence the + 1.
        last = std::clamp(std::floor((arrival.time + halfWidth - delay) / interval) + 1.0, 0.0, count);
    }
    for (auto i = static_cast<std::size_t>(first); i < static_cast<std::size_t>(last); ++i) {
        const double tau = delay + static_cast<double>(i) * interval - arrival.time;
        const double a = PI * arrival.frequency * tau * PI * arrival.frequency * tau;
        trace[i] += arrival.amplitude * (1.0 - 2.0 * a) * std::exp(-a);
    }
}

constexpr double RECEIVER_SPACING = 5.0;
constexpr double NOISE_LEVEL = 0.02;

// Channels count from 1 and the source sits half a spacing before the first receiver: offsets 2.5,
// 7.5, 12.5.
double channelOffset(int channel) { return RECEIVER_SPACING * (channel - 0.5); }
// Linear moveout of the first arrival and a slower hyperbolic reflection.
Arrival directArrival(double offset) { return {0.03 + offset / 1800.0, 1.0 / (1.0 + offset / 60.0), 35.0}; }
Arrival reflection(double offset) {
    return {std::sqrt(0.15 * 0.15 + (offset / 2400.0) * (offset / 2400.0)), 0.4 / (1.0 + offset / 300.0), 25.0};
}

double fullScale(int format) {
    switch (format) {
        case 1: return 32767.0;
        case 2: return 2147483647.0;
        // The largest mantissa at the largest exponent, 2^15.
        case 3: return 32767.0 * 32768.0;
        default: return 1000.0;  // floats: a nominal millivolt range
    }
}

// The faults tavinfo's checks name, made on the scaled samples of a channel.
void makeFault(const SurveySpec& spec, int channel, std::vector<double>& samples) {
    double peak = 0;
    for (const double sample : samples) peak = std::max(peak, std::fabs(sample));
    for (double& sample : samples) {
        if (channel == spec.deadChannel) sample = 0;
        if (channel == spec.reversedChannel) sample = -sample;
        if (channel == spec.clippedChannel) sample = std::clamp(sample, -peak / 3, peak / 3);
        if (channel == spec.flatChannel) sample = std::round(peak / 4);
    }
}

std::string timeOfDay(long long seconds) {
    // The remainder of a negative number is negative, so a day is added and the remainder taken
    // again: -1 becomes 86399, or 23:59:59.
    seconds = ((seconds % 86400) + 86400) % 86400;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return buffer;
}

// Refraction shots: the noise before the first arrival, and the impulsive
// wavelet of each arrival. A damped sine entered a twelfth of a cycle in, so
// its first sample already carries half its amplitude: the onset is the
// arrival time to within a sample however far the amplitude has fallen.
constexpr double REFRACTION_NOISE = 0.01;
constexpr double ONSET_FREQUENCY = 50.0;
constexpr double ONSET_PHASE = 3.14159265358979323846 / 6;

struct Onset {
    double time;
    double amplitude;
};

void addOnset(std::vector<double>& trace, const Onset& onset, double delay, double interval) {
    constexpr double PI = 3.14159265358979323846;
    const double count = static_cast<double>(trace.size());
    if (!(interval > 0.0)) return;
    // Six periods: the envelope is then below a thousandth of the amplitude.
    const double length = 6.0 / ONSET_FREQUENCY;
    const double first = std::clamp(std::ceil((onset.time - delay) / interval), 0.0, count);
    const double last = std::clamp(std::floor((onset.time + length - delay) / interval) + 1.0, 0.0, count);
    for (auto i = static_cast<std::size_t>(first); i < static_cast<std::size_t>(last); ++i) {
        const double tau = delay + static_cast<double>(i) * interval - onset.time;
        if (tau < 0.0) continue;  // rounding at the first sample
        trace[i] += onset.amplitude * std::exp(-1.5 * ONSET_FREQUENCY * tau) *
                    std::sin(2.0 * PI * ONSET_FREQUENCY * tau + ONSET_PHASE);
    }
}

double directAmplitude(double distance) { return 1.0 / (1.0 + distance / 20.0); }
double headAmplitude(double distance) { return 0.6 / (1.0 + distance / 60.0); }

// The head wave leaves the interface at the critical angle: none arrives
// nearer than 2 depth tan(ic).
double criticalDistance(const RefractionSpec& r) { return 2.0 * r.depth * std::tan(std::asin(r.v1 / r.v2)); }
double interceptTime(const RefractionSpec& r) { return 2.0 * r.depth * std::cos(std::asin(r.v1 / r.v2)) / r.v1; }

void checkRefraction(const RefractionSpec& r) {
    const bool ordered = std::isfinite(r.v1) && std::isfinite(r.v2) && r.v1 > 0.0 && r.v2 > r.v1;
    if (!ordered) throw std::invalid_argument("a refraction needs velocities 0 < V1 < V2");
    if (!std::isfinite(r.depth) || r.depth < 0.0) throw std::invalid_argument("a refraction needs a depth of 0 or more");
    if (!std::isfinite(r.spacing) || !(r.spacing > 0.0))
        throw std::invalid_argument("a refraction needs a receiver spacing above 0");
}

}  // namespace

// The closing null is part of the entry's bytes and is counted; no explicit length is set, so
// lengthWord derives it.
DescriptorEntry text(const std::string& s) { return {s + '\0', std::nullopt}; }

// The derived size includes the padding to a multiple of 4: no strings but a terminator gives 34,
// rounded to 36. An override is returned as it is, unrounded.
std::uint16_t blockSizeOf(const TraceSpec& trace) {
    if (trace.blockSize) return *trace.blockSize;
    return static_cast<std::uint16_t>(
        roundUp4(TRACE_HEAD_SIZE + listSize(trace.strings, trace.terminateStrings)));
}

std::vector<std::uint32_t> traceOffsets(const FileSpec& spec) {
    std::vector<std::uint32_t> offsets;
    for (const TracePlace& place : planFile(spec).traces)
        offsets.push_back(static_cast<std::uint32_t>(place.offset));
    return offsets;
}

std::string buildSeg2(const FileSpec& spec) {
    const FilePlan plan = planFile(spec);
    std::string out;
    out.reserve(plan.end + spec.trailing.size());
    // The zeros matter: reserved header bytes, padding and unused pointer slots are never written
    // below.
    out.resize(plan.end, '\0');

    const ByteOrder order{spec.bigEndian};
    unsigned char* head = bytesAt(out, 0);
    order.put16(head, spec.blockId);
    order.put16(head + 2, static_cast<std::uint16_t>(spec.revision));
    order.put16(head + 4, plan.pointerBlockSize);
    order.put16(head + 6, spec.traceCount.value_or(static_cast<std::uint16_t>(spec.traces.size())));
    head[8] = 1;  // string terminator: one byte, 00
    head[11] = 1;  // line terminator: one byte, 0A
    head[12] = 0x0A;

    std::vector<std::uint32_t> realOffsets;
    for (const TracePlace& place : plan.traces)
        realOffsets.push_back(static_cast<std::uint32_t>(place.offset));
    // Replacement pointers change only the numbers stored here; the blocks stay where the plan put
    // them.
    const std::vector<std::uint32_t>& pointers = spec.pointers ? *spec.pointers : realOffsets;
    // Only whole pointers that fit the block are written, so a 6-byte pointer block takes one and
    // cannot run into the strings.
    const std::size_t slots = std::min<std::size_t>(plan.pointerBlockSize / 4, pointers.size());
    for (std::size_t i = 0; i < slots; ++i) order.put32(bytesAt(out, FILE_HEAD_SIZE + 4 * i), pointers[i]);

    putList(out, FILE_HEAD_SIZE + plan.pointerBlockSize, spec.strings, spec.terminateStrings, order);

    for (std::size_t t = 0; t < spec.traces.size(); ++t) {
        const TraceSpec& trace = spec.traces[t];
        const TracePlace& place = plan.traces[t];
        unsigned char* block = bytesAt(out, place.offset);
        order.put16(block, trace.blockId);
        order.put16(block + 2, place.blockSize);
        // The size and the sample count are written as given, without a check that they agree with
        // the data.
        order.put32(block + 4, trace.dataSize.value_or(static_cast<std::uint32_t>(trace.data.size())));
        order.put32(block + 8, trace.sampleCount);
        block[12] = trace.formatCode;
        putList(out, place.offset + TRACE_HEAD_SIZE, trace.strings, trace.terminateStrings, order);
        // Last, so the data wins where it overlaps the block.
        const std::string data = spec.bigEndian ? reversedData(trace.data, trace.formatCode) : std::string();
        // A little-endian file uses the trace's own bytes and avoids copying them.
        const std::string& bytes = spec.bigEndian ? data : trace.data;
        std::memcpy(out.data() + place.offset + place.blockSize, bytes.data(), bytes.size());
    }
    // Trailing bytes lie outside the plan; the reserve above already counted them.
    out += spec.trailing;
    return out;
}

void writeFile(const std::string& path, const std::string& bytes) {
    // Binary mode, as text mode on Windows would put a carriage return before every 0x0A byte.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Saved at once, because fclose may change errno.
    const int writeErrno = errno;
    // fclose stands first so the file is closed even after a short write. It also flushes, so an
    // error that appears only then is reported too.
    if (std::fclose(file) != 0 || !written)
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(written ? errno : writeErrno));
}

std::string encodeFormat1(const std::vector<std::int16_t>& samples) {
    std::string out(2 * samples.size(), '\0');
    for (std::size_t i = 0; i < samples.size(); ++i)
        le::put16(bytesAt(out, 2 * i), static_cast<std::uint16_t>(samples[i]));
    return out;
}

std::string encodeFormat2(const std::vector<std::int32_t>& samples) {
    std::string out(4 * samples.size(), '\0');
    for (std::size_t i = 0; i < samples.size(); ++i)
        le::put32(bytesAt(out, 4 * i), static_cast<std::uint32_t>(samples[i]));
    return out;
}

std::string encodeFormat3(const std::vector<Sample20>& samples) {
    return format3Bytes(samples.data(), samples.size());
}

std::string encodeFormat4(const std::vector<float>& samples) {
    std::string out(4 * samples.size(), '\0');
    for (std::size_t i = 0; i < samples.size(); ++i) le::putFloat(bytesAt(out, 4 * i), samples[i]);
    return out;
}

std::string encodeFormat5(const std::vector<double>& samples) {
    std::string out(8 * samples.size(), '\0');
    for (std::size_t i = 0; i < samples.size(); ++i) le::putDouble(bytesAt(out, 8 * i), samples[i]);
    return out;
}

// The integer formats round and saturate and turn NaN into 0, while the float formats keep NaN and
// infinities. The result is little-endian for every format.
std::string encodeSamples(int format, const std::vector<double>& values) {
    const std::size_t n = values.size();
    std::string out;
    switch (format) {
        case 1:
            out.resize(2 * n);
            for (std::size_t i = 0; i < n; ++i)
                le::put16(bytesAt(out, 2 * i), static_cast<std::uint16_t>(static_cast<std::int16_t>(
                                                   roundClamped(values[i], -32768.0, 32767.0))));
            return out;
        case 2:
            out.resize(4 * n);
            for (std::size_t i = 0; i < n; ++i)
                le::put32(bytesAt(out, 4 * i),
                          static_cast<std::uint32_t>(static_cast<std::int32_t>(
                              roundClamped(values[i], -2147483648.0, 2147483647.0))));
            return out;
        case 3: {
            std::vector<Sample20> samples(n);
            for (std::size_t i = 0; i < n; ++i) samples[i] = toSample20(values[i]);
            return format3Bytes(samples.data(), n);
        }
        case 4:
            out.resize(4 * n);
            for (std::size_t i = 0; i < n; ++i) {
                // Converting a finite double beyond the float range is undefined, so 1e300 is held
                // at FLT_MAX.
                const double v = std::isfinite(values[i]) ? std::clamp(values[i], -double{FLT_MAX}, double{FLT_MAX})
                                                          : values[i];
                le::putFloat(bytesAt(out, 4 * i), static_cast<float>(v));
            }
            return out;
        case 5:
            out.resize(8 * n);
            for (std::size_t i = 0; i < n; ++i) le::putDouble(bytesAt(out, 8 * i), values[i]);
            return out;
        default:
            throw std::invalid_argument("no SEG-2 sample format " + std::to_string(format));
    }
}

TraceSpec makeTrace(int format, const std::vector<double>& values, std::vector<DescriptorEntry> strings) {
    TraceSpec trace;
    // A format cut by this cast does not get out: encodeSamples below sees the full number and
    // throws unless it is 1 to 5.
    trace.formatCode = static_cast<std::uint8_t>(format);
    trace.sampleCount = static_cast<std::uint32_t>(values.size());
    trace.strings = std::move(strings);
    trace.data = encodeSamples(format, values);
    return trace;
}

// Pads with zeros up to the width: number 7 at width 5 gives 00007. The sign counts toward the
// width and comes first, so -3 gives -0003. A number longer than the width is not cut.
std::string surveyFileName(const SurveySpec& spec, int fileIndex) {
    // Widened before adding, so a first number near the int limit does not overflow.
    const long long number = static_cast<long long>(spec.firstNumber) + fileIndex;
    const std::string sign = number < 0 ? "-" : "";
    const std::string digits = std::to_string(number < 0 ? -number : number);
    const std::size_t used = sign.size() + digits.size();
    const std::size_t width = static_cast<std::size_t>(std::max(spec.width, 0));
    return spec.prefix + sign + std::string(width > used ? width - used : 0, '0') + digits + spec.extension;
}

namespace {

// The recorder's strings of a file, NOTE last.
std::vector<DescriptorEntry> fileStrings(const SurveySpec& spec, int fileIndex, const std::string& note) {
    return {
        text("ACQUISITION_DATE 12/JAN/2024"),
        text("ACQUISITION_TIME " + timeOfDay(9 * 3600 + 30 * 60 + 20LL * fileIndex)),
        text("INSTRUMENT SYNTHETIC RECORDER 0001"),
        text("JOB_ID SURVEY-" + std::to_string(spec.seed)),
        text("TRACE_SORT AS_ACQUIRED"),
        text("UNITS METERS"),
        text("NOTE " + note),
    };
}

std::string descalingText(const SurveySpec& spec) {
    const bool integerFormat = spec.format <= 3;
    return "DESCALING_FACTOR " + formatted("%.6E", integerFormat ? 5000.0 / fullScale(spec.format) : 1.0);
}

// Amplitudes up to peakBound fill most of an integer format's range.
double sampleScale(const SurveySpec& spec, double peakBound) {
    return (spec.format <= 3 ? 0.97 : 1.0) * fullScale(spec.format) / peakBound;
}

std::string sampleIntervalText(const SurveySpec& spec) {
    return "SAMPLE_INTERVAL " + (spec.intervalText.empty() ? decimalText(spec.intervalSeconds) : spec.intervalText);
}

NoiseSource traceNoise(const SurveySpec& spec, int fileIndex, int channel) {
    return {spec.seed * 0xD1B54A32D192ED03ull ^ static_cast<std::uint64_t>(fileIndex) * 0x8CB92BA72F3D8DD7ull ^
            static_cast<std::uint64_t>(channel) * 0xABC98388FB8FAC03ull};
}

std::string defaultGather(const SurveySpec& spec, int fileIndex) {
    const long long shotNumber = static_cast<long long>(spec.firstNumber) + fileIndex;
    const double sourceX = RECEIVER_SPACING * static_cast<double>(shotNumber - 1) - RECEIVER_SPACING / 2;

    FileSpec file;
    file.bigEndian = spec.bigEndian;
    file.strings = fileStrings(spec, fileIndex, "SYNTHETIC SHOT GATHER, SEED " + std::to_string(spec.seed));

    // Amplitudes are at most a1 + a2 + noise, largest at the nearest channel.
    double peakBound = NOISE_LEVEL;
    for (int channel = 1; channel <= spec.channels; ++channel) {
        const double offset = channelOffset(channel);
        peakBound = std::max(peakBound, directArrival(offset).amplitude + reflection(offset).amplitude + NOISE_LEVEL);
    }
    const double scale = sampleScale(spec, peakBound);
    const std::string descaling = descalingText(spec);

    std::vector<double> samples(spec.samples);
    file.traces.reserve(static_cast<std::size_t>(spec.channels));
    for (int channel = 1; channel <= spec.channels; ++channel) {
        const double offset = channelOffset(channel);
        NoiseSource noise = traceNoise(spec, fileIndex, channel);
        for (double& sample : samples) sample = NOISE_LEVEL * noise.next();
        addWavelet(samples, directArrival(offset), spec.delaySeconds, spec.intervalSeconds);
        addWavelet(samples, reflection(offset), spec.delaySeconds, spec.intervalSeconds);
        for (double& sample : samples) sample *= scale;
        makeFault(spec, channel, samples);

        file.traces.push_back(makeTrace(
            spec.format, samples,
            {
                text("CHANNEL_NUMBER " + std::to_string(channel)),
                text(sampleIntervalText(spec)),
                text("DELAY " + decimalText(spec.delaySeconds)),
                text("TRACE_TYPE SEISMIC_DATA"),
                text("RECEIVER_LOCATION " + formatted("%.2f", sourceX + offset)),
                text("SOURCE_LOCATION " + formatted("%.2f", sourceX)),
                text("SHOT_SEQUENCE_NUMBER " + std::to_string(shotNumber)),
                text("STACK 1"),
                text(descaling),
            }));
    }
    return buildSeg2(file);
}

// The noise, then the direct wave and (past the critical distance) the head
// wave, each from its own time; unscaled.
void refractionTrace(const SurveySpec& spec, double distance, NoiseSource noise, std::vector<double>& samples) {
    const RefractionSpec& r = *spec.refraction;
    for (double& sample : samples) sample = REFRACTION_NOISE * noise.next();
    addOnset(samples, {distance / r.v1, directAmplitude(distance)}, spec.delaySeconds, spec.intervalSeconds);
    if (distance >= criticalDistance(r))
        addOnset(samples, {distance / r.v2 + interceptTime(r), headAmplitude(distance)}, spec.delaySeconds,
                 spec.intervalSeconds);
}

std::string refractionGather(const SurveySpec& spec, int fileIndex) {
    const RefractionSpec& r = *spec.refraction;
    checkRefraction(r);
    const long long shotNumber = static_cast<long long>(spec.firstNumber) + fileIndex;
    const double sourceX = refractionSource(spec, fileIndex);

    FileSpec file;
    file.bigEndian = spec.bigEndian;
    file.strings = fileStrings(spec, fileIndex,
                               "SYNTHETIC REFRACTION SHOT, V1 " + formatted("%g", r.v1) + " V2 " +
                                   formatted("%g", r.v2) + " DEPTH " + formatted("%g", r.depth) + ", SEED " +
                                   std::to_string(spec.seed));
    // The two wavelets' envelopes, with the noise, bound every sample.
    double peakBound = REFRACTION_NOISE;
    for (int channel = 1; channel <= spec.channels; ++channel) {
        const double distance = std::fabs(refractionReceiver(r, channel) - sourceX);
        peakBound = std::max(peakBound, directAmplitude(distance) + headAmplitude(distance) + REFRACTION_NOISE);
    }
    const double scale = sampleScale(spec, peakBound);
    const std::string descaling = descalingText(spec);

    std::vector<double> samples(spec.samples);
    file.traces.reserve(static_cast<std::size_t>(spec.channels));
    for (int channel = 1; channel <= spec.channels; ++channel) {
        const double receiverX = refractionReceiver(r, channel);
        refractionTrace(spec, std::fabs(receiverX - sourceX), traceNoise(spec, fileIndex, channel), samples);
        for (double& sample : samples) sample *= scale;
        makeFault(spec, channel, samples);
        file.traces.push_back(makeTrace(
            spec.format, samples,
            {
                text("CHANNEL_NUMBER " + std::to_string(channel)),
                text(sampleIntervalText(spec)),
                text("DELAY " + decimalText(spec.delaySeconds)),
                text("TRACE_TYPE SEISMIC_DATA"),
                text("RECEIVER_LOCATION " + formatted("%.2f", receiverX)),
                text("SOURCE_LOCATION " + formatted("%.2f", sourceX)),
                text("RECEIVER_STATION_NUMBER " + std::to_string(channel)),
                text("SOURCE_STATION_NUMBER " + std::to_string(100 + shotNumber)),
                text("SHOT_SEQUENCE_NUMBER " + std::to_string(shotNumber)),
                text("STACK 1"),
                text(descaling),
            }));
    }
    return buildSeg2(file);
}

}  // namespace

double refractionArrival(const RefractionSpec& refraction, double offset) {
    const double distance = std::fabs(offset);
    return std::min(distance / refraction.v1, distance / refraction.v2 + interceptTime(refraction));
}

double refractionReceiver(const RefractionSpec& refraction, int channel) {
    return refraction.spacing * (channel - 1);
}

double refractionSource(const SurveySpec& spec, int fileIndex) {
    const RefractionSpec& r = *spec.refraction;
    if (!r.sources.empty()) {
        if (fileIndex < 0 || static_cast<std::size_t>(fileIndex) >= r.sources.size())
            throw std::invalid_argument("the refraction has no source for file " + std::to_string(fileIndex + 1));
        return r.sources[static_cast<std::size_t>(fileIndex)];
    }
    // From half a spacing before the first receiver to half past the last,
    // at the midpoints between receivers.
    const double first = -r.spacing / 2;
    const double length = r.spacing * std::max(spec.channels, 1);
    const double place = spec.fileCount > 1 ? first + length * fileIndex / (spec.fileCount - 1) : first + length / 2;
    return r.spacing * std::round((place - first) / r.spacing) + first;
}

std::string buildShotGather(const SurveySpec& spec, int fileIndex) {
    if (spec.format < 1 || spec.format > 5)
        throw std::invalid_argument("no SEG-2 sample format " + std::to_string(spec.format));
    if (spec.channels < 0 || spec.channels > 16383)
        throw std::invalid_argument("channel count " + std::to_string(spec.channels) + " outside 0..16383");
    return spec.refraction ? refractionGather(spec, fileIndex) : defaultGather(spec, fileIndex);
}

// Returns the paths in file order. If a file fails, the exception passes through and the files
// already written stay on disk.
std::vector<std::string> writeSurvey(const std::string& directory, const SurveySpec& spec) {
    // A directory that already exists is not an error; files of the same name in it are
    // overwritten.
    std::filesystem::create_directories(directory);
    std::vector<std::string> paths;
    for (int i = 0; i < spec.fileCount; ++i) {
        const std::string path = (std::filesystem::path(directory) / surveyFileName(spec, i)).string();
        writeFile(path, buildShotGather(spec, i));
        paths.push_back(path);
    }
    return paths;
}

}  // namespace seg2w
