#include "segy/binary_header.h"

namespace segy {

void markRevision2(unsigned char* header, int traceExtensions) {
    store(header, binary_field::MAJOR_REVISION, 2);
    store(header, binary_field::MINOR_REVISION, 0);
    store(header, binary_field::BYTE_ORDER_CONSTANT, BYTE_ORDER_VALUE);
    store(header, binary_field::EXTENDED_HEADERS, 0);
    store(header, binary_field::TRACE_EXTENSIONS, traceExtensions);
    store(header, binary_field::FIRST_TRACE_OFFSET, static_cast<std::int64_t>(FILE_HEADER_BYTES));
}

}  // namespace segy
