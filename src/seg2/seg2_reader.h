#pragma once
// A SEG-2 file read as it is, for the programs that inspect or export it
// whole: either byte order, every trace pointer, every string, any sample
// count the file's sizes allow. It prints nothing and stops nothing; what was
// wrong comes back as anomalies beside what was found. It reads through the
// same block heads, string-list walk and sample decoders as the converter's
// own reading (src/convert), which keeps its messages and stops.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace seg2 {

struct InputFile;

// One descriptor string: its keyword (the text up to the first blank, tab or
// line end, as written; blanks before it skipped) and its value (the rest,
// leading blanks and tabs dropped, trailing blanks, tabs, line ends and NULs
// dropped). The text ends at its first NUL; bytes behind it are padding.
// Entries that hold no text are left out.
struct Seg2String {
    std::string keyword;
    std::string value;
};

enum class Seg2Problem {
    NOT_SEG2,             // no file descriptor block id in either byte order
    FILE_BLOCK_CUT,       // the file ends inside its descriptor block or pointers
    TOO_FEW_POINTERS,     // the pointer sub-block holds fewer than N pointers
    POINTER_PAST_END,     // a trace pointer at or past the end of the file
    STRING_BAD_LENGTH,    // a string length of 1, or one that runs past its block
    STRING_UNTERMINATED,  // a string without its terminator
    STRING_CUT,           // the file ends inside a string
    NOT_TRACE_BLOCK,      // a pointer that does not lead to a trace descriptor block
    REPEATED_POINTER,     // a pointer to the block an earlier pointer of the file named
    TRACE_BLOCK_CUT,      // the file ends inside a trace descriptor block
    BAD_FORMAT_CODE,      // a sample format code outside 1 to 5
    DATA_CUT,             // the file ends inside a data block (the missing samples read 0)
    READ_ERROR,           // the system could not read bytes that lie in the file
};

struct Seg2Anomaly {
    Seg2Problem problem;
    int trace = -1;            // index in the file, from 0; -1 for the file block
    std::int64_t offset = 0;   // byte of the file where it was found
    std::string detail;        // a short English text for a warning line
};

// Anomalies of the file block and of its strings are the file's; those of a
// trace (its pointer, block, strings and data) are the trace's.
struct Seg2File {
    bool isSeg2 = false;
    bool byteReversed = false;  // big-endian file (block id 0x553A as read little-endian)
    std::uint16_t revision = 0;
    std::uint16_t pointerBlockSize = 0;  // M, unsigned: up to 16383 pointers
    std::uint16_t traceCount = 0;        // N as the block gives it; tracePointers may hold fewer
    std::int64_t length = 0;
    // N, as the file gives them; only those that lie in the pointer
    // sub-block and in the file (TOO_FEW_POINTERS, FILE_BLOCK_CUT).
    std::vector<std::uint32_t> tracePointers;
    // Of N, those without a pointer (past the sub-block's room, or past the
    // end of the file); 0 when the file ends inside its head.
    std::uint32_t tracesWithoutPointer = 0;
    // Per pointer, the index of the first pointer to the same block: its
    // own index, or an earlier one whose trace that block is.
    std::vector<std::uint32_t> firstNamedAt;
    std::vector<Seg2String> strings;
    std::vector<Seg2Anomaly> anomalies;
};

struct Seg2Trace {
    // false: a dead trace (no trace descriptor id there, or a block an
    // earlier pointer named, whose strings are then not read again)
    bool isTraceBlock = false;
    std::uint32_t blockOffset = 0;
    std::uint16_t blockSize = 0;
    std::uint32_t dataSize = 0;     // as the block gives it
    std::uint32_t sampleCount = 0;
    std::uint8_t formatCode = 0;
    std::int64_t dataOffset = 0;    // blockOffset + blockSize
    std::uint32_t samplesInFile = 0;  // of sampleCount, those wholly before the end of the file
    std::vector<Seg2String> strings;
    std::vector<Seg2Anomaly> anomalies;
};

struct Seg2SampleResult {
    std::uint32_t missingSamples = 0;  // samples not wholly in the file or not read, given as 0
    bool readError = false;
};

// The file descriptor block, its pointers and strings. The file's position
// afterwards is unspecified.
Seg2File readSeg2File(InputFile& input);

// The traces the head names whose pointers the file holds, and those it
// names without one.
inline std::size_t namedTraces(const Seg2File& file) { return file.tracePointers.size() + file.tracesWithoutPointer; }

// The descriptor block of trace `index` (0 .. N-1) and its strings; a trace
// without a pointer gives a dead trace, with nothing of its own to report.
Seg2Trace readSeg2Trace(InputFile& input, const Seg2File& file, std::size_t index);

// The trace's samples as exact values: codes 1 and 2 the integers, code 3
// with a negative mantissa read as one's complement (m < 0 gives m + 1, times
// two to the exponent), code 4 the float, code 5 the double. `values` has
// room for trace.sampleCount. A trace that is not a trace block, or has a bad
// code, gives zeros and counts every sample missing.
Seg2SampleResult readSeg2Samples(InputFile& input, const Seg2File& file, const Seg2Trace& trace, double* values);

// The same as exact floats for codes 1, 3 and 4; codes 2 and 5 rounded to
// the nearest float (a double beyond the float range gives an infinity).
Seg2SampleResult readSeg2Samples(InputFile& input, const Seg2File& file, const Seg2Trace& trace, float* values);

// Samples first .. first + count - 1 of the trace, into values[0 .. count-1];
// those past sampleCount count missing and read 0. For streaming a long
// trace in pieces.
Seg2SampleResult readSeg2SampleRange(InputFile& input, const Seg2File& file, const Seg2Trace& trace,
                                     std::uint32_t first, std::uint32_t count, double* values);
Seg2SampleResult readSeg2SampleRange(InputFile& input, const Seg2File& file, const Seg2Trace& trace,
                                     std::uint32_t first, std::uint32_t count, float* values);

// The first string of that keyword, compared ignoring case; nullptr if none.
const Seg2String* findSeg2String(const std::vector<Seg2String>& strings, std::string_view keyword);

}  // namespace seg2
