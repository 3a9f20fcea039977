#include "seg2/input_file.h"

#include <cstring>

#include "common/little_endian.h"

namespace seg2 {

namespace {

// Reads up to count bytes at offset, continuing short reads; fewer at the
// end of the file or on a read error, which goes to `error`.
std::size_t readFully(InputFile& file, unsigned char* destination, std::size_t count, std::int64_t offset,
                      platform::Error& error) {
    std::size_t got = 0;
    error = {};
    while (got < count) {
        const platform::IoResult read =
            file.readAt(file.file, destination + got, count - got, offset + static_cast<std::int64_t>(got));
        if (read.error.kind == platform::ErrorKind::INTERRUPTED) continue;
        if (read.error) error = read.error;
        if (read.error || read.bytes == 0) break;
        got += read.bytes;
    }
    return got;
}

void noteReadError(InputFile& file, const platform::Error& error) {
    if (error && !file.readError) file.readError = error;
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
    platform::Error error;
    file.windowStart = file.position;
    file.windowBytes = readFully(file, file.window.data(), file.window.size(), file.position, error);
    if (file.windowBytes == 0) noteReadError(file, error);
    return file.windowBytes > 0;
}

}  // namespace

OpenResult openInputFile(InputFile& file, const std::string& name, bool toDelete) {
    closeInputFile(file);
    file.length = 0;
    file.readError = {};
    file.position = 0;
    file.windowStart = 0;
    file.windowBytes = 0;
    // Opened without waiting for a writer, so a FIFO in the series is
    // refused below; a directory or a device opens but holds no SEG-2 file.
    platform::FileHandle opened;
    if (toDelete ? platform::openForReadingToDelete(name, opened) : platform::openForReading(name, opened))
        return OpenResult::CANNOT_OPEN;
    platform::FileStatus status;
    if (platform::fileStatus(opened, status) || status.type != platform::FileType::REGULAR) {
        platform::closeFile(opened);
        return OpenResult::CANNOT_OPEN;
    }
    if (file.window.size() != INPUT_WINDOW_BYTES) file.window.resize(INPUT_WINDOW_BYTES);
    file.file = opened;
    file.identity = status.identity;
    return OpenResult::OPENED;
}

bool inputReplaced(const InputFile& file, const std::string& name) {
    platform::FileStatus status;
    return !platform::pathStatus(name, status) && !(status.identity == file.identity);
}

void closeInputFile(InputFile& file) {
    platform::closeFile(file.file);
}

void measureInputFile(InputFile& file) {
    platform::FileStatus status;
    file.length = platform::fileStatus(file.file, status) ? 0 : status.size;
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
                platform::Error error;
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

}  // namespace seg2
