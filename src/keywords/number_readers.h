#pragma once
#include <cstdint>
#include <string_view>

// A decimal integer as the operator and the keyword file write it: blanks and
// tabs skipped, one optional sign, digits up to the first other character,
// accumulated in 32 bits; the low 16 bits, signed, are the value.
std::int16_t readInteger16(std::string_view text);

// A real number: white space skipped, optional sign, digits with an optional
// decimal point, optional exponent after E, e, D or d. No number gives 0.0.
// Independent of the locale; hexadecimal, "inf" and "nan" are not numbers.
double readReal(std::string_view text);
