/*
 * Stores the revision 2.0 fields in a binary header the caller owns, all through one lambda that
 * fixes the buffer and its first-byte base.
 */
#include "segy/binary_header.h"

namespace segy {

void markRevision2(unsigned char* header, int traceExtensions) {
    auto store = [&](const SegyField& field, std::int64_t value) {
        storeBigEndian(header, BINARY_HEADER_FIRST_BYTE, field, value);
    };
    store(binary_field::MAJOR_REVISION, 2);
    store(binary_field::MINOR_REVISION, 0);
    store(binary_field::BYTE_ORDER_CONSTANT, BYTE_ORDER_VALUE);
    store(binary_field::EXTENDED_HEADERS, 0);
    store(binary_field::TRACE_EXTENSIONS, traceExtensions);
    // Without extended textual headers the first trace directly follows the file header.
    store(binary_field::FIRST_TRACE_OFFSET, static_cast<std::int64_t>(FILE_HEADER_BYTES));
}

}  // namespace segy
