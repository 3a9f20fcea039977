#include "seg2/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/little_endian.h"

namespace {

// Reads up to count bytes at offset, continuing short reads; fewer at the
// end of the file or on a read error, whose errno goes to `error`.
std::size_t readFully(InputFile& file, unsigned char* destination, std::size_t count, std::int64_t offset,
                      int& error) {
    std::size_t got = 0;
    error = 0;
    while (got < count) {
        const ssize_t read = file.readAt(file.descriptor, destination + got, count - got,
                                         static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) error = errno;
        if (read <= 0) break;
        got += static_cast<std::size_t>(read);
    }
    return got;
}

void noteReadError(InputFile& file, int error) {
    if (error != 0 && file.readError == 0) file.readError = error;
}

// Whether the next count bytes are all in the window.
bool windowHolds(const InputFile& file, std::size_t count) {
    return file.position >= file.windowStart &&
           file.position + static_cast<std::int64_t>(count) <=
               file.windowStart + static_cast<std::int64_t>(file.windowBytes);
}

// Fills the window from the current position; false when nothing lies there.
// An error behind bytes that did come is not yet a loss: the refill that
// starts at it tells.
bool refillWindow(InputFile& file) {
    int error = 0;
    file.windowStart = file.position;
    file.windowBytes = readFully(file, file.window.data(), file.window.size(), file.position, error);
    if (file.windowBytes == 0) noteReadError(file, error);
    return file.windowBytes > 0;
}

}  // namespace

OpenResult openInputFile(InputFile& file, const std::string& name) {
    closeInputFile(file);
    file.length = 0;
    file.readError = 0;
    file.position = 0;
    file.windowStart = 0;
    file.windowBytes = 0;
    // Non-blocking, so a FIFO in the series is refused below instead of
    // waiting for a writer; reads of a regular file ignore the flag.
    const int descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return OpenResult::CANNOT_OPEN;
    // A directory or a device opens on this system but holds no SEG-2 file.
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return OpenResult::CANNOT_OPEN;
    }
    if (file.window.size() != INPUT_WINDOW_BYTES) file.window.resize(INPUT_WINDOW_BYTES);
    file.descriptor = descriptor;
    return OpenResult::OPENED;
}

void closeInputFile(InputFile& file) {
    if (file.descriptor >= 0) ::close(file.descriptor);
    file.descriptor = -1;
}

void measureInputFile(InputFile& file) {
    struct stat status {};
    file.length = fstat(file.descriptor, &status) == 0 ? status.st_size : 0;
    file.position = 0;
}

// A negative offset fails and leaves the position as it was.
void seekInput(InputFile& file, std::int64_t offset) {
    if (offset >= 0) file.position = offset;
}

std::int64_t inputPosition(InputFile& file) { return file.position; }

bool atEndOfInput(InputFile& file) { return inputPosition(file) >= file.length; }

std::size_t readInput(InputFile& file, void* destination, std::size_t count) {
    auto* bytes = static_cast<unsigned char*>(destination);
    std::size_t got = 0;
    while (got < count) {
        if (!windowHolds(file, 1)) {
            if (count - got >= file.window.size()) {
                int error = 0;
                const std::size_t direct = readFully(file, bytes + got, count - got, file.position, error);
                noteReadError(file, error);
                got += direct;
                file.position += static_cast<std::int64_t>(direct);
                break;
            }
            if (!refillWindow(file)) break;
        }
        const auto offset = static_cast<std::size_t>(file.position - file.windowStart);
        const std::size_t available = file.windowBytes - offset;
        const std::size_t taken = available < count - got ? available : count - got;
        std::memcpy(bytes + got, file.window.data() + offset, taken);
        got += taken;
        file.position += static_cast<std::int64_t>(taken);
    }
    if (got < count) std::memset(bytes + got, 0, count - got);
    return got;
}

const unsigned char* viewInput(InputFile& file, std::size_t count) {
    if (count > file.window.size()) return nullptr;
    if (!windowHolds(file, count) && (!refillWindow(file) || !windowHolds(file, count))) return nullptr;
    const unsigned char* bytes = file.window.data() + (file.position - file.windowStart);
    file.position += static_cast<std::int64_t>(count);
    return bytes;
}

std::uint16_t readInput16(InputFile& file) {
    unsigned char bytes[2];
    readInput(file, bytes, sizeof bytes);
    return le::get16(bytes);
}

std::uint32_t readInput32(InputFile& file) {
    unsigned char bytes[4];
    readInput(file, bytes, sizeof bytes);
    return le::get32(bytes);
}
