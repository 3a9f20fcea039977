#pragma once
// The fields of a SEG-Y revision 1 trace header, by first byte (from 1).
#include <cstdint>
#include <optional>

namespace tav2segy {

struct SegyField {
    int start = 0;  // first byte, from 1
    int width = 0;  // 2 or 4 bytes
    const char* name = "";

    int last() const { return start + width - 1; }
};

// The field that starts at byte start, if any.
std::optional<SegyField> segyFieldAt(int start);

// Every field, in byte order; count fields from FIELDS.
struct SegyFieldTable {
    const SegyField* fields;
    int count;
};
SegyFieldTable segyFields();

// The fields tav2segy fills itself: sequence numbers, sample count and interval.
bool isOwnField(int start);

}  // namespace tav2segy
