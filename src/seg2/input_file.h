#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace seg2 {

// An input SEG-2 file. Every byte at or beyond its end, or that a read error
// kept back, reads as 0; a read tells how many bytes came from the file, and
// its caller decides what was lost.
// Reads go through a window of the file's bytes held in memory, so the many
// small reads and seeks of the descriptor blocks cost no system call; the
// window is made at the first open and kept for the run.
struct InputFile {
    // The one call that fetches the file's bytes (pread's contract); a test
    // puts a failing one here.
    platform::IoResult (*readAt)(platform::FileHandle file, void* bytes, std::size_t count,
                                 std::int64_t offset) = platform::readAt;
    platform::FileHandle file;
    platform::FileIdentity identity;  // of the file opened, to delete no other under its name
    platform::Error readError;  // of a read that kept needed bytes back, until the run takes it
    std::int64_t length = 0;
    std::int64_t position = 0;  // of the next byte to read
    std::int64_t windowStart = 0;
    std::size_t windowBytes = 0;  // bytes of the file held, from windowStart
    std::vector<unsigned char> window;
};

// Holds several traces of the usual sizes (a block of 30000 4-byte samples
// fits); a block larger than the window is read straight into its destination.
constexpr std::size_t INPUT_WINDOW_BYTES = 128 * 1024;

enum class OpenResult { OPENED, CANNOT_OPEN };

// `toDelete`: with the access deleting it through its handle needs (Windows).
OpenResult openInputFile(InputFile& file, const std::string& name, bool toDelete = false);
void closeInputFile(InputFile& file);
// Whether `name` now names another file than the one opened under it (a
// copy tool renames a new file over the old one).
bool inputReplaced(const InputFile& file, const std::string& name);
// Measures the file and positions it at byte 0.
void measureInputFile(InputFile& file);
void seekInput(InputFile& file, std::int64_t offset);
std::int64_t inputPosition(InputFile& file);
bool atEndOfInput(InputFile& file);
// Reads count bytes; those beyond the end of the file are zero. Returns how
// many came from the file.
std::size_t readInput(InputFile& file, void* destination, std::size_t count);
// The next count bytes where they lie in the window (read into it when they
// are not there yet), and the position moved past them; nullptr, with the
// position unchanged, when they do not all lie in the file or do not fit.
const unsigned char* viewInput(InputFile& file, std::size_t count);
std::uint16_t readInput16(InputFile& file);
std::uint32_t readInput32(InputFile& file);

}  // namespace seg2
