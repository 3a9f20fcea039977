#include "segy/trace_output.h"

#include <algorithm>
#include <cstdint>
#include <cstring>


namespace segy {

PageAlignedBuffer::PageAlignedBuffer(std::size_t bytes) : storage(bytes + PAGE_BYTES) {
    const auto address = reinterpret_cast<std::uintptr_t>(storage.data());
    data = storage.data() + (PAGE_BYTES - address % PAGE_BYTES) % PAGE_BYTES;
}

TraceOutput::TraceOutput(std::size_t largest)
    : largestAppend(largest), capacity(WRITE_BYTES + largest + PAGE_BYTES), buffer(capacity) {}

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

bool TraceOutput::writePages(platform::FileHandle file) { return write(file, filled - filled % PAGE_BYTES); }

bool TraceOutput::writeRest(platform::FileHandle file) { return write(file, filled); }

bool TraceOutput::write(platform::FileHandle file, std::size_t bytes) {
    platform::ByteRange piece{buffer.data, bytes};
    if (bytes != 0) {
        const platform::WriteResult written = platform::writeAll(file, &piece, 1, true);
        if (written.error) {
            error = written.error;
            return false;
        }
    }
    std::memmove(buffer.data, buffer.data + bytes, filled - bytes);
    filled -= bytes;
    return true;
}

}  // namespace segy
