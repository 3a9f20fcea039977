#include "tavinfo/segy_input.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <set>

#include "cli/letter_case.h"
#include "cli/number_text.h"
#include "common/little_endian.h"
#include "segy/textual_header.h"
#include "tavinfo/summary.h"

namespace tavinfo {

namespace {

constexpr std::size_t FILE_HEADER_BYTES = SEGY_TEXT_BYTES + SEGY_BINARY_BYTES;

// Bytes of the trace header, from 1.
constexpr int FIELD_RECORD = 9;
constexpr int TRACE_NUMBER = 13;
constexpr int ENSEMBLE = 21;
constexpr int IDENTIFICATION = 29;
constexpr int OFFSET = 37;
constexpr int COORDINATE_SCALAR = 71;
constexpr int SOURCE_X = 73;
constexpr int SOURCE_Y = 77;
constexpr int GROUP_X = 81;
constexpr int GROUP_Y = 85;
constexpr int DELAY = 109;
constexpr int SAMPLE_COUNT = 115;
constexpr int SAMPLE_INTERVAL = 117;
constexpr int DEAD_TRACE_CODE = 2;
// The search for a shot reads of each header the bytes up to the ensemble
// number, and the sample count.
constexpr std::size_t SHOT_KEY_BYTES = 24;

// Bytes of the binary header, from 3201.
constexpr int BINARY_INTERVAL = 3217;
constexpr int BINARY_SAMPLES = 3221;
constexpr int BINARY_FORMAT = 3225;
constexpr int BINARY_REVISION = 3501;
constexpr int BINARY_FIXED_LENGTH = 3503;
constexpr int BINARY_EXTENDED_TEXT = 3505;
constexpr int BINARY_TRACE_EXTENSIONS = 3507;  // rev 2: 4 bytes
constexpr int BINARY_EXTENDED_SAMPLES = 3269;
constexpr int BINARY_BYTE_ORDER = 3297;
constexpr int BINARY_FIRST_TRACE = 3521;       // rev 2: 8 bytes
constexpr std::uint32_t BYTE_ORDER_MARK = 0x01020304;
constexpr std::uint32_t BYTE_ORDER_MARK_SWAPPED = 0x04030201;
constexpr int BINARY_EXTENDED_INTERVAL = 3273;  // IEEE double
// Trace header extension 1, bytes from 1 of its 240.
constexpr int EXTENSION_SAMPLE_COUNT = 137;    // 4 bytes, unsigned
constexpr int EXTENSION_INTERVAL = 145;        // IEEE double, microseconds
constexpr int EXTENSION_BLOCKS = 157;          // 2 bytes, unsigned: this one included
constexpr std::size_t EXTENSION_KEYS_AT = EXTENSION_SAMPLE_COUNT - 1;
constexpr std::size_t EXTENSION_KEYS_BYTES = EXTENSION_BLOCKS + 1 - EXTENSION_SAMPLE_COUNT + 1;
// More extensions than this are taken for a damaged header.
constexpr std::int64_t MAX_TRACE_EXTENSIONS = 1000;

const std::vector<NamedField> TRACE_FIELDS = {
    {"TRACE_SEQUENCE_LINE", 1, 4}, {"TRACE_SEQUENCE_FILE", 5, 4}, {"FieldRecord", 9, 4}, {"TraceNumber", 13, 4},
    {"EnergySourcePoint", 17, 4}, {"CDP", 21, 4}, {"CDP_TRACE", 25, 4}, {"TraceIdentificationCode", 29, 2},
    {"NSummedTraces", 31, 2}, {"NStackedTraces", 33, 2}, {"DataUse", 35, 2}, {"offset", 37, 4},
    {"ReceiverGroupElevation", 41, 4}, {"SourceSurfaceElevation", 45, 4}, {"SourceDepth", 49, 4},
    {"ReceiverDatumElevation", 53, 4}, {"SourceDatumElevation", 57, 4}, {"SourceWaterDepth", 61, 4},
    {"GroupWaterDepth", 65, 4}, {"ElevationScalar", 69, 2}, {"SourceGroupScalar", 71, 2}, {"SourceX", 73, 4},
    {"SourceY", 77, 4}, {"GroupX", 81, 4}, {"GroupY", 85, 4}, {"CoordinateUnits", 89, 2},
    {"WeatheringVelocity", 91, 2}, {"SubWeatheringVelocity", 93, 2}, {"SourceUpholeTime", 95, 2},
    {"GroupUpholeTime", 97, 2}, {"SourceStaticCorrection", 99, 2}, {"GroupStaticCorrection", 101, 2},
    {"TotalStaticApplied", 103, 2}, {"LagTimeA", 105, 2}, {"LagTimeB", 107, 2}, {"DelayRecordingTime", 109, 2},
    {"MuteTimeStart", 111, 2}, {"MuteTimeEND", 113, 2}, {"TRACE_SAMPLE_COUNT", 115, 2},
    {"TRACE_SAMPLE_INTERVAL", 117, 2}, {"GainType", 119, 2}, {"InstrumentGainConstant", 121, 2},
    {"InstrumentInitialGain", 123, 2}, {"Correlated", 125, 2}, {"SweepFrequencyStart", 127, 2},
    {"SweepFrequencyEnd", 129, 2}, {"SweepLength", 131, 2}, {"SweepType", 133, 2},
    {"SweepTraceTaperLengthStart", 135, 2}, {"SweepTraceTaperLengthEnd", 137, 2}, {"TaperType", 139, 2},
    {"AliasFilterFrequency", 141, 2}, {"AliasFilterSlope", 143, 2}, {"NotchFilterFrequency", 145, 2},
    {"NotchFilterSlope", 147, 2}, {"LowCutFrequency", 149, 2}, {"HighCutFrequency", 151, 2},
    {"LowCutSlope", 153, 2}, {"HighCutSlope", 155, 2}, {"YearDataRecorded", 157, 2}, {"DayOfYear", 159, 2},
    {"HourOfDay", 161, 2}, {"MinuteOfHour", 163, 2}, {"SecondOfMinute", 165, 2}, {"TimeBaseCode", 167, 2},
    {"TraceWeightingFactor", 169, 2}, {"GeophoneGroupNumberRoll1", 171, 2},
    {"GeophoneGroupNumberFirstTraceOrigField", 173, 2}, {"GeophoneGroupNumberLastTraceOrigField", 175, 2},
    {"GapSize", 177, 2}, {"OverTravel", 179, 2}, {"CDP_X", 181, 4}, {"CDP_Y", 185, 4}, {"INLINE_3D", 189, 4},
    {"CROSSLINE_3D", 193, 4}, {"ShotPoint", 197, 4}, {"ShotPointScalar", 201, 2},
    {"TraceValueMeasurementUnit", 203, 2}, {"TransductionConstantMantissa", 205, 4},
    {"TransductionConstantPower", 209, 2}, {"TransductionUnit", 211, 2}, {"TraceIdentifier", 213, 2},
    {"ScalarTraceHeader", 215, 2}, {"SourceType", 217, 2}, {"SourceEnergyDirectionMantissa", 219, 4},
    {"SourceEnergyDirectionExponent", 223, 2}, {"SourceMeasurementMantissa", 225, 4},
    {"SourceMeasurementExponent", 229, 2}, {"SourceMeasurementUnit", 231, 2}, {"UnassignedInt1", 233, 4},
    {"UnassignedInt2", 237, 4},
};

const std::vector<NamedField> BINARY_FIELDS = {
    {"JobID", 3201, 4}, {"LineNumber", 3205, 4}, {"ReelNumber", 3209, 4}, {"Traces", 3213, 2},
    {"AuxTraces", 3215, 2}, {"Interval", 3217, 2}, {"IntervalOriginal", 3219, 2}, {"Samples", 3221, 2},
    {"SamplesOriginal", 3223, 2}, {"Format", 3225, 2}, {"EnsembleFold", 3227, 2}, {"SortingCode", 3229, 2},
    {"VerticalSum", 3231, 2}, {"SweepFrequencyStart", 3233, 2}, {"SweepFrequencyEnd", 3235, 2},
    {"SweepLength", 3237, 2}, {"Sweep", 3239, 2}, {"SweepChannel", 3241, 2}, {"SweepTaperStart", 3243, 2},
    {"SweepTaperEnd", 3245, 2}, {"Taper", 3247, 2}, {"CorrelatedTraces", 3249, 2}, {"BinaryGainRecovery", 3251, 2},
    {"AmplitudeRecovery", 3253, 2}, {"MeasurementSystem", 3255, 2}, {"ImpulseSignalPolarity", 3257, 2},
    {"VibratoryPolarity", 3259, 2}, {"SEGYRevision", 3501, 2}, {"TraceFlag", 3503, 2}, {"ExtendedHeaders", 3505, 2},
    {"MaxAdditionalTraceHeaders", 3507, 4},
};

// EBCDIC to ASCII for the printable characters, as the exporters encode
// them; others '.'.
char fromEbcdic(unsigned char c) {
    static const std::array<char, 256> TABLE = [] {
        std::array<char, 256> table;
        table.fill('.');
        for (unsigned char ascii = 0x20; ascii < 0x7F; ++ascii) table[segy::toEbcdic(ascii)] = static_cast<char>(ascii);
        return table;
    }();
    return TABLE[c];
}

std::uint64_t readUnsigned(bool littleEndian, const unsigned char* at, int width) {
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
        const int k = littleEndian ? width - 1 - i : i;
        value = (value << 8) | at[k];
    }
    return value;
}

std::int64_t readSigned(bool littleEndian, const unsigned char* at, int width) {
    const std::uint64_t value = readUnsigned(littleEndian, at, width);
    const std::uint64_t sign = std::uint64_t{1} << (8 * width - 1);
    return value & sign ? static_cast<std::int64_t>(value) - static_cast<std::int64_t>(sign << 1)
                        : static_cast<std::int64_t>(value);
}

std::int64_t binaryField(const SegyLayout& layout, int start, int width) {
    if (layout.binary.size() < SEGY_BINARY_BYTES) return 0;
    return readSigned(layout.littleEndian, layout.binary.data() + (start - 3201), width);
}

// Unsigned where SEG-Y counts: samples, interval, revision, counts of headers.
std::int64_t binaryCount(const SegyLayout& layout, int start) {
    if (layout.binary.size() < SEGY_BINARY_BYTES) return 0;
    return static_cast<std::int64_t>(readUnsigned(layout.littleEndian, layout.binary.data() + (start - 3201), 2));
}

bool readFully(platform::FileHandle file, unsigned char* into, std::size_t count, std::int64_t offset,
               std::string& error) {
    std::size_t got = 0;
    while (got < count) {
        const platform::IoResult read =
            platform::readAt(file, into + got, count - got, offset + static_cast<std::int64_t>(got));
        if (read.error.kind == platform::ErrorKind::INTERRUPTED) continue;
        if (read.error) {
            error = read.error.text;
            return false;
        }
        if (read.bytes == 0) {
            error = "the file ends early";
            return false;
        }
        got += read.bytes;
    }
    return true;
}

std::string formatName(int code) {
    switch (code) {
    case 1: return "IBM float";
    case 2: return "32-bit integer";
    case 3: return "16-bit integer";
    case 5: return "IEEE float";
    case 6: return "IEEE double";
    default: return "unknown";
    }
}

// A value -> how many traces hold it.
using Counts = std::map<std::int64_t, std::int64_t>;

std::string countList(const Counts& counts, const char* unit) {
    std::string text;
    std::size_t listed = 0;
    for (const auto& [value, traces] : counts) {
        if (listed++ == 8) {
            text += ", and " + std::to_string(counts.size() - 8) + " more values";
            break;
        }
        if (!text.empty()) text += ", ";
        text += std::to_string(value) + unit + " (" + plural(traces, "trace") + ")";
    }
    return text;
}

std::string rangeList(const Counts& counts) {
    std::string text;
    std::vector<std::int64_t> values;
    for (const auto& entry : counts) values.push_back(entry.first);
    std::size_t i = 0, runs = 0;
    while (i < values.size()) {
        if (runs++ == 12) return text + ", ...";
        std::size_t j = i;
        while (j + 1 < values.size() && values[j + 1] == values[j] + 1) ++j;
        if (!text.empty()) text += ", ";
        text += std::to_string(values[i]);
        if (j > i) text += (values[i] < 0 ? ".." : "-") + std::to_string(values[j]);
        i = j + 1;
    }
    return text + " (" + std::to_string(values.size()) + " distinct)";
}

void closeShot(std::vector<TraceQuality>& shot, std::vector<TraceQuality>& all) {
    std::vector<TraceQuality> sorted = std::move(shot);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TraceQuality& a, const TraceQuality& b) { return a.channel < b.channel; });
    markReversed(sorted);
    std::sort(sorted.begin(), sorted.end(),
              [](const TraceQuality& a, const TraceQuality& b) { return a.number < b.number; });
    for (auto& trace : sorted) {
        trace.head = {};
        all.push_back(std::move(trace));
    }
    shot.clear();
}

