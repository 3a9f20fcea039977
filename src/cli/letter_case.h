#pragma once
// Letter case as every program ignores it: for A to Z only, whatever the
// locale (keywords, file names, field names and wildcards are ASCII).
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace cli {

inline char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string upperCased(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = upperAscii(c);
    return upper;
}

inline bool sameLetterIgnoringCase(char a, char b) { return lowerAscii(a) == lowerAscii(b); }

// lowerAscii on each of the eight bytes of a word at once (no carry crosses
// a byte, so the byte order does not matter).
inline std::uint64_t lowerAsciiWord(std::uint64_t word) {
    const std::uint64_t low7 = word & 0x7F7F7F7F7F7F7F7FULL;
    const std::uint64_t atLeastA = low7 + 0x3F3F3F3F3F3F3F3FULL;  // top bit set where low7 >= 'A'
    const std::uint64_t pastZ = low7 + 0x2525252525252525ULL;     // top bit set where low7 > 'Z'
    const std::uint64_t upper = atLeastA & ~pastZ & ~word & 0x8080808080808080ULL;
    return word | (upper >> 2);
}

inline std::uint64_t wordAt(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Matched against every keyword of every descriptor string: most keywords
// differ in the first byte, the others are compared eight bytes at a time.
inline bool beginsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    const std::size_t size = prefix.size();
    if (text.size() < size) return false;
    if (size == 0) return true;
    if (lowerAscii(text[0]) != lowerAscii(prefix[0])) return false;
    if (size < 8) {
        for (std::size_t i = 1; i < size; ++i)
            if (lowerAscii(text[i]) != lowerAscii(prefix[i])) return false;
        return true;
    }
    // Whole words, the last one overlapping its predecessor.
    for (std::size_t i = 0; i + 8 < size; i += 8)
        if (lowerAsciiWord(wordAt(text.data() + i)) != lowerAsciiWord(wordAt(prefix.data() + i))) return false;
    return lowerAsciiWord(wordAt(text.data() + size - 8)) == lowerAsciiWord(wordAt(prefix.data() + size - 8));
}

inline bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && beginsWithIgnoringCase(a, b);
}

}  // namespace cli
