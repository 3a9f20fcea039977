#pragma once
// SEG-Y rev 1/2 and SU inputs: the file headers, a walk over the trace
// headers that finds the gathers (consecutive traces of one field record)
// and reads no samples, and one gather read with its samples. The trace
// header's values are read by the one function both input kinds use.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "segy/segy_fields.h"
#include "tavpick/survey.h"

namespace tavpick {

enum class GatherRead;

// What the file headers say of the traces (SU: no file headers).
struct SegyLayout {
    bool su = false;
    segy::ByteOrder order = segy::ByteOrder::BIG;
    int formatCode = 5;
    int revision = 0;          // bytes 3501-3502: 0x0100 is rev 1.0
    int traceExtensions = 0;   // rev 2: extension headers after each trace header, at most
    bool fixedLength = false;
    std::int64_t binarySamples = 0;
    std::int64_t binaryInterval = 0;  // whole microseconds
    double binaryIntervalUs = 0;      // rev 2's exact interval where it gives one
    std::int64_t firstTrace = 0;      // byte offset of the first trace header
    std::int64_t size = 0;
    int measurementSystem = 0;        // 1 metres, 2 feet, else not said
    // Some trace has a coordinate other than 0: else the file has no positions.
    bool positions = false;
    bool stations = false;  // some trace has a source station (bytes 17-20) other than 0
};

// Where a gather's first trace header lies, and its traces.
struct SegyGather {
    std::int64_t offset = 0;
    std::size_t firstTrace = 0, traceCount = 0;
};

struct SegyPlan {
    SegyLayout layout;
    std::vector<SegyGather> gathers;
    std::size_t traces = 0;
    std::int64_t firstSamples = 0;  // of the first trace
    double firstIntervalUs = 0;
    // Where the walk stopped short of the end (a header cut or unreadable),
    // empty when it did not; a trace whose samples the file cuts is kept,
    // for readSegyGather to tell.
    std::string fault;
    std::string noInterval;  // the first trace without a sample interval
};

// The first bytes of the file (fewer when it is shorter) and its status;
// false with error set when it cannot be opened or read, or is no
// regular file.
bool readFileStart(const std::string& path, std::size_t bytes, std::vector<unsigned char>& head,
                   platform::FileStatus& status, std::string& error);

// SEG-Y: a textual header beginning with 'C' (EBCDIC or ASCII) and a
// sample format code the SEG-Y room decodes, in either byte order.
bool looksLikeSegy(const unsigned char* head, std::size_t bytes);

// Opens the file, reads its file headers and walks its trace headers.
// False with error set ("cannot open NAME: TEXT", "NAME: TEXT") when it
// cannot be opened, holds no whole trace or a trace without an interval.
bool planSegyFile(const std::string& path, bool su, SegyPlan& plan, std::string& error);

// The traces of gather, with their samples: trace info's file index is
// file. A trace whose samples cannot be read is UNREADABLE (DAMAGED, told
// on err); a file that cannot be opened again FAILED (told).
GatherRead readSegyGather(const std::string& path, std::size_t file, const SegyPlan& plan, const SegyGather& gather,
                          Gather& into, std::ostream& err);

// A trace header's values: the field record, channel, identification 2 as
// DEAD, the source station (bytes 17-20, none when 0), the positions under
// the coordinate and elevation scalars, and the first sample's time from
// the delay under the times scalar (none in SU). Samples and interval are
// not read here.
void readTraceHeader(const unsigned char* header, segy::ByteOrder order, bool su, TraceInfo& trace);

}  // namespace tavpick
