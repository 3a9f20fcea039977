#include "output/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/tav_layout.h"

namespace {

int openDirectoryOf(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Drops the record ends that now lie in the file, the last of them marking
// where its whole records end.
void settleRecordEnds(OutputFile& output) {
    std::size_t reached = 0;
    while (reached < output.recordEndCount && output.recordEnds[reached] <= output.position) ++reached;
    if (reached == 0) return;
    output.wholeEnd = output.recordEnds[reached - 1];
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
    int descriptor = -1;
    bool created = false;
    for (;;) {
        descriptor = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (descriptor >= 0 || errno != ENOENT) break;
        descriptor = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            created = true;
            break;
        }
        if (errno != EEXIST) break;
    }
    if (descriptor < 0) return OutputOpen::CANNOT_OPEN;
    struct stat status {};
    const bool regular = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
    // Devices and pipes are shared by the whole system and never locked. A
    // file system without locks (some NFS and FUSE mounts) goes on unlocked.
    if (regular && flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(descriptor);
        return OutputOpen::IN_USE;
    }
    output.descriptor = descriptor;
    output.regular = regular;
    output.created = created;
    output.directorySynced = !created;
    output.directoryDescriptor = created ? openDirectoryOf(name) : -1;
    output.position = regular ? static_cast<std::int64_t>(status.st_size) : 0;
    output.wholeEnd = output.position;
    output.recordPhase = static_cast<int>(output.position & 3);
    output.start = 0;
    output.pending = 0;
    output.placedRecord = 0;
    output.recordEndCount = 0;
    makeRoom(output, 0);
    return OutputOpen::OPENED;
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
}

bool flushOutput(OutputFile& output) {
    if (output.pending == 0) return true;
    return writeFront(output, output.pending);
}

bool cutToWholeRecords(OutputFile& output) {
    output.pending = 0;
    output.placedRecord = 0;
    output.recordEndCount = 0;
    if (!output.regular || output.position == output.wholeEnd) return true;
    // Cut only what this run is known to have written.
    struct stat status {};
    if (fstat(output.descriptor, &status) != 0 || status.st_size != output.position) return false;
    if (::ftruncate(output.descriptor, output.wholeEnd) != 0) return false;
    output.position = output.wholeEnd;
    return true;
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
