#pragma once
// The field map: which SEG-Y trace header field each TAV header word feeds.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tav/tav_layout.h"
#include "segy/segy_fields.h"

namespace tav2segy {

using segy::SegyField;
namespace trace_field = segy::trace_field;

struct FieldEntry {
    int line = 0;        // in the map text, from 1
    int word = 0;        // TAV word 1..120; 0 for a constant
    SegyField field;
    std::int32_t constant = 0;
    std::vector<std::pair<std::int16_t, std::int32_t>> translations;  // from, to

    // The field's value for a record with these header words (index k-1).
    std::int32_t value(const std::array<std::int16_t, tav::HEADER_WORDS>& words) const;
};

struct FieldMap {
    std::vector<FieldEntry> entries;  // in map order
};

struct MapError {
    int line = 0;
    std::string text;
};

// Reads a map text; nullopt with error set on the first bad line.
std::optional<FieldMap> parseFieldMap(const std::string& text, MapError& error);

// The map built in, the same text as the installed tav2segy.map.
const std::string& defaultMapText();

}  // namespace tav2segy
