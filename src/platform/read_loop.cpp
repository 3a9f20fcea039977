// The read loop over the two implementations' positioned read.
#include "platform/platform.h"

namespace platform {

bool readFullyAt(FileHandle file, void* bytes, std::size_t count, std::int64_t offset, std::string& error) {
    unsigned char* const into = static_cast<unsigned char*>(bytes);
    std::size_t got = 0;
    while (got < count) {
        const IoResult read = readAt(file, into + got, count - got, offset + static_cast<std::int64_t>(got));
        if (read.error.kind == ErrorKind::INTERRUPTED) continue;
        if (read.error) {
            error = read.error.text;
            return false;
        }
        if (read.bytes == 0) {
            error = "the file ends early";
            return false;
        }
        got += read.bytes;
    }
    return true;
}

}  // namespace platform
