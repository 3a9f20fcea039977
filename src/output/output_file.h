#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Records are gathered in one buffer made once for the run and reach the file
// in large page-aligned writes; the tail of the buffer is written at the end
// of every input file and before every stop, so that at a file boundary the
// output holds every record made so far.
// The size was chosen with the survey benchmark; a build may set another to compare.
#ifndef SEG2TAV_OUTPUT_BUFFER_BYTES
#define SEG2TAV_OUTPUT_BUFFER_BYTES (1 << 20)
#endif
constexpr std::size_t OUTPUT_BUFFER_BYTES = SEG2TAV_OUTPUT_BUFFER_BYTES;
constexpr std::size_t OUTPUT_PAGE_BYTES = 4096;

struct OutputFile {
    int descriptor = -1;
    int directoryDescriptor = -1;  // of the directory, when the run created the file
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
    std::int64_t wholeEnd = 0;    // file offset after the last whole record written
    // File offsets at which the records still (partly) in the buffer end.
    std::vector<std::int64_t> recordEnds;
    std::size_t recordEndCount = 0;
    long long writeCalls = 0;
};

enum class OutputOpen { OPENED, CANNOT_OPEN, IN_USE };

// Opens for appending, creating the file when missing. A regular file is
// locked for the run; IN_USE when another run holds the lock.
OutputOpen openOutputFile(OutputFile& output, const std::string& name);

// Room for a record of `size` bytes at the end of the buffer, writing a
// page-aligned stretch first when the buffer is full; nullptr when that
// write failed. The room is 4-byte aligned and has 16 bytes to spare behind
// it; asked again for the same size, it is the same room. commitRecord
// makes the bytes part of the output.
unsigned char* reserveRecord(OutputFile& output, std::size_t size);
void commitRecord(OutputFile& output, std::size_t size);

// Writes every pending byte; false on failure.
bool flushOutput(OutputFile& output);

// After a failed write: cuts the file back to its last whole record, so that
// a later run appends cleanly; false when the cut failed. Drops what is still
// pending.
bool cutToWholeRecords(OutputFile& output);

enum class SyncResult { SYNCED, NOT_SYNCABLE, FAILED };
// Forces the records written so far to the disk.
SyncResult syncOutput(OutputFile& output);
// The directory entry of a newly created output, once; true when it is safe.
bool syncOutputDirectory(OutputFile& output);

// False when the close reports an error. Pending bytes are not written.
bool closeOutputFile(OutputFile& output);
// Whether the open output file and the named file are the same file.
bool isOutputFile(const OutputFile& output, int otherDescriptor);
