#pragma once
// Little-endian values of the input and output files, byte by byte, so that
// nothing depends on the host's byte order. Not every value comes this way:
// the sample loops of the SEG-2 decoding and of the TAV writing copy whole
// runs with memcpy where the host is little-endian, chosen at compile time.
#include <bit>
#include <cstdint>

namespace le {

inline std::uint16_t get16(const unsigned char* p) {
    // The bytes AA 55 give 0x55AA.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t get32(const unsigned char* p) {
    // Each byte is widened before its shift: left as a promoted int, a byte of 0x80 or more
    // shifted by 24 would run into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::uint64_t get64(const unsigned char* p) {
    return static_cast<std::uint64_t>(get32(p)) | (static_cast<std::uint64_t>(get32(p + 4)) << 32);
}

inline std::int16_t getSigned16(const unsigned char* p) { return static_cast<std::int16_t>(get16(p)); }
inline std::int32_t getSigned32(const unsigned char* p) { return static_cast<std::int32_t>(get32(p)); }
inline float getFloat(const unsigned char* p) { return std::bit_cast<float>(get32(p)); }
inline double getDouble(const unsigned char* p) { return std::bit_cast<double>(get64(p)); }

inline void put16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

inline void put32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

inline void put64(unsigned char* p, std::uint64_t v) {
    // The low half goes first, matching get64.
    put32(p, static_cast<std::uint32_t>(v));
    put32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

inline void putFloat(unsigned char* p, float v) { put32(p, std::bit_cast<std::uint32_t>(v)); }
inline void putDouble(unsigned char* p, double v) { put64(p, std::bit_cast<std::uint64_t>(v)); }

}  // namespace le
