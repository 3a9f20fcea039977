#include "tavpick/segy_gathers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "platform/platform.h"
#include "segy/sample_conversion.h"
#include "tavpick/inputs.h"

namespace tavpick {

namespace {

namespace t = segy::trace_field;
namespace b = segy::binary_field;
namespace e = segy::extension_field;

constexpr int DEAD_TRACE_CODE = 2;
// More extensions than this are taken for a damaged header.
constexpr std::int64_t MAX_TRACE_EXTENSIONS = 1000;

using HeaderBytes = std::array<unsigned char, segy::TRACE_HEADER_BYTES>;

// The file's one owner of its handle while it is read.
struct OpenedFile {
    platform::FileHandle file;
    OpenedFile() = default;
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    ~OpenedFile() {
        if (file.isOpen()) platform::closeFile(file);
    }
};

// Opened and measured; false with error set.
bool openFile(const std::string& path, OpenedFile& opened, platform::FileStatus& status, std::string& error) {
    if (const platform::Error failure = platform::openForReading(path, opened.file)) {
        error = "cannot open " + path + ": " + failure.text;
        return false;
    }
    if (const platform::Error failure = platform::fileStatus(opened.file, status)) {
        error = "cannot read " + path + ": " + failure.text;
        return false;
    }
    if (status.type == platform::FileType::DIRECTORY) {
        error = path + ": is a directory";
        return false;
    }
    if (status.type != platform::FileType::REGULAR) {
        error = path + ": not a regular file: its traces are read by their offsets";
        return false;
    }
    return true;
}

bool decodedFormat(int code) { return code == 1 || code == 2 || code == 3 || code == 5 || code == 6 || code == 8; }

std::int64_t sampleBytes(const SegyLayout& layout) {
    return static_cast<std::int64_t>(segy::sampleBytes(segy::readableFormat(layout.formatCode)));
}

// The layout the file headers give: byte order, format, revision and what
// they say of the traces.
void readLayout(const unsigned char* binary, std::int64_t size, SegyLayout& layout) {
    // Rev 2 allows little-endian files, told by its byte-order constant or
    // else by a format code that only reads right the other way round.
    const auto markAs = [&](segy::ByteOrder order) {
        return segy::loadBits(binary, b::BYTE_ORDER_CONSTANT, order) == static_cast<std::uint64_t>(segy::BYTE_ORDER_VALUE);
    };
    const auto bigFormat = segy::loadBits(binary, b::FORMAT_CODE, segy::ByteOrder::BIG);
    const bool little = markAs(segy::ByteOrder::BIG) ? false : markAs(segy::ByteOrder::LITTLE) ? true : bigFormat > 255;
    layout.order = little ? segy::ByteOrder::LITTLE : segy::ByteOrder::BIG;
    const auto field = [&](const segy::SegyField& f) { return segy::load(binary, f, layout.order); };
    layout.formatCode = static_cast<int>(segy::loadBits(binary, b::FORMAT_CODE, layout.order));
    layout.revision = static_cast<int>(segy::loadBits(binary, b::REVISION, segy::ByteOrder::BIG));
    layout.fixedLength = field(b::FIXED_LENGTH) == 1;
    layout.binarySamples = field(b::SAMPLE_COUNT);
    layout.binaryInterval = field(b::SAMPLE_INTERVAL);
    layout.binaryIntervalUs = static_cast<double>(layout.binaryInterval);
    layout.measurementSystem = static_cast<int>(field(b::MEASUREMENT_SYSTEM));
    std::int64_t extendedHeaders = 0;
    if (layout.revision >= 0x0100) extendedHeaders = std::clamp<std::int64_t>(field(b::EXTENDED_HEADERS), 0, 1 << 20);
    layout.firstTrace = static_cast<std::int64_t>(segy::FILE_HEADER_BYTES + segy::TEXT_HEADER_BYTES * extendedHeaders);
    if (layout.revision < 0x0200) return;
    layout.traceExtensions = static_cast<int>(std::clamp<std::int64_t>(field(b::TRACE_EXTENSIONS), 0, MAX_TRACE_EXTENSIONS));
    const double exact = segy::loadDouble(binary, b::EXTENDED_SAMPLE_INTERVAL, layout.order);
    if (std::isfinite(exact) && exact > 0) layout.binaryIntervalUs = exact;
    if (layout.binarySamples == 0) layout.binarySamples = std::max<std::int64_t>(0, field(b::EXTENDED_SAMPLE_COUNT));
    const std::uint64_t first = segy::loadBits(binary, b::FIRST_TRACE_OFFSET, layout.order);
    if (first >= segy::FILE_HEADER_BYTES) {
        layout.firstTrace = static_cast<std::int64_t>(std::min<std::uint64_t>(first, static_cast<std::uint64_t>(size) + 1));
    }
}

// One trace's size: its samples, interval and header bytes.
struct TraceExtent {
    std::int64_t samples = 0;
    double intervalUs = 0;
    std::int64_t headerBytes = static_cast<std::int64_t>(segy::TRACE_HEADER_BYTES);
};

// Reads the standard header at offset and, in a file with extensions,
// extension 1's count, interval and number of extensions.
bool readTraceHead(platform::FileHandle file, const SegyLayout& layout, std::int64_t offset, HeaderBytes& header,
                   TraceExtent& extent, std::string& error) {
    if (!platform::readFullyAt(file, header.data(), header.size(), offset, error)) return false;
    const segy::ByteOrder order = layout.order;
    extent = TraceExtent{};
    extent.samples = static_cast<std::int64_t>(segy::loadBits(header.data(), t::SAMPLE_COUNT, order));
    if (extent.samples == 0 && layout.fixedLength) extent.samples = layout.binarySamples;
    const auto whole = static_cast<std::int64_t>(segy::loadBits(header.data(), t::SAMPLE_INTERVAL, order));
    extent.intervalUs = whole == 0 || whole == layout.binaryInterval ? layout.binaryIntervalUs : static_cast<double>(whole);
    extent.headerBytes = static_cast<std::int64_t>(segy::TRACE_HEADER_BYTES) * (1 + layout.traceExtensions);
    if (layout.traceExtensions == 0) return true;
    HeaderBytes extension{};
    if (!platform::readFullyAt(file, extension.data(), extension.size(),
                               offset + static_cast<std::int64_t>(segy::TRACE_HEADER_BYTES), error))
        return false;
    const auto longCount = static_cast<std::int64_t>(segy::loadBits(extension.data(), e::SAMPLE_COUNT, order));
    if (longCount > 0) extent.samples = longCount;
    const double exact = segy::loadDouble(extension.data(), e::SAMPLE_INTERVAL, order);
    if (std::isfinite(exact) && exact > 0) extent.intervalUs = exact;
    const auto blocks = static_cast<std::int64_t>(segy::loadBits(extension.data(), e::EXTENSION_COUNT, order));
    if (blocks > 0 && blocks <= MAX_TRACE_EXTENSIONS)
        extent.headerBytes = static_cast<std::int64_t>(segy::TRACE_HEADER_BYTES) * (1 + blocks);
    return true;
}

bool hasCoordinates(const HeaderBytes& header, segy::ByteOrder order) {
    for (const segy::SegyField& f : {t::SOURCE_X, t::SOURCE_Y, t::GROUP_X, t::GROUP_Y})
        if (segy::loadBits(header.data(), f, order) != 0) return true;
    return false;
}

// The walk over the trace headers: a new gather where the field record changes.
void walkTraces(platform::FileHandle file, const std::string& path, SegyPlan& plan) {
    const SegyLayout& layout = plan.layout;
    std::int64_t offset = layout.firstTrace;
    std::int64_t lastRecord = 0;
    HeaderBytes header{};
    while (offset < layout.size) {
        const std::string where = path + ": trace " + std::to_string(plan.traces + 1) + " at byte offset " +
                                  std::to_string(offset);
        const std::int64_t least = static_cast<std::int64_t>(segy::TRACE_HEADER_BYTES) * (layout.traceExtensions > 0 ? 2 : 1);
        TraceExtent extent;
        std::string error;
        if (layout.size - offset < least) {
            plan.fault = where + ": the file ends inside its trace header";
            return;
        }
        if (!readTraceHead(file, layout, offset, header, extent, error)) {
            plan.fault = where + ": cannot read: " + error;
            return;
        }
        const std::int64_t record = segy::load(header.data(), t::FIELD_RECORD, layout.order);
        if (plan.gathers.empty() || record != lastRecord) plan.gathers.push_back({offset, plan.traces, 0});
        lastRecord = record;
        ++plan.gathers.back().traceCount;
        // A picker times every sample: a trace must say how far apart they are.
        if (!(extent.intervalUs > 0) && plan.noInterval.empty())
            plan.noInterval = where + ": no sample interval (bytes 117-118 and the binary header's are 0)";
        if (plan.traces++ == 0) {
            plan.firstSamples = extent.samples;
            plan.firstIntervalUs = extent.intervalUs;
        }
        if (hasCoordinates(header, layout.order)) plan.layout.positions = true;
        if (segy::loadBits(header.data(), t::ENERGY_SOURCE_POINT, layout.order) != 0) plan.layout.stations = true;
        const std::int64_t bytes = extent.headerBytes + extent.samples * sampleBytes(layout);
        // A trace cut short stays in its gather: reading it tells it unreadable.
        if (layout.size - offset < bytes) return;
        offset += bytes;
    }
}

// A power of ten up to 10^4, as the scalars are; else none (1).
std::int64_t scalarOf(std::int64_t value) {
    for (std::int64_t power = 1; power <= 10000; power *= 10)
        if (value == power || value == -power) return value;
    return 1;
}

// A value under its scalar: negative divides, positive multiplies, each
// once, so a decimal the field holds exactly reads as the nearest double.
double scaled(std::int64_t value, std::int64_t scalar, double unit = 1.0) {
    const std::int64_t s = scalarOf(scalar);
    if (s < 0) return static_cast<double>(value) / (static_cast<double>(-s) * unit);
    return static_cast<double>(value) * static_cast<double>(s) / unit;
}

bool allZeros(const std::vector<float>& samples) {
    return std::all_of(samples.begin(), samples.end(), [](float v) { return v == 0.0f; });
}

}  // namespace

bool readFileStart(const std::string& path, std::size_t bytes, std::vector<unsigned char>& head,
                   platform::FileStatus& status, std::string& error) {
    OpenedFile opened;
    if (!openFile(path, opened, status, error)) return false;
    const std::int64_t size = status.size;
    head.assign(static_cast<std::size_t>(std::min<std::int64_t>(size, static_cast<std::int64_t>(bytes))), 0);
    if (!platform::readFullyAt(opened.file, head.data(), head.size(), 0, error)) {
        error = "cannot read " + path + ": " + error;
        return false;
    }
    return true;
}

bool looksLikeSegy(const unsigned char* head, std::size_t bytes) {
    if (bytes < segy::FILE_HEADER_BYTES || (head[0] != 0xC3 && head[0] != 0x43)) return false;
    const unsigned char* binary = head + segy::TEXT_HEADER_BYTES;
    for (const segy::ByteOrder order : {segy::ByteOrder::BIG, segy::ByteOrder::LITTLE})
        if (decodedFormat(static_cast<int>(segy::loadBits(binary, b::FORMAT_CODE, order)))) return true;
    return false;
}

void readTraceHeader(const unsigned char* header, segy::ByteOrder order, bool su, TraceInfo& trace) {
    const auto field = [&](const segy::SegyField& f) { return segy::load(header, f, order); };
    trace.record = field(t::FIELD_RECORD);
    trace.channel = field(t::TRACE_NUMBER);
    if (field(t::IDENTIFICATION) == DEAD_TRACE_CODE) trace.dead = NoPick::DEAD;
    const std::int64_t station = field(t::ENERGY_SOURCE_POINT);
    trace.sourceStation = station != 0 ? std::to_string(station) : std::string();
    const std::int64_t coordinates = field(t::COORDINATE_SCALAR), elevations = field(t::ELEVATION_SCALAR);
    trace.source = Point{scaled(field(t::SOURCE_X), coordinates), scaled(field(t::SOURCE_Y), coordinates),
                         scaled(field(t::SOURCE_ELEVATION), elevations)};
    trace.receiver = Point{scaled(field(t::GROUP_X), coordinates), scaled(field(t::GROUP_Y), coordinates),
                           scaled(field(t::GROUP_ELEVATION), elevations)};
    // Milliseconds under the times scalar (rev 2's; seg2sgy writes it in rev
    // 1 too); SU keeps fields of its own in those bytes, and whole ms.
    trace.firstSample = scaled(field(t::DELAY), su ? 1 : field(t::TIME_SCALAR), 1000.0);
}

bool planSegyFile(const std::string& path, bool su, SegyPlan& plan, std::string& error) {
    plan = SegyPlan{};
    OpenedFile opened;
    SegyLayout& layout = plan.layout;
    platform::FileStatus status;
    if (!openFile(path, opened, status, error)) return false;
    layout.size = status.size;
    layout.su = su;
    if (su) {
        layout.order = segy::ByteOrder::LITTLE;
    } else {
        std::array<unsigned char, segy::FILE_HEADER_BYTES> head{};
        if (!platform::readFullyAt(opened.file, head.data(), head.size(), 0, error)) {
            error = path + ": cannot read its file headers: " + error;
            return false;
        }
        readLayout(head.data() + segy::TEXT_HEADER_BYTES, layout.size, layout);
    }
    walkTraces(opened.file, path, plan);
    if (plan.traces == 0) {
        error = plan.fault.empty() ? path + ": holds no traces" : plan.fault;
        return false;
    }
    if (!plan.noInterval.empty()) {
        error = plan.noInterval;
        return false;
    }
    return true;
}

GatherRead readSegyGather(const std::string& path, std::size_t file, const SegyPlan& plan, const SegyGather& gather,
                          Gather& into, std::ostream& err) {
    into = Gather{};
    OpenedFile opened;
    platform::FileStatus status;
    std::string error;
    if (!openFile(path, opened, status, error)) {
        err << "tavpick: " << error << '\n';
        return GatherRead::FAILED;
    }
    const std::int64_t size = status.size;
    const SegyLayout& layout = plan.layout;
    const segy::SampleFormat format = layout.su ? segy::SampleFormat::IEEE_FLOAT : segy::readableFormat(layout.formatCode);
    const segy::SampleDecoder decode = segy::sampleDecoder(format, layout.order);
    GatherRead result = GatherRead::OK;
    std::vector<unsigned char> bytes;
    std::int64_t offset = gather.offset;
    HeaderBytes header{};
    for (std::size_t i = 0; i < gather.traceCount; ++i) {
        TraceInfo trace;
        trace.file = file;
        trace.indexInFile = gather.firstTrace + i;
        TraceExtent extent;
        const std::string where = path + ": trace " + std::to_string(trace.indexInFile + 1);
        if (!readTraceHead(opened.file, layout, offset, header, extent, error)) {
            err << "tavpick: " << where << ": cannot read: " << error << '\n';
            return i == 0 ? GatherRead::FAILED : GatherRead::DAMAGED;
        }
        readTraceHeader(header.data(), layout.order, layout.su, trace);
        if (!layout.positions) trace.source = trace.receiver = std::nullopt;
        trace.interval = extent.intervalUs / 1e6;
        trace.samples = static_cast<std::uint32_t>(std::min<std::int64_t>(extent.samples, std::numeric_limits<std::uint32_t>::max()));
        std::vector<float> samples;
        const std::int64_t count = extent.samples * sampleBytes(layout);
        // A count the file does not hold takes no memory.
        const bool cut = size - offset - extent.headerBytes < count;
        if (!cut) bytes.resize(static_cast<std::size_t>(count));
        if (cut ||
            !platform::readFullyAt(opened.file, bytes.data(), bytes.size(), offset + extent.headerBytes, error)) {
            err << "tavpick: " << where << ": its samples cannot be read: "
                << (cut ? std::string("the file ends inside them") : error) << '\n';
            trace.dead = NoPick::UNREADABLE;
            result = GatherRead::DAMAGED;
        } else if (trace.dead == NoPick::NONE) {
            samples.resize(static_cast<std::size_t>(extent.samples));
            decode(bytes.data(), samples.size(), samples.data());
            if (allZeros(samples)) trace.dead = NoPick::ZEROS;
        }
        if (trace.dead != NoPick::NONE) samples.clear();
        into.traces.push_back(std::move(trace));
        into.samples.push_back(std::move(samples));
        offset += extent.headerBytes + count;
    }
    return result;
}

}  // namespace tavpick
