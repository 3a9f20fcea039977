#pragma once
// The walk over a descriptor block's string list, one entry at a time:
// where each entry lies, how its length word is judged, and where the list
// ends. Each reader gives its own rule for the lengths and reads an entry's
// text bytes itself, into what it keeps them in.
#include <cstdint>

namespace seg2 {

struct InputFile;

enum class LengthRule {
    // The converter's: a signed little-endian length, negative or 1 is bad;
    // each entry follows the bytes of the last as far as they were read,
    // until a zero length or the end of the file, whatever the block says.
    SIGNED,
    // The reporting reader's: unsigned, in the file's byte order, and within
    // the block: 1, or an entry that runs past the block's end, is bad;
    // only in a block the file cuts may an entry run on to the file's end.
    BLOCK_BOUNDED,
};

struct StringWalk {
    LengthRule rule = LengthRule::SIGNED;
    bool reversed = false;
    std::int64_t at = 0;        // where the next entry's length word lies
    std::int64_t blockEnd = 0;  // BLOCK_BOUNDED: where the block ends
    std::int64_t fileLength = 0;
};

// The converter's walk, from the input's position.
StringWalk signedStringWalk(const InputFile& input);
// The reporting reader's, of the list from `at` in a block that ends at
// blockEnd, in a file of fileLength bytes.
StringWalk boundedStringWalk(std::int64_t at, std::int64_t blockEnd, std::int64_t fileLength, bool reversed);

struct StringEntry {
    std::int64_t offset = 0;   // of its length word
    std::uint16_t length = 0;  // as the word gives it: the whole entry, the word included
};

enum class EntryStep {
    ENTRY,       // the input stands at its text: length - 2 bytes for the caller to read
    TERMINATED,  // a zero length
    BAD_LENGTH,  // the entry says which length, where
    LIST_END,    // no room for another length word (SIGNED: the end of the file)
};

// Reads the next entry's length word and judges it by the walk's rule.
EntryStep nextStringEntry(InputFile& input, StringWalk& walk, StringEntry& entry);

}  // namespace seg2
