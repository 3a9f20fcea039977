#pragma once
// What seg2sgy takes from the SEG-Y parts shared with tav2segy: the field
// table, the EBCDIC table, the IBM conversion and the output target.
#include "tav2segy/output_target.h"
#include "tav2segy/sample_conversion.h"
#include "tav2segy/segy_fields.h"
#include "tav2segy/textual_header.h"

namespace seg2sgy {
using tav2segy::SegyField;
using tav2segy::segyFieldAt;
using tav2segy::SU_OWN_FIRST_BYTE;
}  // namespace seg2sgy
