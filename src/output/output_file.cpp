#include "output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool openOutputFile(OutputFile& output, const std::string& name) {
    output.descriptor = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    return output.descriptor >= 0;
}

bool writeOutput(OutputFile& output, const unsigned char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(output.descriptor, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

bool syncOutput(OutputFile& output) {
    if (::fsync(output.descriptor) == 0) return true;
    // Pipes and devices cannot be synced; there is nothing to lose there.
    return errno == EINVAL || errno == EROFS;
}

bool closeOutputFile(OutputFile& output) {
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
