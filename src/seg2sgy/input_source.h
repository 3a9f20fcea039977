#pragma once
// Opening one SEG-2 input for a pass.
#include <string>
#include <utility>

#include "platform/platform.h"
#include "seg2/input_file.h"

namespace seg2sgy {

// The one owner of an open input's handle: it closes it once, when it goes,
// and moves from the thread that opened the file to the one that finishes
// it. The InputFiles that read the file only borrow the handle while the
// owner lives.
class InputHandle {
public:
    InputHandle() = default;
    explicit InputHandle(platform::FileHandle opened) : file(opened) {}
    InputHandle(InputHandle&& other) noexcept : file(std::exchange(other.file, {})) {}
    InputHandle& operator=(InputHandle&& other) noexcept {
        if (this != &other) {
            close();
            file = std::exchange(other.file, {});
        }
        return *this;
    }
    InputHandle(const InputHandle&) = delete;
    InputHandle& operator=(const InputHandle&) = delete;
    ~InputHandle() { close(); }

    platform::FileHandle get() const { return file; }
    void close() {
        if (file.isOpen()) platform::closeFile(file);
        file = {};
    }

private:
    platform::FileHandle file;
};

// Opens path as a regular file for reading into input, measured, and gives
// its handle to owner; input borrows it. False with error set to the line
// to show; the file is then closed. The plan pass,
// which reads descriptor blocks only, takes a small window: a large one
// would read every trace's samples along with its block.
constexpr std::size_t DESCRIPTOR_WINDOW_BYTES = 4096;
bool openSeg2Input(const std::string& path, seg2::InputFile& input, InputHandle& owner, platform::FileStatus& status,
                   std::string& error,
                   std::size_t windowBytes = seg2::INPUT_WINDOW_BYTES);

// Reads an input another thread opened and measured, through the usual window.
void adoptSeg2Input(seg2::InputFile& input, const InputHandle& owner, std::int64_t length);

}  // namespace seg2sgy
