#pragma once
// What a file is, told from its first bytes and its size.
#include <cstdint>
#include <string>

namespace tavinfo {

enum class InputKind { EMPTY, TAV, SEG2, SEGY, UNKNOWN };

// How far the file's start must be read to tell.
constexpr std::size_t RECOGNITION_BYTES = 3600;

struct Recognition {
    InputKind kind = InputKind::UNKNOWN;
    std::string reason;  // for UNKNOWN: what the start of the file looked like
};

// SEG-2: the block id 0x3A55 in either byte order and a trace pointer table
// that fits the file. TAV: the first record's float mark (word 60 = 0x55AA)
// and a record that fits; a record that does not fit is still TAV, cut, so
// that the walk can say where. SEG-Y: a textual header beginning with 'C'
// (EBCDIC 0xC3 or ASCII 0x43) and a known sample format code in bytes
// 3225-3226. head holds the first min(size, RECOGNITION_BYTES) bytes. A file
// of none of these kinds whose start reads as a Seismic Unix trace header is
// told to try --su (SU has no mark of its own to be recognised by).
Recognition recognizeInput(const std::string& head, std::int64_t size);

// The SEG-Y sample format codes read: 1 IBM float, 2 int32, 3 int16,
// 5 IEEE float, 6 IEEE double.
bool knownSegyFormat(int code);

}  // namespace tavinfo
