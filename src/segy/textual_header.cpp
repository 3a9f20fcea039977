/*
 * Builds the textual file header as 40 numbered records of 80 bytes, without line ends, and
 * converts each byte to EBCDIC unless ASCII is asked for. printableText stands apart from that
 * path: it prepares a string for a limited width.
 */
#include "segy/textual_header.h"

#include <cstdio>

namespace segy {

unsigned char toEbcdic(unsigned char c) {
    static constexpr char PRINTABLE[] =
        " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
    static constexpr unsigned char CODES[] = {
        0x40, 0x5A, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61,
        0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F,
        0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,
        0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xBA, 0xE0, 0xBB, 0xB0, 0x6D,
        0x79, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96,
        0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xC0, 0x4F, 0xD0, 0xA1,
    };
    // CODES is indexed by c - 0x20, so 'A' (0x41) takes entry 33. The check proves equal length,
    // not equal order.
    static_assert(sizeof PRINTABLE - 1 == sizeof CODES);
    if (c < 0x20 || c > 0x7E) return 0x6F;
    return CODES[c - 0x20];
}

std::string printableText(const std::string& text, std::size_t width) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte >= 0x20 && byte <= 0x7E ? c : '?';
    }
    // Keeps the last width - 3 characters: 14 characters at width 10 lose their first 7 and gain
    // three dots. The width must be at least 3, or the unsigned subtraction wraps.
    if (shown.size() > width) shown.replace(0, shown.size() - (width - 3), "...");
    return shown;
}

std::array<unsigned char, TEXT_HEADER_BYTES> textualHeaderOf(const std::vector<std::string>& lines, bool ascii) {
    std::array<unsigned char, TEXT_HEADER_BYTES> header{};
    for (std::size_t i = 0; i < TEXT_HEADER_LINES; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "C%2zu ", i + 1);
        std::string text = number + (i < lines.size() ? lines[i] : std::string());
        // The four-character prefix counts towards the 80 columns, so 76 remain for the line's own
        // text.
        text.resize(80, ' ');
        for (std::size_t k = 0; k < 80; ++k) {
            const auto c = static_cast<unsigned char>(text[k]);
            header[80 * i + k] = ascii ? c : toEbcdic(c);
        }
    }
    return header;
}

}  // namespace segy
