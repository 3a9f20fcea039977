#pragma once
// Walking a TAV SEG-Y file record by record (the layout is in
// tav/tav_layout.h). tavinfo and tav2segy share this walk, so both judge a
// file the same way.
#include <array>
#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "tav/tav_layout.h"

namespace tavfile {

struct TavRecord {
    std::int64_t number = 0;  // from 1
    std::int64_t offset = 0;  // byte offset of the header in the file
    std::array<std::int16_t, tav::HEADER_WORDS> words{};
    std::vector<float> samples;  // empty when the walk skips the samples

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
    std::int64_t lastShotEnd = 0; // after the last of them with word 88 = 1
    WalkFault fault = WalkFault::NONE;
    std::int64_t faultRecord = 0; // from 1
    std::int64_t faultOffset = 0;
    std::string faultText;        // what is wrong, without the position

    bool clean() const { return fault == WalkFault::NONE; }
};

// Whether the visitor wants the walk to go on.
enum class Visit { CONTINUE, STOP };

// READ decodes every record's samples; SKIP seeks over them and finds a cut
// record from the stream's size (a stream that cannot seek is read instead).
// Both find the same records and the same fault.
enum class WalkSamples { READ, SKIP };

// Calls visit for every record that walks cleanly, in file order, and stops
// at the first fault: past a fault the record boundaries can no longer be
// trusted. The record passed to visit is reused from call to call.
WalkResult walkTavFile(std::istream& in, const std::function<Visit(const TavRecord&)>& visit,
                       WalkSamples samples = WalkSamples::READ);

// "record 3 at byte 1520: ..." for a faulty walk.
std::string describeFault(const WalkResult& result);
// "0x55AA": a header word as the float mark is shown.
std::string hex16(std::int16_t value);

}  // namespace tavfile
