/*
 * Collects output bytes in an aligned buffer, writes whole units and keeps the remainder at the
 * front for the next write. After enough bytes are written, a thread started on first need is told
 * how far it may start writeback. writeRest comes last, because it may end off a unit boundary.
 */
#include "segy/trace_output.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>


namespace segy {

PageAlignedBuffer::PageAlignedBuffer(std::size_t bytes) : storage(bytes + PAGE_BYTES) {
    const auto address = reinterpret_cast<std::uintptr_t>(storage.data());
    // An address 100 bytes past a boundary skips 3996; the outer modulo turns a full page into 0.
    data = storage.data() + (PAGE_BYTES - address % PAGE_BYTES) % PAGE_BYTES;
}

struct WritebackThread {
    std::mutex lock;
    std::condition_variable changed;
    platform::FileHandle file;
    std::uint64_t wanted = 0;   // bytes from the start of the file to hand to the device
    std::uint64_t started = 0;  // of those, handed
    bool quit = false;
    std::thread thread;

    void run() {
        std::unique_lock held(lock);
        for (;;) {
            changed.wait(held, [this] { return quit || wanted > started; });
            // Checked before any further range, so quitting drops pending steps.
            if (quit) return;
            const std::uint64_t from = started, to = wanted;
            // Released during the slow system call so that handOver need not wait for it; steps
            // added meanwhile merge into the next range.
            held.unlock();
            platform::startWriteback(file, static_cast<std::int64_t>(from), static_cast<std::int64_t>(to - from));
            held.lock();
            started = to;
        }
    }
};

TraceOutput::TraceOutput(std::size_t largest, bool background, std::size_t unit)
    : largestAppend(largest), writeUnit(unit), capacity(std::max(WRITE_BYTES, unit) + largest + unit), buffer(capacity),
      backgroundWriteback(background && platform::WRITEBACK_HINTS) {}

TraceOutput::~TraceOutput() { endWriteback(); }

void TraceOutput::endWriteback() {
    if (!writeback) return;
    {
        const std::lock_guard held(writeback->lock);
        writeback->quit = true;
    }
    writeback->changed.notify_all();
    // Joining must precede reset: destroying a joinable std::thread ends the program.
    writeback->thread.join();
    writeback.reset();
}

bool TraceOutput::append(platform::FileHandle file, const unsigned char* bytes, std::size_t count) {
    while (count > 0) {
        if (filled == capacity && !writePages(file)) return false;
        const std::size_t take = std::min(count, capacity - filled);
        std::memcpy(space(), bytes, take);
        added(take);
        bytes += take;
        count -= take;
        if (full() && !writePages(file)) return false;
    }
    return true;
}

// With 300000 bytes and a unit of 4096, 299008 are written and 992 stay.
bool TraceOutput::writePages(platform::FileHandle file) { return write(file, filled - filled % writeUnit); }

bool TraceOutput::writeRest(platform::FileHandle file) {
    const bool whole = write(file, filled);
    endWriteback();
    return whole;
}

bool TraceOutput::write(platform::FileHandle file, std::size_t bytes) {
    platform::ByteRange piece{buffer.data, bytes};
    if (bytes != 0) {
        const platform::WriteResult result = platform::writeAll(file, &piece, 1, true);
        if (result.error) {
            error = result.error;
            // The buffer and the counters stay unchanged on failure.
            return false;
        }
        written += bytes;
        if (backgroundWriteback && written - handedOver >= WRITEBACK_BYTES) handOver(file);
    }
    std::memmove(buffer.data, buffer.data + bytes, filled - bytes);
    filled -= bytes;
    return true;
}

void TraceOutput::handOver(platform::FileHandle file) {
    // Without the thread the bytes go to the device at the sync, as they would anyway.
    if (!writeback) {
        try {
            auto starting = std::make_unique<WritebackThread>();
            starting->file = file;
            // The thread holds a raw pointer to the heap object, which stays put when the
            // unique_ptr moves.
            starting->thread = std::thread([w = starting.get()] { w->run(); });
            writeback = std::move(starting);
        } catch (const std::system_error&) {
            backgroundWriteback = false;
            return;
        }
    }
    {
        const std::lock_guard held(writeback->lock);
        writeback->wanted = written;
    }
    writeback->changed.notify_all();
    handedOver = written;
}

}  // namespace segy
