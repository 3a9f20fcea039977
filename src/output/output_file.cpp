#include "output/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/tav_layout.h"
#include "core/tav_record_head.h"

namespace {

int openDirectoryOf(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Drops the record ends that now lie in the file, counting those records.
void settleRecordEnds(OutputFile& output) {
    std::size_t reached = 0;
    while (reached < output.recordEndCount && output.recordEnds[reached] <= output.position) ++reached;
    if (reached == 0) return;
    output.inputRecordsInFile += static_cast<long long>(reached);
    std::copy(output.recordEnds.begin() + static_cast<std::ptrdiff_t>(reached),
              output.recordEnds.begin() + static_cast<std::ptrdiff_t>(output.recordEndCount), output.recordEnds.begin());
    output.recordEndCount -= reached;
}

// Writes the first `count` pending bytes, continuing short writes; on failure
// the rest of the buffer is dropped.
bool writeFront(OutputFile& output, std::size_t count) {
    const unsigned char* bytes = output.buffer.data() + output.start;
    std::size_t done = 0;
    bool failed = false;
    while (done < count) {
        const ssize_t written = ::write(output.descriptor, bytes + done, count - done);
        ++output.writeCalls;
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            failed = true;
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    output.position += static_cast<std::int64_t>(done);
    settleRecordEnds(output);
    output.pending -= done;
    if (failed) {
        output.pending = 0;
        output.recordEndCount = 0;
    }
    const auto start = static_cast<std::size_t>((output.position - output.recordPhase) & 3);
    std::memmove(output.buffer.data() + start, bytes + done, output.pending);
    output.start = start;
    return !failed;
}

// Reads the header at `offset`; false (errno set) when it cannot be read whole.
bool readHeaderAt(int descriptor, std::int64_t offset, unsigned char* header) {
    std::size_t got = 0;
    while (got < HEADER_BYTES) {
        const ssize_t n = ::pread(descriptor, header + got, HEADER_BYTES - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;  // shorter than its size said
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

OutputCheck faultAt(OutputCheck check, OutputFault fault, std::int64_t offset) {
    check.fault = fault;
    check.record = check.wholeRecords + 1;
    check.recordOffset = offset;
    return check;
}

// A second descriptor, for reading, on the file already opened and locked
// (the name could meanwhile name another file).
OutputCheck checkExistingBytes(const std::string& path, const struct stat& status) {
    OutputCheck check;
    check.fileBytes = static_cast<std::int64_t>(status.st_size);
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat readerStatus {};
    if (reader < 0 || fstat(reader, &readerStatus) != 0 || readerStatus.st_dev != status.st_dev ||
        readerStatus.st_ino != status.st_ino) {
        check.fault = OutputFault::UNREADABLE;
        check.error = reader < 0 ? errno : ESTALE;
        if (reader >= 0) ::close(reader);
        return check;
    }
    check = checkOutputRecords(reader, check.fileBytes);
    ::close(reader);
    return check;
}

// Opens for appending. A missing file is created with O_EXCL, so that the
// run knows it made it; a dangling symbolic link is followed to its target,
// hop by hop, as far as the system itself follows links.
int openForAppending(std::string& path, bool& created) {
    constexpr int MOST_HOPS = 40;
    created = false;
    for (int hop = 0; hop <= MOST_HOPS; ++hop) {
        int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (descriptor >= 0 || errno != ENOENT) return descriptor;
        descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            created = true;
            return descriptor;
        }
        if (errno != EEXIST) return -1;
        // Either another program made the file just now (the next round opens
        // it), or the name is a link to nothing.
        char target[4096];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
        if (length < 0) {
            if (errno == EINVAL) continue;  // not a link: made meanwhile
            return -1;
        }
        if (length == 0 || static_cast<std::size_t>(length) == sizeof target) {
            errno = length == 0 ? ENOENT : ENAMETOOLONG;
            return -1;
        }
        const std::string next(target, static_cast<std::size_t>(length));
        const std::size_t slash = path.rfind('/');
        path = next.front() == '/' || slash == std::string::npos ? next : path.substr(0, slash + 1) + next;
    }
    errno = ELOOP;
    return -1;
}

void makeRoom(OutputFile& output, std::size_t size) {
    // A page of tail, the alignment and the spare bytes beside the record.
    const std::size_t needed = size + OUTPUT_PAGE_BYTES + 32;
    const std::size_t wanted = needed > OUTPUT_BUFFER_BYTES ? needed : OUTPUT_BUFFER_BYTES;
    if (output.buffer.size() >= wanted) return;
    output.buffer.resize(wanted);
    // Every record is at least a header long.
    output.recordEnds.resize(wanted / HEADER_BYTES + 2);
}

}  // namespace

OutputOpen openOutputFile(OutputFile& output, const std::string& name) {
    std::string path = name;
    bool created = false;
    int descriptor = openForAppending(path, created);
    if (descriptor < 0) return OutputOpen::CANNOT_OPEN;
    struct stat status {};
    const bool regular = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
    // Devices and pipes are shared by the whole system and never locked. A
    // file system without locks (some NFS and FUSE mounts) goes on unlocked.
    if (regular && flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(descriptor);
        return OutputOpen::IN_USE;
    }
    // Measured under the lock: a run that held it may have written since the open.
    if (regular && fstat(descriptor, &status) != 0) {
        ::close(descriptor);
        return OutputOpen::CANNOT_OPEN;
    }
    output.existing = OutputCheck{};
    if (regular && status.st_size > 0) {
        output.existing = checkExistingBytes(path, status);
        if (output.existing.fault != OutputFault::NONE) {
            ::close(descriptor);
            return OutputOpen::NOT_WHOLE_TAV;
        }
    }
    output.descriptor = descriptor;
    output.regular = regular;
    output.created = created;
    output.directorySynced = !created;
    output.directoryDescriptor = created ? openDirectoryOf(path) : -1;
    output.position = regular ? static_cast<std::int64_t>(status.st_size) : 0;
    output.recordPhase = static_cast<int>(output.position & 3);
    output.start = 0;
    output.pending = 0;
    output.placedRecord = 0;
    output.recordEndCount = 0;
    endInputRecords(output);
    makeRoom(output, 0);
    return OutputOpen::OPENED;
}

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

void commitRecord(OutputFile& output, std::size_t size) {
    output.pending += size;
    output.recordEnds[output.recordEndCount++] = output.position + static_cast<std::int64_t>(output.pending);
    ++output.inputRecordsMade;
}

bool flushOutput(OutputFile& output) {
    if (output.pending == 0) return true;
    return writeFront(output, output.pending);
}

InputCut cutInputRecords(OutputFile& output) {
    output.pending = 0;
    output.placedRecord = 0;
    output.recordEndCount = 0;
    if (output.position <= output.inputStart) return InputCut::NOTHING_WRITTEN;
    if (!output.regular) return InputCut::NOT_CUTTABLE;
    // Cut only what this run is known to have written.
    struct stat status {};
    if (output.descriptor < 0 || fstat(output.descriptor, &status) != 0 || status.st_size != output.position)
        return InputCut::FAILED;
    if (::ftruncate(output.descriptor, output.inputStart) != 0) return InputCut::FAILED;
    output.position = output.inputStart;
    output.recordPhase = static_cast<int>(output.position & 3);
    output.start = 0;
    return InputCut::CUT;
}

SyncResult syncOutput(OutputFile& output) {
    if (!output.regular) return SyncResult::NOT_SYNCABLE;
    for (;;) {
        if (::fsync(output.descriptor) == 0) return SyncResult::SYNCED;
        if (errno == EINTR) continue;
        // A file system that cannot sync keeps no promise; a failed sync lost data.
        return errno == EINVAL || errno == EROFS || errno == ENOTSUP ? SyncResult::NOT_SYNCABLE : SyncResult::FAILED;
    }
}

bool syncOutputDirectory(OutputFile& output) {
    if (output.directorySynced) return true;
    if (output.directoryDescriptor < 0) return false;
    int result = 0;
    do result = ::fsync(output.directoryDescriptor);
    while (result != 0 && errno == EINTR);
    if (result != 0) return false;
    output.directorySynced = true;
    ::close(output.directoryDescriptor);
    output.directoryDescriptor = -1;
    return true;
}

bool closeOutputFile(OutputFile& output) {
    if (output.directoryDescriptor >= 0) ::close(output.directoryDescriptor);
    output.directoryDescriptor = -1;
    if (output.descriptor < 0) return true;
    const int result = ::close(output.descriptor);
    output.descriptor = -1;
    return result == 0;
}

bool isOutputFile(const OutputFile& output, int otherDescriptor) {
    struct stat ours {}, theirs {};
    if (output.descriptor < 0 || fstat(output.descriptor, &ours) != 0 || fstat(otherDescriptor, &theirs) != 0)
        return false;
    return ours.st_dev == theirs.st_dev && ours.st_ino == theirs.st_ino;
}

OutputCheck walkOutputRecords(int descriptor, std::int64_t fileBytes) {
    OutputCheck check;
    check.fileBytes = fileBytes;
    unsigned char header[HEADER_BYTES];
    std::int64_t offset = 0;
    while (offset < fileBytes) {
        if (fileBytes - offset < static_cast<std::int64_t>(HEADER_BYTES)) return faultAt(check, OutputFault::CUT_SHORT, offset);
        if (!readHeaderAt(descriptor, offset, header)) {
            check = faultAt(check, OutputFault::UNREADABLE, offset);
            check.error = errno;
            return check;
        }
        const RecordHead head = readRecordHead(header);
        if (head.fault == HeadFault::MISSING_FLOAT_MARK) {
            check = faultAt(check, offset == 0 ? OutputFault::NOT_TAV : OutputFault::MISSING_FLOAT_MARK, offset);
            check.word = head.floatMark;
            return check;
        }
        if (head.fault == HeadFault::NEGATIVE_SAMPLE_COUNT) {
            check = faultAt(check, OutputFault::NEGATIVE_SAMPLE_COUNT, offset);
            check.word = head.sampleCount;
            return check;
        }
        if (fileBytes - offset < head.recordBytes) return faultAt(check, OutputFault::CUT_SHORT, offset);
        offset += head.recordBytes;
        ++check.wholeRecords;
        check.wholeEnd = offset;
        if (head.lastTrace) check.lastShotEnd = offset;
    }
    return check;
}

OutputCheck checkOutputRecords(int descriptor, std::int64_t fileBytes) {
    // Headers read at most; more are walked only when they disagree.
    constexpr std::int64_t SPREAD = 64;
    unsigned char header[HEADER_BYTES];
    if (fileBytes < static_cast<std::int64_t>(HEADER_BYTES) || !readHeaderAt(descriptor, 0, header))
        return walkOutputRecords(descriptor, fileBytes);
    const RecordHead first = readRecordHead(header);
    if (first.fault != HeadFault::NONE || fileBytes % first.recordBytes != 0) return walkOutputRecords(descriptor, fileBytes);
    const std::int64_t records = fileBytes / first.recordBytes;
    const std::int64_t looks = records < SPREAD ? records : SPREAD;
    bool lastTrace = first.lastTrace;
    for (std::int64_t k = 1; k < looks; ++k) {
        // Evenly spread, the last record last.
        const std::int64_t index = k * (records - 1) / (looks - 1);
        if (!readHeaderAt(descriptor, index * first.recordBytes, header)) return walkOutputRecords(descriptor, fileBytes);
        const RecordHead head = readRecordHead(header);
        if (head.fault != HeadFault::NONE || head.sampleCount != first.sampleCount)
            return walkOutputRecords(descriptor, fileBytes);
        lastTrace = head.lastTrace;
    }
    OutputCheck check;
    check.fileBytes = fileBytes;
    check.wholeRecords = records;
    check.wholeEnd = fileBytes;
    check.lastShotEnd = lastTrace ? fileBytes : 0;  // an earlier shot end is not looked for
    return check;
}

OutputCheck checkNamedOutput(const std::string& name) {
    const int reader = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader < 0) return OutputCheck{};
    struct stat status {};
    OutputCheck check;
    if (fstat(reader, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
        check = checkOutputRecords(reader, static_cast<std::int64_t>(status.st_size));
    ::close(reader);
    return check;
}
