#include "tav2segy/input_open.h"

namespace tav2segy {

bool openInput(const std::string& in, platform::FileHandle& file, platform::FileStatus& status, std::string& error) {
    // Opened without waiting: a FIFO with no writer would block the open.
    if (const platform::Error failure = platform::openForReading(in, file)) {
        error = "cannot open " + in + ": " + failure.text;
        return false;
    }
    auto refuse = [&](const std::string& why) {
        platform::closeFile(file);
        error = in + ": " + why;
        return false;
    };
    if (const platform::Error failure = platform::fileStatus(file, status)) return refuse(failure.text);
    if (status.type == platform::FileType::DIRECTORY) return refuse("is a directory");
    if (status.type != platform::FileType::REGULAR) return refuse("not a regular file");
    // A file system without locks goes on unlocked, as the converter does.
    if (platform::lockFile(file, platform::LockKind::SHARED).kind == platform::ErrorKind::WOULD_BLOCK) {
        return refuse("a conversion is still writing it (another program holds its lock); nothing was exported");
    }
    return true;
}

}  // namespace tav2segy
