#pragma once
// Walking a TAV SEG-Y file record by record: a 240-byte header of 120
// little-endian 16-bit words, then as many 32-bit floats as word 58 says.
#include <array>
#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

namespace tavinfo {

constexpr int HEADER_WORDS = 120;
constexpr std::int64_t HEADER_BYTES = 240;
constexpr std::int16_t FLOAT_MARK = 0x55AA;

constexpr int WORD_CHANNEL_COUNT = 2;
constexpr int WORD_FILE_NUMBER = 6;
constexpr int WORD_CHANNEL = 8;
constexpr int WORD_TRACE_POSITION = 14;
constexpr int WORD_TRACE_KIND = 15;
constexpr int WORD_SAMPLE_COUNT = 58;
constexpr int WORD_SAMPLE_INTERVAL = 59;
constexpr int WORD_FLOAT_MARK = 60;
constexpr int WORD_LAST_TRACE = 88;
constexpr int WORD_SSN = 92;

constexpr std::int16_t TRACE_KIND_LIVE = 1;
constexpr std::int16_t TRACE_KIND_DEAD = 2;

struct TavRecord {
    std::int64_t number = 0;  // from 1
    std::int64_t offset = 0;  // byte offset of the header in the file
    std::array<std::int16_t, HEADER_WORDS> words{};
    std::vector<float> samples;

    // Header word k, numbered 1..120.
    std::int16_t word(int k) const { return words[static_cast<std::size_t>(k - 1)]; }
};

enum class WalkFault {
    NONE,
    CUT_HEADER,               // the file ends inside a header
    CUT_SAMPLES,              // the file ends inside the samples
    NEGATIVE_SAMPLE_COUNT,    // word 58 below 0
    MISSING_FLOAT_MARK,       // word 60 is not 0x55AA
    READ_ERROR,
};

struct WalkResult {
    std::int64_t records = 0;     // records that walked cleanly
    std::int64_t bytesWalked = 0; // bytes of those records
    WalkFault fault = WalkFault::NONE;
    std::int64_t faultRecord = 0; // from 1
    std::int64_t faultOffset = 0;
    std::string faultText;        // what is wrong, without the position

    bool clean() const { return fault == WalkFault::NONE; }
};

// Whether the visitor wants the walk to go on.
enum class Visit { CONTINUE, STOP };

// Calls visit for every record that walks cleanly, in file order, and stops
// at the first fault: past a fault the record boundaries can no longer be
// trusted. The record passed to visit is reused from call to call.
WalkResult walkTavFile(std::istream& in, const std::function<Visit(const TavRecord&)>& visit);

// "record 3 at byte offset 1520: ..." for a faulty walk.
std::string describeFault(const WalkResult& result);

}  // namespace tavinfo
