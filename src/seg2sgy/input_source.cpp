#include "seg2sgy/input_source.h"

namespace seg2sgy {

bool openSeg2Input(const std::string& path, seg2::InputFile& input, InputHandle& owner, platform::FileStatus& status,
                   std::string& error, std::size_t windowBytes) {
    platform::FileHandle file;
    // Opened without waiting: a FIFO with no writer would block the open.
    if (const platform::Error failure = platform::openForReading(path, file)) {
        error = "cannot open " + path + ": " + failure.text;
        return false;
    }
    InputHandle opened(file);
    const auto refuse = [&](const std::string& why) {
        error = path + ": " + why;
        return false;
    };
    if (const platform::Error failure = platform::fileStatus(file, status)) return refuse(failure.text);
    if (status.type == platform::FileType::DIRECTORY) return refuse("is a directory");
    if (status.type != platform::FileType::REGULAR) return refuse("not a regular file");
    if (input.window.size() != windowBytes) input.window.resize(windowBytes);
    input.file = file;
    input.readError = {};
    input.windowStart = 0;
    input.windowBytes = 0;
    seg2::measureInputFile(input);
    owner = std::move(opened);
    return true;
}

void adoptSeg2Input(seg2::InputFile& input, const InputHandle& owner, std::int64_t length) {
    if (input.window.size() != seg2::INPUT_WINDOW_BYTES) input.window.resize(seg2::INPUT_WINDOW_BYTES);
    input.file = owner.get();
    input.readError = {};
    input.windowStart = 0;
    input.windowBytes = 0;
    input.length = length;
    input.position = 0;
}

}  // namespace seg2sgy
