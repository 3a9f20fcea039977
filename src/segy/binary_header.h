#pragma once
// What a 400-byte binary file header of revision 2.0 holds beyond revision 1.
#include "segy/segy_fields.h"

namespace segy {

// Marks a binary header as revision 2.0: its revision bytes, the byte order
// constant, the first trace's offset (no extended textual headers) and the
// count of extensions after every trace header.
void markRevision2(unsigned char* header, int traceExtensions);

}  // namespace segy
