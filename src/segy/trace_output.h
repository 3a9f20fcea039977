#pragma once
// The SEG-Y bytes on their way to OUT: headers and samples are appended in
// a buffer and leave in large writes that end on page boundaries of the file.
#include <cstddef>
#include <vector>

#include "platform/platform.h"

namespace segy {

// The kernel copies fastest when a buffer's address and the file offset
// agree modulo the page, and a write that ends inside a page costs that page
// again in the next one (measured: 18 % and 15 % of a copy).
constexpr std::size_t PAGE_BYTES = 4096;
constexpr std::size_t WRITE_BYTES = std::size_t{1} << 18;

// Storage whose start lies on a page boundary.
struct PageAlignedBuffer {
    std::vector<unsigned char> storage;
    unsigned char* data = nullptr;

    explicit PageAlignedBuffer(std::size_t bytes);
    PageAlignedBuffer(const PageAlignedBuffer&) = delete;
    PageAlignedBuffer& operator=(const PageAlignedBuffer&) = delete;
};

struct TraceOutput {
    // largestAppend: the most bytes one append adds (a trace with its headers).
    explicit TraceOutput(std::size_t largestAppend);

    // Where the next bytes go: room for largestAppend of them.
    unsigned char* space() { return buffer.data + filled; }
    // The bytes written at space() join the output.
    void added(std::size_t bytes) { filled += bytes; }
    // Whether the buffer holds enough for writePages.
    bool full() const { return filled >= WRITE_BYTES; }

    // Copies bytes in (any amount), writing pages as the buffer fills.
    bool append(platform::FileHandle file, const unsigned char* bytes, std::size_t count);
    // Writes the whole pages the buffer holds and moves the rest to its front.
    bool writePages(platform::FileHandle file);
    // Writes everything the buffer holds.
    bool writeRest(platform::FileHandle file);

    std::size_t largestAppend;
    std::size_t capacity;  // of the buffer
    PageAlignedBuffer buffer;
    std::size_t filled = 0;  // buffer.data[0] lies at a file offset that is a multiple of the page
    platform::Error error;   // of the failed write

private:
    bool write(platform::FileHandle file, std::size_t bytes);
};

}  // namespace segy
