#pragma once
// tavinfo's SEG-2 input: a SEG-2 file recognised by its contents, described
// from its descriptor blocks (no samples read), printed as a summary, a
// per-trace listing or CSV, or one survey line among several files, and its
// traces loaded as floats for the plot and the QC. Everything is read
// through the SEG-2 reader that reports (seg2/seg2_reader.h), so the values
// are those seg2sgy writes (code 3 by its one's-complement rule); what the
// reader found wrong comes out as warning lines, never as a stop.
//
// Wiring, in the order a run needs it:
//   1. dispatch: looksLikeSeg2(first bytes, file size) before the TAV and
//      SEG-Y tests;
//   2. describeSeg2File(path, description, error) once per SEG-2 file; false
//      means it could not be opened or is not SEG-2 (error says which, to be
//      printed as "tavinfo: " + error, status 1);
//   3. one file: printSeg2Summary(out, d), or listSeg2Traces(out, d, style,
//      range) for --headers / --csv; several files: printSeg2Survey(out,
//      descriptions);
//   4. always afterwards: printSeg2Warnings(err, d) for each file (returns
//      how many lines it printed; warnings alone do not fail the run);
//   5. --plot / --qc: loadSeg2Traces(path, traces, error).
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "seg2/block_heads.h"
#include "seg2/seg2_reader.h"
#include "tavfile/record_range.h"

namespace tavinfo {

// Bytes of the head that looksLikeSeg2 needs.
constexpr std::size_t SEG2_HEAD_BYTES = seg2::FILE_HEAD_FIELD_BYTES;

// True when the head starts with the file descriptor block id in either
// byte order and its trace pointer table fits the file: N pointers within
// the pointer sub-block (4 N <= M) and the sub-block within the file
// (32 + M <= fileLength). headBytes below SEG2_HEAD_BYTES gives false.
bool looksLikeSeg2(const unsigned char* head, std::size_t headBytes, std::int64_t fileLength);

// A position from a LOCATION string: up to three numbers, missing ones 0.
struct Seg2Position {
    bool known = false;  // the string is there and starts with a number
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// One trace as its descriptor block gives it. A string of the trace stands
// before the same keyword among the file's strings.
struct Seg2TraceInfo {
    seg2::Seg2Trace trace;            // the reader's own: strings, code, counts, anomalies
    std::int64_t channel = 0;   // CHANNEL_NUMBER, else the trace's position from 1
    double interval = 0.0;      // SAMPLE_INTERVAL in seconds; 0 when absent or not a number
    double delay = 0.0;         // DELAY in seconds; 0 when absent
    Seg2Position source;        // SOURCE_LOCATION
    Seg2Position receiver;      // RECEIVER_LOCATION
};

struct Seg2Description {
    std::string path;
    std::int64_t number = -1;  // the last run of digits in the name before its extension; -1: none
    seg2::Seg2File file;            // its strings, pointers and the file block's anomalies
    std::vector<Seg2TraceInfo> traces;  // one per pointer given
};

// Reads the file block and every trace block. False with error set
// ("cannot open PATH: reason", "PATH: not a SEG-2 file: detail") when the
// file cannot be opened or holds no SEG-2 file descriptor block.
bool describeSeg2File(const std::string& path, Seg2Description& description, std::string& error);

// The summary of one file: name and size, byte order and revision, traces,
// codes, sample counts and intervals, the file's strings, then one line per
// trace (channel, code, samples, interval, delay, source and receiver).
void printSeg2Summary(std::ostream& out, const Seg2Description& description);

// One line per anomaly the reader reported, file block first:
// "tavinfo: PATH: warning: trace 3 (channel 3): DETAIL" (no trace part for
// the file block). Returns the number of lines.
std::size_t printSeg2Warnings(std::ostream& err, const Seg2Description& description);

enum class Seg2ListingStyle { ALIGNED, CSV };

// One line per trace in range (numbered from 1): trace, channel, code,
// samples, interval and delay, then one column per keyword seen in any
// trace's strings, in the order first seen; empty where a trace lacks it.
// CSV quotes a value holding a comma, a quote or a line end; the aligned
// listing puts every value on one line.
void listSeg2Traces(std::ostream& out, const Seg2Description& description, Seg2ListingStyle style,
                    tavfile::RecordRange range = {});

// The survey: a heading, then one line per file in the order given: number
// (without digits in its name, its position in the list from 1),
// traces, code(s), sample count(s), interval(s), acquisition date and time,
// shot number (SHOT_SEQUENCE_NUMBER), source position (of the first trace
// that has one), warnings, name.
void printSeg2Survey(std::ostream& out, const std::vector<Seg2Description>& descriptions);

// One trace with all its samples, for the plot and the QC.
struct Seg2LoadedTrace {
    std::size_t index = 0;      // position in the file, from 0
    std::int64_t channel = 0;
    double interval = 0.0;      // seconds; 0 when the file does not say
    double delay = 0.0;         // seconds
    Seg2Position source;
    Seg2Position receiver;
    std::uint8_t formatCode = 0;
    bool dead = false;          // no trace block there: samples are zeros
    std::uint32_t missingSamples = 0;  // read as 0: past the end, unreadable, or a bad code
    std::vector<float> samples;
};

// Every trace of the file, in file order. A dead trace has as many zeros as
// the nearest live trace before it (else after it). A sample count larger
// than the whole file could hold is cut to what it could, so a damaged
// count never takes more memory than the file's size allows. Traces that
// would hold more samples in all than the file has bytes (pointers sharing a
// block, dead traces padded from a long one) are refused: false, with error
// set as describeSeg2File's.
bool loadSeg2Traces(const std::string& path, std::vector<Seg2LoadedTrace>& traces, std::string& error);

// Shortest text that reads back as the same double, in fixed notation from
// 1e-7 to 1e15: 0.0000625, -1.5, 1234567.89, 1e-08.
std::string seg2Number(double value);

}  // namespace tavinfo
