#pragma once
// SEG-Y (rev 1, rev 2) and Seismic Unix files as our exporters write them:
// the file headers, a walk over the trace headers that reads no samples,
// and the samples of the traces asked for.
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "segy/segy_fields.h"
#include "tavfile/record_range.h"
#include "tavinfo/inspected_trace.h"
#include "tavfile/tav_walk.h"

namespace tavinfo {

// "FieldRecord,offset,37-40": trace fields by key (any case) or by bytes;
// a range of bytes names its field exactly, a single byte the field that
// starts there. nullopt with error set otherwise.
std::optional<std::vector<segy::SegyField>> parseFieldList(const std::string& text, std::string& error);

inline const char* const DEFAULT_SEGY_FIELDS = "FieldRecord,TraceNumber,CDP,TraceIdentificationCode,offset,SourceX,"
                                               "GroupX,DelayRecordingTime,TRACE_SAMPLE_COUNT,TRACE_SAMPLE_INTERVAL";

struct SegyLayout {
    bool su = false;
    bool littleEndian = false;
    bool ebcdic = true;
    std::string text;                    // the textual header as ASCII, 3200 characters
    std::vector<unsigned char> binary;   // 400 bytes (none in SU)
    int formatCode = 5;
    int revision = 0;                    // bytes 3501-3502: 0x0100 is rev 1.0
    int extendedTextHeaders = 0;
    int traceHeaderExtensions = 0;       // rev 2: at most this many 240-byte headers after each trace header
    bool fixedLength = false;
    std::int64_t binarySamples = 0;
    std::int64_t binaryInterval = 0;
    double binaryIntervalUs = 0;         // rev 2's exact interval (3273-3280) when it gives one
    std::int64_t firstTrace = 0;         // byte offset of the first trace header
    bool firstTraceFromBinary = false;   // rev 2's bytes 3521-3528 gave it

    int bytesPerSample() const;
    segy::ByteOrder order() const { return littleEndian ? segy::ByteOrder::LITTLE : segy::ByteOrder::BIG; }
    std::int64_t headerBytes() const {
        return static_cast<std::int64_t>(segy::TRACE_HEADER_BYTES) * (1 + traceHeaderExtensions);
    }
};

struct SegyFile {
    platform::FileHandle file;
    std::int64_t size = 0;
    SegyLayout layout;
};

// Opens the file and reads its file headers (none with su); false with
// error set.
bool openSegy(const std::string& path, bool su, SegyFile& segy, std::string& error);
void closeSegy(SegyFile& segy);

struct SegyTraceHead {
    std::int64_t number = 0;   // from 1
    std::int64_t offset = 0;   // of its header in the file
    std::int64_t sampleCount = 0;
    std::int64_t headerBytes = segy::TRACE_HEADER_BYTES;  // with its extensions
    double intervalUs = 0;     // bytes 117-118, or extension 1's exact interval
    std::vector<unsigned char> header;  // the 240 bytes of the standard header

    // A field of the standard header, read as the table types it.
    std::int64_t field(const SegyLayout& layout, const segy::SegyField& field) const;
};

struct SegyWalk {
    std::int64_t traces = 0;
    std::int64_t bytesWalked = 0;        // to the end of the last whole trace
    tavfile::WalkFault fault = tavfile::WalkFault::NONE;
    std::string faultText;               // "trace 3 at byte offset 7440: ..."
    std::int64_t samplesDiffer = 0;      // traces whose count is not the binary header's
    std::int64_t firstSamplesDiffer = 0;
    std::int64_t intervalsDiffer = 0;
    std::int64_t firstIntervalDiffers = 0;

    bool clean() const { return fault == tavfile::WalkFault::NONE; }
    // Whether the trace counts contradict a binary header that says all
    // traces are alike.
    bool contradicts(const SegyLayout& layout) const;
};

// The header bytes a walk reads by default: every field below byte 121, the
// record, ensemble, trace numbers, code, offset, coordinates, delay, sample
// count and interval among them.
constexpr std::size_t SEGY_HEADER_PREFIX = 120;

// Visits every whole trace's header in file order, reading no samples and
// of each header only its first prefixBytes and its sample count and
// interval (the rest reads 0).
SegyWalk walkSegy(const SegyFile& segy, const std::function<tavfile::Visit(const SegyTraceHead&)>& visit,
                  std::size_t prefixBytes = segy::TRACE_HEADER_BYTES);

// The rest of a header a walk read in part.
bool readWholeHeader(const SegyFile& segy, SegyTraceHead& head, std::string& error);

// The trace's samples as floats; false with error set when they cannot be read.
bool readSegySamples(const SegyFile& segy, const SegyTraceHead& head, std::vector<float>& samples, std::string& error);

// The trace as the plot and the checks take it (samples not read).
InspectedTrace inspectedSegyTrace(const SegyFile& segy, const SegyTraceHead& head);


// The summary: layout, textual header, binary header, trace counts, walk.
// Reads only headers.
SegyWalk summarizeSegy(std::ostream& out, const SegyFile& segy, const std::string& path);

// How a listing shows its fields: scaled fields with their scalars applied
// (in metres or feet, milliseconds) and the exact interval; the stored
// integers; or the stored integers comma-separated, each scaled field's
// scalar in a column beside it.
enum class SegyListing { READABLE, RAW, CSV };

// One line per trace with the chosen fields.
SegyWalk listSegyHeaders(std::ostream& out, const SegyFile& segy, const std::vector<segy::SegyField>& fields,
                         tavfile::RecordRange range, SegyListing listing);

// The quality checks; the traces of one field record are a shot, ordered by
// trace number (bytes 13-16).
struct SegyQc {
    std::vector<TraceQuality> traces;
    SegyWalk walk;
    std::string error;  // a read error of samples
};
SegyQc checkSegy(const SegyFile& segy);

enum class SegyShotKey { FIRST_RECORD, FIELD_RECORD, ENSEMBLE };

// Calls take for every trace of the chosen shot with its samples read.
// Returns the walk; shotName and titleParts say what was chosen.
SegyWalk forEachSegyShotTrace(const SegyFile& segy, SegyShotKey key, std::int64_t value,
                              const std::function<void(InspectedTrace&&)>& take, std::string& shotName,
                              std::vector<std::string>& titleParts, std::string& error);

std::string describeSegyFault(const SegyWalk& walk);

}  // namespace tavinfo
