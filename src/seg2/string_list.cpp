#include "seg2/string_list.h"

#include <algorithm>

#include "seg2/input_file.h"

namespace seg2 {

StringWalk signedStringWalk(const InputFile& input) {
    StringWalk walk;
    walk.rule = LengthRule::SIGNED;
    walk.at = input.position;
    walk.fileLength = input.length;
    return walk;
}

StringWalk boundedStringWalk(std::int64_t at, std::int64_t blockEnd, std::int64_t fileLength, bool reversed) {
    StringWalk walk;
    walk.rule = LengthRule::BLOCK_BOUNDED;
    walk.reversed = reversed;
    walk.at = at;
    walk.blockEnd = blockEnd;
    walk.fileLength = fileLength;
    return walk;
}

namespace {

// The converter reads on from where the last entry's bytes ended: a read
// that came short leaves the position there.
EntryStep nextSigned(InputFile& input, StringWalk& walk, StringEntry& entry) {
    walk.at = inputPosition(input);
    if (walk.at >= walk.fileLength) return EntryStep::LIST_END;
    entry.offset = walk.at;
    entry.length = readInput16(input);
    const auto length = static_cast<std::int16_t>(entry.length);
    if (length == 0) return EntryStep::TERMINATED;
    if (length < 0 || length == 1) return EntryStep::BAD_LENGTH;
    return EntryStep::ENTRY;
}

// The reporting reader steps by the lengths, whatever a read kept back.
EntryStep nextBounded(InputFile& input, StringWalk& walk, StringEntry& entry) {
    if (walk.at + 2 > std::min(walk.blockEnd, walk.fileLength)) return EntryStep::LIST_END;
    seekInput(input, walk.at);
    entry.offset = walk.at;
    const std::uint16_t word = readInput16(input);
    entry.length = walk.reversed ? static_cast<std::uint16_t>((word >> 8) | (word << 8)) : word;
    if (entry.length == 0) return EntryStep::TERMINATED;
    const std::int64_t entryEnd = walk.at + entry.length;
    const bool cutWithItsBlock = entryEnd > walk.fileLength && walk.blockEnd >= walk.fileLength;
    if (entry.length == 1 || (entryEnd > walk.blockEnd && !cutWithItsBlock)) return EntryStep::BAD_LENGTH;
    walk.at = entryEnd;
    return EntryStep::ENTRY;
}

}  // namespace

EntryStep nextStringEntry(InputFile& input, StringWalk& walk, StringEntry& entry) {
    return walk.rule == LengthRule::SIGNED ? nextSigned(input, walk, entry) : nextBounded(input, walk, entry);
}

}  // namespace seg2
