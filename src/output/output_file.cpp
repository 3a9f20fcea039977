#include "output/output_file.h"

#include <cstring>

#include "tav/tav_layout.h"
#include "tav/tav_record_head.h"

namespace output {

namespace {

// Drops the record ends that now lie in the file, counting those records.
void settleRecordEnds(OutputFile& output) {
    // The ends are file offsets in rising order, so the scan stops at the first one not reached.
    // With ends 400, 900 and 1500 and position 1000, two records are counted and 1500 moves to the
    // front.
    std::size_t reached = 0;
    while (reached < output.recordEndCount && output.recordEnds[reached] <= output.position) ++reached;
    if (reached == 0) return;
    output.inputRecordsInFile += static_cast<long long>(reached);
    std::copy(output.recordEnds.begin() + static_cast<std::ptrdiff_t>(reached),
              output.recordEnds.begin() + static_cast<std::ptrdiff_t>(output.recordEndCount), output.recordEnds.begin());
    output.recordEndCount -= reached;
}

// Writes the first `count` pending bytes; on failure the rest of the
// buffer is dropped.
bool writeFront(OutputFile& output, std::size_t count) {
    const unsigned char* bytes = output.buffer.data() + output.start;
    const platform::WriteResult written = platform::writeAll(output.file, bytes, count);
    output.writeCalls += static_cast<long long>(written.calls);
    const std::size_t done = written.bytes;
    const bool failed = static_cast<bool>(written.error);
    // A partial write still advances the position, which has to match the file's real size for
    // cutInputRecords to accept a cut. It must also move before the record ends are settled
    // against it.
    output.position += static_cast<std::int64_t>(done);
    settleRecordEnds(output);
    output.pending -= done;
    if (failed) {
        output.pending = 0;
        output.recordEndCount = 0;
    }
    // Places the tail so that file offsets equal to recordPhase modulo 4 fall on buffer indexes
    // divisible by 4. With phase 2 and position 4096 the start is 2, so a record at file offset
    // 4098 begins at index 4.
    const auto start = static_cast<std::size_t>((output.position - output.recordPhase) & 3);
    std::memmove(output.buffer.data() + start, bytes + done, output.pending);
    output.start = start;
    return !failed;
}

// Reads up to `count` bytes at `offset`, at least `needed` of them (else an
// error: the file is shorter than its size said).
platform::Error readAtLeast(platform::FileHandle file, std::int64_t offset, unsigned char* bytes, std::size_t count,
                            std::size_t needed, std::int64_t& got) {
    std::size_t have = 0;
    while (have < needed) {
        // Asks for all that is still missing of count, but the loop ends once needed is met, so a
        // short read costs no second call when the header is already there.
        const platform::IoResult n = platform::readAt(file, bytes + have, count - have, offset + static_cast<std::int64_t>(have));
        if (n.error.kind == platform::ErrorKind::INTERRUPTED) continue;
        if (n.error) return n.error;
        if (n.bytes == 0) return platform::shortReadError();
        have += n.bytes;
    }
    got = static_cast<std::int64_t>(have);
    return {};
}

// Records are numbered from 1: after three whole ones the faulty record is the fourth.
OutputCheck faultAt(OutputCheck check, OutputFault fault, std::int64_t offset) {
    check.fault = fault;
    check.record = check.wholeRecords + 1;
    check.recordOffset = offset;
    return check;
}

// A second handle, for reading, on the file already opened and locked (the
// name could meanwhile name another file).
OutputCheck checkExistingBytes(platform::FileHandle file, const std::string& path, std::int64_t fileBytes) {
    OutputCheck check;
    check.fileBytes = fileBytes;
    platform::FileHandle reader;
    if (const platform::Error error = platform::reopenForReading(file, path, reader)) {
        check.fault = OutputFault::UNREADABLE;
        check.error = error;
        return check;
    }
    check = walkOutputRecords(reader, fileBytes);
    platform::closeFile(reader);
    return check;
}

void makeRoom(OutputFile& output, std::size_t size) {
    // A page of tail, the alignment and the spare bytes beside the record.
    const std::size_t needed = size + OUTPUT_PAGE_BYTES + 32;
    const std::size_t wanted = needed > OUTPUT_BUFFER_BYTES ? needed : OUTPUT_BUFFER_BYTES;
    if (output.buffer.size() >= wanted) return;
    output.buffer.resize(wanted);
    // Every record is at least a header long.
    output.recordEnds.resize(wanted / tav::HEADER_BYTES + 2);
}

}  // namespace

// On a result other than OPENED the handle, if one was opened, is closed again and output keeps
// its earlier file fields; only existing may have changed, and after NOT_WHOLE_TAV it tells the
// fault.
OutputOpen openOutputFile(OutputFile& output, const std::string& name) {
    // A missing file is created exclusively, so that the run knows it made
    // it; a dangling symbolic link is followed to its target.
    std::string path = name;
    bool created = false;
    platform::FileHandle file;
    if (platform::openForAppendingFollowingLinks(path, file, created)) return OutputOpen::CANNOT_OPEN;
    platform::FileStatus status;
    const bool regular = !platform::fileStatus(file, status) && status.type == platform::FileType::REGULAR;
    // Devices and pipes are shared by the whole system and never locked. A
    // file system without locks (some NFS and FUSE mounts) goes on unlocked.
    if (regular && platform::lockFile(file, platform::LockKind::EXCLUSIVE).kind == platform::ErrorKind::WOULD_BLOCK) {
        platform::closeFile(file);
        return OutputOpen::IN_USE;
    }
    // Measured under the lock: a run that held it may have written since the open.
    if (regular && platform::fileStatus(file, status)) {
        platform::closeFile(file);
        return OutputOpen::CANNOT_OPEN;
    }
    output.existing = OutputCheck{};
    if (regular && status.size > 0) {
        output.existing = checkExistingBytes(file, path, status.size);
        if (output.existing.fault != OutputFault::NONE) {
            platform::closeFile(file);
            return OutputOpen::NOT_WHOLE_TAV;
        }
    }
    output.file = file;
    output.path = path;
    output.regular = regular;
    output.created = created;
    // Only a newly created name needs its directory synced; for that the directory is held open
    // until syncOutputDirectory succeeds or the file is closed.
    output.directorySynced = !created;
    output.directory = platform::FileHandle{};
    if (created) platform::openDirectoryOf(path, output.directory);
    output.position = regular ? status.size : 0;
    // Appending goes on from whatever length the file has: 1002 bytes give phase 2.
    output.recordPhase = static_cast<int>(output.position & 3);
    output.start = 0;
    output.pending = 0;
    output.placedRecord = 0;
    output.recordEndCount = 0;
    // Must follow the lines that set position and pending, as the input's start is worked out from
    // them.
    endInputRecords(output);
    makeRoom(output, 0);
    return OutputOpen::OPENED;
}

// The start counts pending bytes as if written. Flush earlier records first: any still pending
// would be dropped by cutInputRecords, and would be counted as this input's once they settle.
void beginInputRecords(OutputFile& output, const std::string& inputName) {
    output.inputName.assign(inputName);
    output.inputStart = output.position + static_cast<std::int64_t>(output.pending);
    output.inputRecordsMade = 0;
    output.inputRecordsInFile = 0;
}

void endInputRecords(OutputFile& output) {
    output.inputName.clear();
    output.inputStart = output.position + static_cast<std::int64_t>(output.pending);
    output.inputRecordsMade = 0;
    output.inputRecordsInFile = 0;
}

// Gives room for size bytes after the pending ones, or null when making room failed to write. The
// bytes count for nothing until commitRecord, and the pointer holds only until the next reserve or
// write.
unsigned char* reserveRecord(OutputFile& output, std::size_t size) {
    makeRoom(output, size);
    if (output.start + output.pending + size + 16 > output.buffer.size()) {
        // Up to a page boundary of the file; the tail stays for the next write.
        const std::size_t aligned =
            output.pending - static_cast<std::size_t>((output.position + static_cast<std::int64_t>(output.pending)) %
                                                      static_cast<std::int64_t>(OUTPUT_PAGE_BYTES));
        if (aligned > 0 && !writeFront(output, aligned)) return nullptr;
    }
    return output.buffer.data() + output.start + output.pending;
}

// The size must not exceed what was reserved. The end is stored as a file offset, so it stays
// right when writeFront moves the tail.
void commitRecord(OutputFile& output, std::size_t size) {
    output.pending += size;
    output.recordEnds[output.recordEndCount++] = output.position + static_cast<std::int64_t>(output.pending);
    ++output.inputRecordsMade;
}

bool flushOutput(OutputFile& output) {
    if (output.pending == 0) return true;
    return writeFront(output, output.pending);
}

// Pending bytes are dropped whatever the result. With the input begun at 5000 and the position at
// 9000, the file is shortened to 5000 and the next record goes there.
InputCut cutInputRecords(OutputFile& output) {
    output.pending = 0;
    output.placedRecord = 0;
    output.recordEndCount = 0;
    if (output.position <= output.inputStart) return InputCut::NOTHING_WRITTEN;
    if (!output.regular) return InputCut::NOT_CUTTABLE;
    // Cut only what this run is known to have written.
    platform::FileStatus status;
    // A size other than the position means that the file's end is not where this run's writes left
    // it, so nothing is truncated.
    if (!output.file.isOpen() || platform::fileStatus(output.file, status) || status.size != output.position)
        return InputCut::FAILED;
    if (platform::truncateFile(output.file, output.inputStart)) return InputCut::FAILED;
    output.position = output.inputStart;
    output.recordPhase = static_cast<int>(output.position & 3);
    output.start = 0;
    return InputCut::CUT;
}

// Covers only bytes already written: flushOutput has to come first for the pending ones.
SyncResult syncOutput(OutputFile& output) {
    if (!output.regular) return SyncResult::NOT_SYNCABLE;
    const platform::Error error = platform::syncFile(output.file);
    if (!error) return SyncResult::SYNCED;
    // A file system that cannot sync keeps no promise; a failed sync lost data.
    return error.kind == platform::ErrorKind::NOT_SUPPORTED ? SyncResult::NOT_SYNCABLE : SyncResult::FAILED;
}

bool syncOutputDirectory(OutputFile& output) {
    if (output.directorySynced) return true;
    // After a failed sync the handle stays open, so a later call can try again.
    if (!output.directory.isOpen() || platform::syncDirectory(output.directory)) return false;
    output.directorySynced = true;
    platform::closeFile(output.directory);
    return true;
}

void removeUnusedOutput(OutputFile& output) {
    if (!output.file.isOpen() || !output.created || !output.regular || output.position != 0) return;
    platform::FileStatus status;
    if (platform::fileStatus(output.file, status) || status.size != 0) return;
    platform::deleteOpenedFile(output.file, output.path);
}

// Pending bytes are not written here, so flushOutput comes first. Only the output file's own close
// decides the result.
bool closeOutputFile(OutputFile& output) {
    platform::closeFile(output.directory);
    return !platform::closeFile(output.file);
}

// An open handle outlives its name: a link count of zero shows the file was deleted, and a
// differing identity shows that the path now leads to another file. A status that cannot be read
// counts as no longer named.
bool outputStillNamed(const OutputFile& output) {
    if (!output.regular) return true;
    platform::FileStatus ours, named;
    if (platform::fileStatus(output.file, ours) || ours.links == 0) return false;
    return !platform::pathStatus(output.path, named) && named.identity == ours.identity;
}

bool isOutputFile(const OutputFile& output, platform::FileHandle other) {
    platform::FileStatus ours, theirs;
    if (!output.file.isOpen() || platform::fileStatus(output.file, ours) || platform::fileStatus(other, theirs))
        return false;
    return ours.identity == theirs.identity;
}

OutputCheck walkOutputRecords(platform::FileHandle file, std::int64_t fileBytes) {
    // Short records' headers come from one read of a window, long ones' one
    // read each: a window would copy samples nobody looks at.
    constexpr std::int64_t WINDOW_BYTES = 16 * 1024;
    constexpr std::int64_t SHORT_RECORD = 4096;
    constexpr auto headerBytes = static_cast<std::int64_t>(tav::HEADER_BYTES);
    std::vector<unsigned char> window(static_cast<std::size_t>(WINDOW_BYTES));
    std::int64_t windowStart = 0, windowBytes = 0;
    std::int64_t lastRecordBytes = 0;
    OutputCheck check;
    check.fileBytes = fileBytes;
    tav::RecordWalk walk;
    for (;;) {
        const std::int64_t present = fileBytes - walk.offset;
        const std::int64_t needed = present < headerBytes ? present : headerBytes;
        if (walk.offset < windowStart || walk.offset + needed > windowStart + windowBytes) {
            const std::int64_t wanted = lastRecordBytes < SHORT_RECORD ? WINDOW_BYTES : headerBytes;
            const std::int64_t count = present < wanted ? present : wanted;
            windowStart = walk.offset;
            windowBytes = 0;
            if (const platform::Error error =
                    readAtLeast(file, walk.offset, window.data(), static_cast<std::size_t>(count),
                                static_cast<std::size_t>(needed), windowBytes)) {
                check = faultAt(check, OutputFault::UNREADABLE, walk.offset);
                check.error = error;
                return check;
            }
        }
        const tav::WalkStep step = tav::stepRecord(walk, window.data() + (walk.offset - windowStart), present, true);
        check.wholeRecords = walk.records;
        check.wholeEnd = walk.offset;
        check.lastShotEnd = walk.lastShotEnd;
        if (step == tav::WalkStep::END) return check;
        if (step == tav::WalkStep::RECORD) {
            lastRecordBytes = walk.head.recordBytes;
            continue;
        }
        switch (walk.fault) {
            case tav::RecordFault::MISSING_FLOAT_MARK:
                check = faultAt(check, walk.offset == 0 ? OutputFault::NOT_TAV : OutputFault::MISSING_FLOAT_MARK,
                                walk.offset);
                check.word = walk.head.floatMark;
                return check;
            case tav::RecordFault::NEGATIVE_SAMPLE_COUNT:
                check = faultAt(check, OutputFault::NEGATIVE_SAMPLE_COUNT, walk.offset);
                check.word = walk.head.sampleCount;
                return check;
            default:
                return faultAt(check, OutputFault::CUT_SHORT, walk.offset);
        }
    }
}

// A file that cannot be opened, is not regular or is empty gives a default OutputCheck, with no
// fault reported. No lock is taken, so the answer holds only for the size measured here.
OutputCheck checkNamedOutput(const std::string& name) {
    platform::FileHandle reader;
    if (platform::openForReading(name, reader)) return OutputCheck{};
    platform::FileStatus status;
    OutputCheck check;
    if (!platform::fileStatus(reader, status) && status.type == platform::FileType::REGULAR && status.size > 0)
        check = walkOutputRecords(reader, status.size);
    platform::closeFile(reader);
    return check;
}

}  // namespace output
