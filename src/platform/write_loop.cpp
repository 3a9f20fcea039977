// The write loop over the two implementations' gathered write.
#include "platform/platform.h"

namespace platform {

// The ranges array is the loop's own record of what is left: entries are moved forward and
// shortened in place, so the caller cannot reuse them afterwards. On an error, result.bytes still
// counts what earlier calls wrote.
WriteResult writeAll(FileHandle file, ByteRange* ranges, std::size_t count, bool stopsEnd) {
    WriteResult result;
    // Leading empty ranges go first, because a write of nothing returns 0 bytes and would end
    // below as an error.
    while (count > 0 && ranges->size == 0) {
        ++ranges;
        --count;
    }
    while (count > 0) {
        if (stopsEnd && pendingStopRequest() != StopRequest::NONE) {
            result.error = Error{ErrorKind::INTERRUPTED, 0, "stopped"};
            return result;
        }
        const std::size_t batch = count < GATHER_LIMIT ? count : GATHER_LIMIT;
        // One range is one plain write.
        const IoResult written =
            batch == 1 ? writeSome(file, ranges->bytes, ranges->size) : writeGathered(file, ranges, batch);
        ++result.calls;
        // Going round again passes the stop check, so an interrupted write is retried unless
        // stopsEnd is set and a stop is pending.
        if (written.error.kind == ErrorKind::INTERRUPTED) continue;
        if (written.error) {
            result.error = written.error;
            return result;
        }
        // Nothing written and no error: another call would do the same, forever.
        if (written.bytes == 0) {
            result.error = Error{ErrorKind::OTHER, 0, "the system wrote nothing"};
            return result;
        }
        result.bytes += written.bytes;
        std::size_t left = written.bytes;
        // Sizes 4, 0, 6 with 5 written: left falls to 1, the empty range goes too, and the third
        // resumes at byte 1 with 5 to go.
        while (count > 0 && left >= ranges->size) {
            left -= ranges->size;
            ++ranges;
            --count;
        }
        if (count > 0) {
            ranges->bytes = static_cast<const unsigned char*>(ranges->bytes) + left;
            ranges->size -= left;
        }
    }
    return result;
}

WriteResult writeAll(FileHandle file, const void* bytes, std::size_t count, bool stopsEnd) {
    ByteRange range{bytes, count};
    return writeAll(file, &range, 1, stopsEnd);
}

}  // namespace platform
