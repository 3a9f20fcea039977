#pragma once
// What one record header says about its record: every reader of TAV files
// (the converter before it appends, tavinfo and tav2segy) walks the records
// by this judgement, so all of them find the same records and the same fault.
#include <cstdint>

#include "common/little_endian.h"
#include "core/tav_layout.h"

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
