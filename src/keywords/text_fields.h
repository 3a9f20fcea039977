#pragma once
// Texts of the keyword file and of descriptor strings: letter case is ignored
// for A to Z only, and fields are cut at blanks only (a tab is a character).
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

inline char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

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

// The next field of `rest` (runs of blanks are one separator), taken off it.
inline std::optional<std::string_view> nextField(std::string_view& rest) {
    const std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        rest = {};
        return std::nullopt;
    }
    rest.remove_prefix(start);
    const std::size_t end = rest.find(' ');
    const std::string_view field = rest.substr(0, end);
    rest.remove_prefix(field.size());
    return field;
}
