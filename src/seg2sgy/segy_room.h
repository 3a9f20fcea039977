#pragma once
// What seg2sgy takes from the SEG-Y room it shares with tav2segy.
#include "segy/output_target.h"
#include "segy/sample_conversion.h"
#include "segy/segy_fields.h"
#include "segy/textual_header.h"

namespace seg2sgy {
using segy::SegyField;
using segy::segyFieldAt;
using segy::SU_OWN_FIRST_BYTE;
}  // namespace seg2sgy
