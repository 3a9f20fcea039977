#pragma once
// What one record header says about its record: every reader of TAV files
// (the converter before it appends, tavinfo and tav2segy) walks the records
// by this judgement, so all of them find the same records and the same fault.
#include <cstdint>

#include "common/little_endian.h"
#include "tav/tav_layout.h"

namespace tav {

enum class HeadFault { NONE, MISSING_FLOAT_MARK, NEGATIVE_SAMPLE_COUNT };

struct RecordHead {
    HeadFault fault = HeadFault::NONE;
    std::int16_t floatMark = 0;    // word 60
    std::int16_t sampleCount = 0;  // word 58
    bool lastTrace = false;        // word 88 = 1: the record ends a shot
    std::int64_t recordBytes = 0;  // header and samples, when there is no fault
};

// `header` holds HEADER_BYTES bytes.
inline RecordHead readRecordHead(const unsigned char* header) {
    RecordHead head;
    head.floatMark = le::getSigned16(header + 2 * (WORD_FLOAT_MARK - 1));
    head.sampleCount = le::getSigned16(header + 2 * (WORD_SAMPLE_COUNT - 1));
    head.lastTrace = le::getSigned16(header + 2 * (WORD_LAST_TRACE - 1)) == 1;
    if (head.floatMark != FLOAT_MARK) head.fault = HeadFault::MISSING_FLOAT_MARK;
    else if (head.sampleCount < 0) head.fault = HeadFault::NEGATIVE_SAMPLE_COUNT;
    else head.recordBytes = static_cast<std::int64_t>(HEADER_BYTES) + 4 * static_cast<std::int64_t>(head.sampleCount);
    return head;
}

// Where a walk over a file's records stands. The converter's check of an
// existing output, tavinfo's and tav2segy's walks and tav2segy's copy all
// step with stepRecord, however they read the bytes.
enum class RecordFault { NONE, CUT_HEADER, CUT_SAMPLES, MISSING_FLOAT_MARK, NEGATIVE_SAMPLE_COUNT };

struct RecordWalk {
    std::int64_t records = 0;      // whole records passed
    std::int64_t offset = 0;       // where the next record starts
    std::int64_t lastShotEnd = 0;  // after the last whole record with word 88 = 1; 0 when none
    RecordHead head;               // of the record judged last
    RecordFault fault = RecordFault::NONE;
    std::int64_t present = 0;      // of a cut record: its bytes in the file
};

enum class WalkStep {
    RECORD,  // the record is whole: `head` says what it was, the walk is past it
    MORE,    // more bytes are needed to tell
    END,     // the file ends cleanly here
    FAULT,   // `fault` says what is wrong with record `records` + 1 at `offset`
};

// Judges the record at walk.offset, of whose bytes `present` are known to be
// in the file; `header` holds the first of them, HEADER_BYTES when there are
// so many. `allPresent`: no more bytes follow.
inline WalkStep stepRecord(RecordWalk& walk, const unsigned char* header, std::int64_t present, bool allPresent) {
    constexpr auto headerBytes = static_cast<std::int64_t>(HEADER_BYTES);
    auto fail = [&walk, present](RecordFault fault) {
        walk.fault = fault;
        walk.present = present;
        return WalkStep::FAULT;
    };
    if (present < headerBytes) {
        if (!allPresent) return WalkStep::MORE;
        return present == 0 ? WalkStep::END : fail(RecordFault::CUT_HEADER);
    }
    walk.head = readRecordHead(header);
    if (walk.head.fault == HeadFault::MISSING_FLOAT_MARK) return fail(RecordFault::MISSING_FLOAT_MARK);
    if (walk.head.fault == HeadFault::NEGATIVE_SAMPLE_COUNT) return fail(RecordFault::NEGATIVE_SAMPLE_COUNT);
    if (present < walk.head.recordBytes) return allPresent ? fail(RecordFault::CUT_SAMPLES) : WalkStep::MORE;
    ++walk.records;
    walk.offset += walk.head.recordBytes;
    if (walk.head.lastTrace) walk.lastShotEnd = walk.offset;
    return WalkStep::RECORD;
}

}  // namespace tav
