#pragma once
// The 3200-byte textual file header: forty 80-column lines, in EBCDIC or
// in ASCII.
#include <array>
#include <string>
#include <vector>

#include "segy/segy_fields.h"

namespace segy {

constexpr std::size_t TEXT_HEADER_LINES = 40;

// ASCII to EBCDIC (code page 037) for the printable characters; any other
// byte becomes '?'.
unsigned char toEbcdic(unsigned char c);

// The text with bytes outside printable ASCII as '?', cut from the front
// (to "..." and its end) to at most width characters.
std::string printableText(const std::string& text, std::size_t width);

// The lines, each after its "C 1 " to "C40 " and cut or padded to 80
// columns; missing lines are blank, lines past the fortieth left out.
std::array<unsigned char, TEXT_HEADER_BYTES> textualHeaderOf(const std::vector<std::string>& lines, bool ascii);

}  // namespace segy
