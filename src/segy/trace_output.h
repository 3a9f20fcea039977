#pragma once
// The SEG-Y bytes on their way to OUT: headers and samples are appended in
// a buffer and leave in large writes that end on page boundaries of the file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/platform.h"

namespace segy {

// The kernel copies fastest when a buffer's address and the file offset
// agree modulo the page, and a write that ends inside a page costs that page
// again in the next one (measured: 18 % and 15 % of a copy).
constexpr std::size_t PAGE_BYTES = 4096;
constexpr std::size_t WRITE_BYTES = std::size_t{1} << 18;
// With background writeback, the written bytes are handed to the device in
// steps of this many while the next ones are made, so that the final sync
// waits for little more than the last step.
constexpr std::uint64_t WRITEBACK_BYTES = std::uint64_t{8} << 20;

// The thread that starts the writeback (the system's call takes a
// millisecond a step, which would otherwise stall the writes).
struct WritebackThread;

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
    // backgroundWriteback: written steps go to the device as the run goes.
    // writeUnit: every write but the last ends on a multiple of it in the
    // file (WRITE_BYTES lets the system keep the file in large pages: 20 %
    // less for the writes than page-aligned ones).
    explicit TraceOutput(std::size_t largestAppend, bool backgroundWriteback = false,
                         std::size_t writeUnit = PAGE_BYTES);
    ~TraceOutput();
    TraceOutput(const TraceOutput&) = delete;
    TraceOutput& operator=(const TraceOutput&) = delete;

    // Where the next bytes go: room for largestAppend of them.
    unsigned char* space() { return buffer.data + filled; }
    // The bytes written at space() join the output.
    void added(std::size_t bytes) { filled += bytes; }
    // Whether the buffer holds enough for writePages.
    bool full() const { return filled >= WRITE_BYTES; }

    // Copies bytes in (any amount), writing pages as the buffer fills.
    bool append(platform::FileHandle file, const unsigned char* bytes, std::size_t count);
    // Writes the whole write units the buffer holds and moves the rest to its front.
    bool writePages(platform::FileHandle file);
    // Writes everything the buffer holds, and ends the background writeback.
    bool writeRest(platform::FileHandle file);
    // Ends the background writeback: after it the file may be synced or closed.
    void endWriteback();

    std::size_t largestAppend;
    std::size_t writeUnit;
    std::size_t capacity;  // of the buffer
    PageAlignedBuffer buffer;
    std::size_t filled = 0;  // buffer.data[0] lies at a file offset that is a multiple of writeUnit
    platform::Error error;   // of the failed write

private:
    bool write(platform::FileHandle file, std::size_t bytes);
    void handOver(platform::FileHandle file);
    bool backgroundWriteback;
    std::uint64_t written = 0;       // bytes of the file so far
    std::uint64_t handedOver = 0;    // of those, given to the writeback thread
    std::unique_ptr<WritebackThread> writeback;
};

}  // namespace segy
