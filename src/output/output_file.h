#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace output {

// Records are gathered in one buffer made once for the run and reach the file
// in large page-aligned writes; the tail of the buffer is written at the end
// of every input file and before a stop for bad data, so that at a file
// boundary the output holds every record made so far (after an interrupt or a
// failed write the file under way is cut away instead).
// The size was chosen with the survey benchmark; a build may set another to compare.
#ifndef SEG2TAV_OUTPUT_BUFFER_BYTES
#define SEG2TAV_OUTPUT_BUFFER_BYTES (1 << 20)
#endif
constexpr std::size_t OUTPUT_BUFFER_BYTES = SEG2TAV_OUTPUT_BUFFER_BYTES;
constexpr std::size_t OUTPUT_PAGE_BYTES = 4096;

// What the bytes of an existing output are: records are appended only
// behind whole TAV records, since every reader walks the file from its start.
enum class OutputFault {
    NONE,
    CUT_SHORT,              // the file ends inside a record
    NOT_TAV,                // the first record has no float mark
    MISSING_FLOAT_MARK,     // a later record has none: a record before it is not what its word 58 says
    NEGATIVE_SAMPLE_COUNT,
    UNREADABLE,             // the file could not be read to check it
};

struct OutputCheck {
    OutputFault fault = OutputFault::NONE;
    std::int64_t fileBytes = 0;
    std::int64_t record = 0;        // the first record that is not whole, from 1
    std::int64_t recordOffset = 0;  // where it starts
    std::int16_t word = 0;          // its word 60 (no float mark) or word 58 (negative)
    std::int64_t wholeRecords = 0;  // the records before it
    std::int64_t wholeEnd = 0;      // where they end
    std::int64_t lastShotEnd = 0;   // after the last of them with word 88 = 1; 0 when none
    platform::Error error;          // why an UNREADABLE file could not be read
};

// The whole walk, header by header: a sample of the headers would pass a
// zero-filled gap that a crash left between them.
OutputCheck walkOutputRecords(platform::FileHandle file, std::int64_t fileBytes);

// For a check run, which opens no output: the verdict a conversion would
// reach on the named file (none on a missing file, a device or a pipe).
OutputCheck checkNamedOutput(const std::string& name);

struct OutputFile {
    platform::FileHandle file;
    std::string path;                // the name it was opened under
    platform::FileHandle directory;  // when the run created the file, until its name is synced
    bool regular = false;          // a regular file: locked, synced and truncated
    bool created = false;          // this run made the file
    bool directorySynced = false;  // its new name is on the disk
    std::vector<unsigned char> buffer;
    // The pending bytes start at buffer[start], placed so that every record,
    // and so its samples, starts on a 4-byte boundary in memory.
    std::size_t start = 0;
    std::size_t pending = 0;      // bytes in the buffer not yet written
    int recordPhase = 0;          // file offsets of record starts, modulo 4
    std::size_t placedRecord = 0;  // size of a reserved record whose samples are already there
    std::int64_t position = 0;    // file offset of the buffer's first byte
    // File offsets at which the records still (partly) in the buffer end.
    std::vector<std::int64_t> recordEnds;
    std::size_t recordEndCount = 0;
    long long writeCalls = 0;
    // The records of the input being converted: a stop inside it cuts them
    // away, so that converting that input again gives each trace once.
    std::string inputName;           // empty between inputs
    std::int64_t inputStart = 0;     // file offset of its first record
    long long inputRecordsMade = 0;  // committed
    long long inputRecordsInFile = 0;  // wholly written
    OutputCheck existing;            // what the open found in the file's bytes
};

enum class OutputOpen { OPENED, CANNOT_OPEN, IN_USE, NOT_WHOLE_TAV };

// Opens for appending, creating the file when missing (through a dangling
// symbolic link, its target). A regular file is locked for the run, IN_USE
// when another program holds a lock on it; a regular file with bytes in it
// must be whole TAV records, else NOT_WHOLE_TAV with output.existing saying
// why, and the file is left as it was.
OutputOpen openOutputFile(OutputFile& output, const std::string& name);

// From here the records committed belong to the named input, until
// endInputRecords.
void beginInputRecords(OutputFile& output, const std::string& inputName);
void endInputRecords(OutputFile& output);

// Room for a record of `size` bytes at the end of the buffer, writing a
// page-aligned stretch first when the buffer is full; nullptr when that
// write failed. The room is 4-byte aligned and has 16 bytes to spare behind
// it; asked again for the same size, it is the same room. commitRecord
// makes the bytes part of the output.
unsigned char* reserveRecord(OutputFile& output, std::size_t size);
void commitRecord(OutputFile& output, std::size_t size);

// Writes every pending byte; false on failure.
bool flushOutput(OutputFile& output);

enum class InputCut {
    NOTHING_WRITTEN,  // no byte of the input's records is in the file
    CUT,              // the file ends where the input's records began
    NOT_CUTTABLE,     // a device or a pipe: what reached it stays
    FAILED,           // the file may end in an incomplete record
};
// After a failed write or an interruption inside an input: drops what is
// still pending and cuts the file back to where the input's records began,
// only when the file's size is what this run left.
InputCut cutInputRecords(OutputFile& output);

enum class SyncResult { SYNCED, NOT_SYNCABLE, FAILED };
// Forces the records written so far to the disk.
SyncResult syncOutput(OutputFile& output);
// The directory entry of a newly created output, once; true when it is safe.
bool syncOutputDirectory(OutputFile& output);

// A file this run created and left without a record goes (through its
// handle, so never another file under its name); an existing file, a device
// or a pipe stays as it is. The file is closed when it goes.
void removeUnusedOutput(OutputFile& output);

// False when the close reports an error. Pending bytes are not written.
bool closeOutputFile(OutputFile& output);
// Whether the output's name still names the open file: a sync tool or an
// editor may rename another file over it, or remove it, while the run
// writes. Always true for a device or a pipe.
bool outputStillNamed(const OutputFile& output);
// Whether the open output file and the named file are the same file.
bool isOutputFile(const OutputFile& output, platform::FileHandle other);

}  // namespace output
