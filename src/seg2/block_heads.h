#pragma once
// The heads of the SEG-2 file and trace descriptor blocks: their ids and
// the fields of their first bytes, read here for both readers (the
// converter's, which refuses the other byte order, and the one that
// reports) and for tavinfo's recognition of a file.
#include <cstddef>
#include <cstdint>

namespace seg2 {

constexpr std::uint16_t FILE_BLOCK_ID = 0x3A55;
constexpr std::uint16_t FILE_BLOCK_ID_REVERSED = 0x553A;  // a big-endian file's id, read little-endian
constexpr std::uint16_t TRACE_BLOCK_ID = 0x4422;
constexpr std::uint16_t TRACE_BLOCK_ID_REVERSED = 0x2244;

// Both heads are 32 bytes; a file head's pointers and a trace head's
// strings follow it.
constexpr std::size_t BLOCK_HEAD_BYTES = 32;
// The file head's fields lie in its first 8 bytes (the rest: string
// terminators and reserved bytes), the trace head's in its first 13.
constexpr std::size_t FILE_HEAD_FIELD_BYTES = 8;
constexpr std::size_t TRACE_HEAD_FIELD_BYTES = 13;

// A block's id as its first two bytes read little-endian: one of the ids
// above when the block is what it should be, in one order or the other.
std::uint16_t blockId(const unsigned char* head);

struct FileBlockHead {
    bool isFileBlock = false;  // the id in either byte order; the fields are 0 without it
    bool reversed = false;     // big-endian: every value of the file is read swapped
    std::uint16_t revision = 0;
    std::uint16_t pointerBlockSize = 0;  // M: bytes of the trace pointer sub-block
    std::uint16_t traceCount = 0;        // N
};

// The fields of the first FILE_HEAD_FIELD_BYTES bytes of `head`, in the
// byte order its id gives.
FileBlockHead parseFileBlockHead(const unsigned char* head);

struct TraceBlockHead {
    std::uint16_t id = 0;         // in the file's byte order: TRACE_BLOCK_ID for a trace block
    std::uint16_t blockSize = 0;  // X: the block's bytes, strings included; the data follow it
    std::uint32_t dataSize = 0;
    std::uint32_t sampleCount = 0;
    std::uint8_t formatCode = 0;
};

// The fields of the first TRACE_HEAD_FIELD_BYTES bytes of `head`; reversed
// as the file's head says.
TraceBlockHead parseTraceBlockHead(const unsigned char* head, bool reversed);

// One entry of the file head's trace pointer sub-block: the byte offset of
// a trace descriptor block.
std::uint32_t parseTracePointer(const unsigned char* entry, bool reversed);

}  // namespace seg2