FormatLimits limitsOf(int formatCode) {
    if (formatCode == 3) return {-32768.0, 32767.0, true};
    if (formatCode == 2) return {-2147483648.0, 2147483647.0, true};
    return {};
}

}  // namespace

const std::vector<NamedField>& segyTraceFields() { return TRACE_FIELDS; }
const std::vector<NamedField>& segyBinaryFields() { return BINARY_FIELDS; }

std::optional<std::vector<NamedField>> parseFieldList(const std::string& text, std::string& error) {
    std::vector<NamedField> fields;
    std::size_t start = 0;
    for (;;) {
        const auto comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const NamedField* found = nullptr;
        for (const auto& field : TRACE_FIELDS) {
            if (cli::equalsIgnoringCase(field.name, item)) found = &field;
        }
        if (!found) {
            const auto dash = item.find('-');
            const auto first = cli::readDigits(item.substr(0, dash), 240);
            const auto last = dash == std::string::npos ? std::nullopt
                                                        : cli::readDigits(item.substr(dash + 1), 240);
            for (const auto& field : TRACE_FIELDS) {
                if (first && field.start == *first && (dash == std::string::npos || (last && *last == field.start + field.width - 1))) {
                    found = &field;
                }
            }
        }
        if (!found) {
            error = "bad field list '" + text + "': '" + item +
                    "' is neither a trace header field name (such as FieldRecord or offset) nor the bytes of one "
                    "(such as 37-40 or 37)";
            return std::nullopt;
        }
        fields.push_back(*found);
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

int SegyLayout::bytesPerSample() const {
    switch (formatCode) {
    case 3: return 2;
    case 6: return 8;
    default: return 4;
    }
}

bool SegyWalk::contradicts(const SegyLayout& layout) const {
    return layout.fixedLength && (samplesDiffer > 0 || intervalsDiffer > 0);
}

std::int64_t SegyTraceHead::field(const SegyLayout& layout, int start, int width) const {
    return readSigned(layout.littleEndian, header.data() + (start - 1), width);
}

bool openSegy(const std::string& path, bool su, SegyFile& segy, std::string& error) {
    if (const platform::Error opened = platform::openForReading(path, segy.file)) {
        error = "cannot open " + path + ": " + opened.text;
        return false;
    }
    platform::FileStatus status;
    if (const platform::Error known = platform::fileStatus(segy.file, status)) {
        error = "cannot read " + path + ": " + known.text;
        return false;
    }
    if (status.type != platform::FileType::REGULAR) {
        error = path + ": not a regular file: a SEG-Y file is read by the offsets of its traces";
        return false;
    }
    segy.size = status.size;
    SegyLayout& layout = segy.layout;
    layout.su = su;
    if (su) {
        layout.littleEndian = true;
        layout.formatCode = 5;
        return true;
    }
    std::vector<unsigned char> head(FILE_HEADER_BYTES);
    if (!readFully(segy.file, head.data(), head.size(), 0, error)) {
        error = "cannot read the file headers of " + path + ": " + error;
        return false;
    }
    layout.ebcdic = head[0] == 0xC3;
    layout.text.resize(SEGY_TEXT_BYTES);
    for (std::size_t i = 0; i < SEGY_TEXT_BYTES; ++i) {
        const unsigned char c = head[i];
        layout.text[i] = layout.ebcdic ? fromEbcdic(c) : (c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.');
    }
    layout.binary.assign(head.begin() + SEGY_TEXT_BYTES, head.end());
    // Rev 2 allows little-endian files, told by its byte-order mark or else
    // by a format code that only reads right the other way round.
    const auto bigFormat = readUnsigned(false, layout.binary.data() + (BINARY_FORMAT - 3201), 2);
    const auto mark = readUnsigned(false, layout.binary.data() + (BINARY_BYTE_ORDER - 3201), 4);
    layout.littleEndian = mark == BYTE_ORDER_MARK ? false : mark == BYTE_ORDER_MARK_SWAPPED ? true : bigFormat > 255;
    layout.formatCode = static_cast<int>(binaryCount(layout, BINARY_FORMAT));
    // The revision is two bytes, major then minor, in either byte order.
    layout.revision = static_cast<int>(readUnsigned(false, layout.binary.data() + (BINARY_REVISION - 3201), 2));
    layout.fixedLength = binaryField(layout, BINARY_FIXED_LENGTH, 2) == 1;
    layout.binarySamples = binaryCount(layout, BINARY_SAMPLES);
    layout.binaryInterval = binaryCount(layout, BINARY_INTERVAL);
    layout.binaryIntervalUs = static_cast<double>(layout.binaryInterval);
    // Before rev 1 these bytes were unassigned.
    if (layout.revision >= 0x0100) {
        layout.extendedTextHeaders = static_cast<int>(std::max<std::int64_t>(0, binaryField(layout, BINARY_EXTENDED_TEXT, 2)));
    }
    layout.firstTrace = static_cast<std::int64_t>(FILE_HEADER_BYTES) +
                        static_cast<std::int64_t>(SEGY_TEXT_BYTES) * layout.extendedTextHeaders;
    if (layout.revision >= 0x0200) {
        layout.traceHeaderExtensions = static_cast<int>(
            std::clamp<std::int64_t>(binaryField(layout, BINARY_TRACE_EXTENSIONS, 4), 0, MAX_TRACE_EXTENSIONS));
        const double exact = std::bit_cast<double>(
            readUnsigned(layout.littleEndian, layout.binary.data() + (BINARY_EXTENDED_INTERVAL - 3201), 8));
        if (std::isfinite(exact) && exact > 0) layout.binaryIntervalUs = exact;
        if (layout.binarySamples == 0) layout.binarySamples = std::max<std::int64_t>(0, binaryField(layout, BINARY_EXTENDED_SAMPLES, 4));
        // Held at one past the end: the walk then says it lies past it.
        const auto first = static_cast<std::int64_t>(
            std::min<std::uint64_t>(readUnsigned(layout.littleEndian, layout.binary.data() + (BINARY_FIRST_TRACE - 3201), 8),
                                    static_cast<std::uint64_t>(segy.size) + 1));
        if (first >= static_cast<std::int64_t>(FILE_HEADER_BYTES)) {
            layout.firstTrace = first;
            layout.firstTraceFromBinary = true;
        }
    }
    return true;
}

void closeSegy(SegyFile& segy) {
    if (segy.file.isOpen()) platform::closeFile(segy.file);
}

SegyWalk walkSegy(const SegyFile& segy, const std::function<tavfile::Visit(const SegyTraceHead&)>& visit,
                  std::size_t prefixBytes) {
    prefixBytes = std::min(prefixBytes, SEGY_TRACE_HEADER_BYTES);
    // A short prefix reads the sample count and interval on their own.
    const bool countApart = prefixBytes < SAMPLE_INTERVAL + 1;
    constexpr std::size_t COUNT_AT = SAMPLE_COUNT - 1;
    const SegyLayout& layout = segy.layout;
    SegyWalk walk;
    SegyTraceHead head;
    head.header.resize(SEGY_TRACE_HEADER_BYTES);
    std::int64_t offset = layout.firstTrace;
    walk.bytesWalked = std::min(offset, segy.size);
    auto fault = [&](tavfile::WalkFault kind, const std::string& text) {
        walk.fault = kind;
        walk.faultText = "trace " + std::to_string(walk.traces + 1) + " at byte offset " + std::to_string(offset) +
                         ": " + text;
    };
    if (offset > segy.size && layout.firstTraceFromBinary) {
        walk.fault = tavfile::WalkFault::CUT_HEADER;
        walk.faultText = "trace 1: the binary header puts it (bytes 3521-3528) past the end of the file, after " +
                         std::to_string(segy.size) + " bytes";
        return walk;
    }
    if (offset > segy.size) {
        walk.fault = tavfile::WalkFault::CUT_HEADER;
        walk.faultText = "trace 1: the file ends after " + std::to_string(segy.size) + " bytes, inside the " +
                         std::to_string(layout.extendedTextHeaders) + " extended textual headers the binary header names";
        return walk;
    }
    while (offset < segy.size) {
        // Extension 1 at least, when there are any, tells the rest.
        const std::int64_t headerBytes =
            static_cast<std::int64_t>(SEGY_TRACE_HEADER_BYTES) * (layout.traceHeaderExtensions > 0 ? 2 : 1);
        if (segy.size - offset < headerBytes) {
            fault(tavfile::WalkFault::CUT_HEADER, "the file ends inside the " + std::to_string(headerBytes) +
                                             "-byte trace header, after " + std::to_string(segy.size - offset) +
                                             " bytes");
            break;
        }
        std::string error;
        if (!readFully(segy.file, head.header.data(), prefixBytes, offset, error) ||
            (countApart && !readFully(segy.file, head.header.data() + COUNT_AT, 4, offset + COUNT_AT, error))) {
            fault(tavfile::WalkFault::READ_ERROR, "cannot read: " + error);
            break;
        }
        std::int64_t count = static_cast<std::int64_t>(readUnsigned(layout.littleEndian, head.header.data() + SAMPLE_COUNT - 1, 2));
        if (count == 0 && layout.fixedLength) count = layout.binarySamples;
        head.intervalUs =
            static_cast<double>(readUnsigned(layout.littleEndian, head.header.data() + SAMPLE_INTERVAL - 1, 2));
        std::int64_t traceHeaders = layout.headerBytes();
        // Extension 1 may hold a count past 65535, an exact interval, and how
        // many extensions this trace has.
        if (layout.traceHeaderExtensions > 0) {
            unsigned char keys[EXTENSION_KEYS_BYTES];
            const std::int64_t at = offset + static_cast<std::int64_t>(SEGY_TRACE_HEADER_BYTES + EXTENSION_KEYS_AT);
            if (!readFully(segy.file, keys, sizeof keys, at, error)) {
                fault(tavfile::WalkFault::READ_ERROR, "cannot read: " + error);
                break;
            }
            const auto longCount = static_cast<std::int64_t>(readUnsigned(layout.littleEndian, keys, 4));
            if (longCount > 0) count = longCount;
            const double exact = std::bit_cast<double>(
                readUnsigned(layout.littleEndian, keys + (EXTENSION_INTERVAL - EXTENSION_SAMPLE_COUNT), 8));
            if (std::isfinite(exact) && exact > 0) head.intervalUs = exact;
            const auto blocks = static_cast<std::int64_t>(
                readUnsigned(layout.littleEndian, keys + (EXTENSION_BLOCKS - EXTENSION_SAMPLE_COUNT), 2));
            if (blocks > 0 && blocks <= MAX_TRACE_EXTENSIONS) {
                traceHeaders = static_cast<std::int64_t>(SEGY_TRACE_HEADER_BYTES) * (1 + blocks);
            }
        }
        const std::int64_t traceBytes = traceHeaders + count * layout.bytesPerSample();
        if (segy.size - offset < traceBytes) {
            fault(tavfile::WalkFault::CUT_SAMPLES, "the trace needs " + std::to_string(traceBytes) + " bytes (" +
                                              std::to_string(count) + " samples) but the file ends after " +
                                              std::to_string(segy.size - offset));
            break;
        }
        ++walk.traces;
        head.number = walk.traces;
        head.offset = offset;
        head.sampleCount = count;
        head.headerBytes = traceHeaders;
        if (!layout.su && count != layout.binarySamples && walk.samplesDiffer++ == 0) walk.firstSamplesDiffer = head.number;
        if (!layout.su && head.intervalUs != layout.binaryIntervalUs && walk.intervalsDiffer++ == 0) {
            walk.firstIntervalDiffers = head.number;
        }
        offset += traceBytes;
        walk.bytesWalked = offset;
        if (visit(head) == tavfile::Visit::STOP) break;
    }
    return walk;
}

bool readWholeHeader(const SegyFile& segy, SegyTraceHead& head, std::string& error) {
    if (!readFully(segy.file, head.header.data(), SEGY_TRACE_HEADER_BYTES, head.offset, error)) {
        error = "cannot read the header of trace " + std::to_string(head.number) + ": " + error;
        return false;
    }
    return true;
}

float ibmToFloat(std::uint32_t ibm) {
    const bool negative = ibm >> 31;
    const int exponent = static_cast<int>((ibm >> 24) & 0x7F) - 64;
    const std::uint32_t fraction = ibm & 0x00FFFFFF;
    const double magnitude = std::ldexp(static_cast<double>(fraction), 4 * exponent - 24);
    constexpr double LARGEST = std::numeric_limits<float>::max();
    const double held = std::min(magnitude, LARGEST);
    return static_cast<float>(negative ? -held : held);
}

void decodeSegySamples(int formatCode, bool littleEndian, const unsigned char* bytes, std::size_t count, float* to) {
    constexpr double LARGEST = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < count; ++i) {
        switch (formatCode) {
        case 1:
            to[i] = ibmToFloat(static_cast<std::uint32_t>(readUnsigned(littleEndian, bytes + 4 * i, 4)));
            break;
        case 2:
            to[i] = static_cast<float>(readSigned(littleEndian, bytes + 4 * i, 4));
            break;
        case 3:
            to[i] = static_cast<float>(readSigned(littleEndian, bytes + 2 * i, 2));
            break;
        case 6: {
            const double value = std::bit_cast<double>(readUnsigned(littleEndian, bytes + 8 * i, 8));
            to[i] = std::isfinite(value) ? static_cast<float>(std::clamp(value, -LARGEST, LARGEST))
                                         : static_cast<float>(value);
            break;
        }
        default:
            to[i] = std::bit_cast<float>(static_cast<std::uint32_t>(readUnsigned(littleEndian, bytes + 4 * i, 4)));
        }
    }
}

bool readSegySamples(const SegyFile& segy, const SegyTraceHead& head, std::vector<float>& samples, std::string& error) {
    const auto count = static_cast<std::size_t>(head.sampleCount);
    std::vector<unsigned char> bytes(count * static_cast<std::size_t>(segy.layout.bytesPerSample()));
    if (!readFully(segy.file, bytes.data(), bytes.size(), head.offset + head.headerBytes, error)) {
        error = "cannot read the samples of trace " + std::to_string(head.number) + ": " + error;
        return false;
    }
    samples.resize(count);
    decodeSegySamples(segy.layout.formatCode, segy.layout.littleEndian, bytes.data(), count, samples.data());
    return true;
}

InspectedTrace inspectedSegyTrace(const SegyFile& segy, const SegyTraceHead& head) {
    const SegyLayout& layout = segy.layout;
    InspectedTrace trace;
    trace.number = head.number;
    trace.channel = head.field(layout, TRACE_NUMBER, 4);
    trace.markedDead = head.field(layout, IDENTIFICATION, 2) == DEAD_TRACE_CODE;
    trace.intervalUs = head.intervalUs;
    trace.delayMs = static_cast<double>(head.field(layout, DELAY, 2));
    trace.limits = limitsOf(layout.formatCode);
    const std::int64_t offset = head.field(layout, OFFSET, 4);
    const std::int64_t coordinates[] = {head.field(layout, SOURCE_X, 4), head.field(layout, SOURCE_Y, 4),
                                        head.field(layout, GROUP_X, 4), head.field(layout, GROUP_Y, 4)};
    if (offset != 0) {
        trace.offset = static_cast<double>(offset);
    } else if (std::any_of(std::begin(coordinates), std::end(coordinates), [](std::int64_t c) { return c != 0; })) {
        // A negative scalar divides, a positive one multiplies; 0 is 1.
        const double scalar = static_cast<double>(head.field(layout, COORDINATE_SCALAR, 2));
        const double factor = scalar < 0 ? -1 / scalar : scalar > 0 ? scalar : 1;
        trace.offset = signedOffset(static_cast<double>(coordinates[0]) * factor, static_cast<double>(coordinates[1]) * factor,
                                    static_cast<double>(coordinates[2]) * factor, static_cast<double>(coordinates[3]) * factor);
    }
    return trace;
}

std::string describeSegyFault(const SegyWalk& walk) { return walk.faultText; }

SegyWalk summarizeSegy(std::ostream& out, const SegyFile& segy, const std::string& path) {
    const SegyLayout& layout = segy.layout;
    Counts records, ensembles, channels, kinds, samples, intervals, delays;
    std::map<std::int64_t, std::int64_t> tracesPerRecord;
    const SegyWalk walk = walkSegy(segy, [&](const SegyTraceHead& head) {
        ++records[head.field(layout, FIELD_RECORD, 4)];
        ++ensembles[head.field(layout, ENSEMBLE, 4)];
        ++channels[head.field(layout, TRACE_NUMBER, 4)];
        ++kinds[head.field(layout, IDENTIFICATION, 2)];
        ++samples[head.sampleCount];
        ++intervals[static_cast<std::int64_t>(std::round(head.intervalUs))];
        ++delays[head.field(layout, DELAY, 2)];
        return tavfile::Visit::CONTINUE;
    }, SEGY_HEADER_PREFIX);
    printLine(out, "File", path + " (" + plural(segy.size, "byte") + ")");
    if (layout.su) {
        printLine(out, "Kind", "Seismic Unix: no file headers, little-endian IEEE float samples");
    } else {
        char revision[32];
        std::snprintf(revision, sizeof revision, "rev %d.%d", layout.revision >> 8, layout.revision & 0xFF);
        printLine(out, "Kind", std::string("SEG-Y ") + revision + ", " + (layout.littleEndian ? "little" : "big") +
                                   "-endian, " + formatName(layout.formatCode) + " samples (format " +
                                   std::to_string(layout.formatCode) + ")");
        printLine(out, "Headers", std::string("textual header in ") + (layout.ebcdic ? "EBCDIC" : "ASCII") + ", " +
                                      plural(layout.extendedTextHeaders, "extended textual header") + ", " +
                                      plural(layout.traceHeaderExtensions, "trace header extension") + " per trace");
        out << "Textual header\n";
        for (std::size_t line = 0; line < SEGY_TEXT_BYTES / 80; ++line) {
            std::string text = layout.text.substr(80 * line, 80);
            text.erase(text.find_last_not_of(' ') + 1);
            out << "  " << text << '\n';
        }
        out << "Binary header\n";
        for (const auto& field : BINARY_FIELDS) {
            const bool counted = field.start == BINARY_SAMPLES || field.start == BINARY_INTERVAL;
            const std::int64_t value = field.start == BINARY_REVISION ? layout.revision
                                       : counted ? binaryCount(layout, field.start)
                                                 : binaryField(layout, field.start, field.width);
            char line[96];
            std::snprintf(line, sizeof line, "  %-26s %lld", field.name, static_cast<long long>(value));
            out << line;
            if (field.start == BINARY_REVISION) {
                std::snprintf(line, sizeof line, " (0x%04llX)", static_cast<unsigned long long>(value));
                out << line;
            }
            out << '\n';
        }
    }
    printLine(out, "Traces", std::to_string(walk.traces));
    if (walk.traces > 0) {
        std::map<std::int64_t, std::vector<std::int64_t>> recordsByCount;
        for (const auto& [record, traces] : records) recordsByCount[traces].push_back(record);
        std::string perRecord;
        for (const auto& [traces, which] : recordsByCount) {
            if (!perRecord.empty()) perRecord += "; ";
            perRecord += std::to_string(traces) + " in " + plural(static_cast<std::int64_t>(which.size()), "record");
        }
        printLine(out, "Field records", rangeList(records));
        printLine(out, "Traces per record", perRecord);
        printLine(out, "Ensembles", rangeList(ensembles));
        printLine(out, "Trace numbers", rangeList(channels));
        printLine(out, "Trace codes", countList(kinds, ""));
        printLine(out, "Sample counts", countList(samples, ""));
        printLine(out, "Sample intervals", countList(intervals, " us"));
        printLine(out, "Delays", countList(delays, " ms"));
    }
    std::string verdict;
    if (!walk.clean()) {
        verdict = "stopped at " + walk.faultText;
    } else {
        verdict = "clean: " + plural(walk.traces, "trace") + " end at byte " + std::to_string(walk.bytesWalked) +
                  ", the end of the file";
    }
    printLine(out, "Walk", verdict);
    if (!layout.su && walk.samplesDiffer > 0) {
        printLine(out, "Against binary", plural(walk.samplesDiffer, "trace") + " with a sample count other than the binary header's " +
                                             std::to_string(layout.binarySamples) + " (first: trace " +
                                             std::to_string(walk.firstSamplesDiffer) + ")");
    }
    if (!layout.su && walk.intervalsDiffer > 0) {
        printLine(out, "Against binary", plural(walk.intervalsDiffer, "trace") + " with an interval other than the binary header's " +
                                             std::to_string(layout.binaryInterval) + " us (first: trace " +
                                             std::to_string(walk.firstIntervalDiffers) + ")");
    }
    return walk;
}

SegyWalk listSegyHeaders(std::ostream& out, const SegyFile& segy, const std::vector<NamedField>& fields,
                         tavfile::RecordRange range, bool csv) {
    const SegyLayout& layout = segy.layout;
    std::vector<int> widths;
    if (csv) {
        out << "trace,byte";
        for (const auto& field : fields) out << ',' << field.name;
    } else {
        char cell[64];
        std::snprintf(cell, sizeof cell, "%7s %12s", "trace", "byte");
        out << cell;
        for (const auto& field : fields) {
            const int width = std::max<int>(static_cast<int>(std::strlen(field.name)), field.width == 4 ? 11 : 6);
            widths.push_back(width);
            std::snprintf(cell, sizeof cell, " %*s", width, field.name);
            out << cell;
        }
    }
    out << '\n';
    return walkSegy(segy, [&](const SegyTraceHead& head) {
        if (!range.contains(head.number)) return tavfile::Visit::CONTINUE;
        char cell[64];
        if (csv) {
            out << head.number << ',' << head.offset;
            for (const auto& field : fields) out << ',' << head.field(layout, field.start, field.width);
        } else {
            std::snprintf(cell, sizeof cell, "%7lld %12lld", static_cast<long long>(head.number),
                          static_cast<long long>(head.offset));
            out << cell;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                std::snprintf(cell, sizeof cell, " %*lld", widths[i],
                              static_cast<long long>(head.field(layout, fields[i].start, fields[i].width)));
                out << cell;
            }
        }
        out << '\n';
        if (!out) return tavfile::Visit::STOP;
        return range.isLast(head.number) ? tavfile::Visit::STOP : tavfile::Visit::CONTINUE;
    });
}

SegyQc checkSegy(const SegyFile& segy) {
    SegyQc qc;
    std::vector<TraceQuality> shot;
    std::int64_t shotRecord = 0;
    std::vector<float> samples;
    qc.walk = walkSegy(segy, [&](const SegyTraceHead& head) {
        const std::int64_t record = head.field(segy.layout, FIELD_RECORD, 4);
        if (!shot.empty() && record != shotRecord) closeShot(shot, qc.traces);
        shotRecord = record;
        if (!readSegySamples(segy, head, samples, qc.error)) return tavfile::Visit::STOP;
        TraceQuality quality = measureTrace(samples, limitsOf(segy.layout.formatCode));
        quality.number = head.number;
        quality.channel = head.field(segy.layout, TRACE_NUMBER, 4);
        shot.push_back(std::move(quality));
        return tavfile::Visit::CONTINUE;
    });
    closeShot(shot, qc.traces);
    return qc;
}

SegyWalk forEachSegyShotTrace(const SegyFile& segy, SegyShotKey key, std::int64_t value,
                              const std::function<void(InspectedTrace&&)>& take, std::string& shotName,
                              std::vector<std::string>& titleParts, std::string& error) {
    bool known = key != SegyShotKey::FIRST_RECORD;
    const int byte = key == SegyShotKey::ENSEMBLE ? ENSEMBLE : FIELD_RECORD;
    std::int64_t wanted = value;
    std::int64_t found = 0;
    SegyTraceHead whole;
    const SegyWalk walk = walkSegy(segy, [&](const SegyTraceHead& head) {
        const std::int64_t shot = head.field(segy.layout, byte, 4);
        if (!known) {
            wanted = shot;
            known = true;
        }
        if (shot != wanted) return tavfile::Visit::CONTINUE;
        whole = head;
        if (!readWholeHeader(segy, whole, error)) return tavfile::Visit::STOP;
        InspectedTrace trace = inspectedSegyTrace(segy, whole);
        if (!readSegySamples(segy, head, trace.samples, error)) return tavfile::Visit::STOP;
        ++found;
        take(std::move(trace));
        return tavfile::Visit::CONTINUE;
    }, SHOT_KEY_BYTES);
    const std::string name = (key == SegyShotKey::ENSEMBLE ? "ensemble " : "field record ") + std::to_string(wanted);
    shotName = name;
    titleParts = found > 0 ? std::vector<std::string>{name} : std::vector<std::string>{};
    return walk;
}

}  // namespace tavinfo
