#include "seg2/block_heads.h"

#include "common/little_endian.h"

namespace seg2 {

namespace {

std::uint16_t get16(const unsigned char* p, bool reversed) {
    const std::uint16_t v = le::get16(p);
    return reversed ? static_cast<std::uint16_t>((v >> 8) | (v << 8)) : v;
}

std::uint32_t get32(const unsigned char* p, bool reversed) {
    const std::uint32_t v = le::get32(p);
    return reversed ? (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24) : v;
}

}  // namespace

std::uint16_t blockId(const unsigned char* head) { return le::get16(head); }

FileBlockHead parseFileBlockHead(const unsigned char* head) {
    FileBlockHead file;
    const std::uint16_t id = blockId(head);
    if (id != FILE_BLOCK_ID && id != FILE_BLOCK_ID_REVERSED) return file;
    file.isFileBlock = true;
    file.reversed = id == FILE_BLOCK_ID_REVERSED;
    file.revision = get16(head + 2, file.reversed);
    file.pointerBlockSize = get16(head + 4, file.reversed);
    file.traceCount = get16(head + 6, file.reversed);
    return file;
}

TraceBlockHead parseTraceBlockHead(const unsigned char* head, bool reversed) {
    TraceBlockHead trace;
    trace.id = get16(head, reversed);
    trace.blockSize = get16(head + 2, reversed);
    trace.dataSize = get32(head + 4, reversed);
    trace.sampleCount = get32(head + 8, reversed);
    trace.formatCode = head[12];
    return trace;
}

std::uint32_t parseTracePointer(const unsigned char* entry, bool reversed) { return get32(entry, reversed); }

}  // namespace seg2
