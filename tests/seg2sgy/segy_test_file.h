/*
 * Parses a whole seismic file held in memory, so tests can check header fields and samples against
 * expected values. SegyFile::read works out the layout first (byte order, sample width, header
 * blocks per trace, samples per trace), and every trace offset is then computed from it. The field
 * and sample accessors turn a trace number into an offset and go through unsignedAt, the one place
 * where byte order is handled. textualLine stands apart and needs only the raw bytes.
 */
#pragma once
// The tests' own SEG-Y reader: fields by byte number, big-endian (or SU's
// little-endian), the trace header extension of rev 2 included.
#include <cstdint>
#include <cstring>
#include <string>

namespace segytest {

struct SegyFile {
    std::string bytes;
    bool su = false;
    int samples = 0;
    int sampleBytes = 4;
    int headerBlocks = 1;  // 2 with rev 2's extension

    // The bytes and the su flag must be stored before any field is read, because unsignedAt uses
    // both. An SU file has no file header, so its sample count comes from the first trace header,
    // and the defaults of 4-byte samples and one header block stay.
    static SegyFile read(const std::string& bytes, bool su = false) {
        SegyFile file;
        file.bytes = bytes;
        file.su = su;
        if (su) {
            file.samples = static_cast<int>(file.unsignedAt(114, 2));
            return file;
        }
        const int code = static_cast<int>(file.binary(3225, 2));
        file.sampleBytes = code == 3 ? 2 : code == 6 ? 8 : 4;
        file.headerBlocks = file.binary(3507, 4) >= 1 ? 2 : 1;
        file.samples = static_cast<int>(file.unsignedAt(3220, 2));
        // A zero 16-bit count falls back to the 32-bit one.
        if (file.samples == 0) file.samples = static_cast<int>(file.binary(3269, 4));
        return file;
    }

    // Takes an offset from 0, unlike the accessors with a byte parameter, which count from 1. The
    // bytes 12 34 (hex) give 0x1234, or 0x3412 when su is set. Reading past the end throws
    // std::out_of_range.
    std::uint64_t unsignedAt(std::size_t at, int width) const {
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i) {
            const int k = su ? width - 1 - i : i;
            value = (value << 8) | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(k)));
        }
        return value;
    }
    std::int64_t signedAt(std::size_t at, int width) const {
        const std::uint64_t value = unsignedAt(at, width);
        // Moves the field's sign bit to bit 63 so that the right shift copies it back down: with
        // width 2 the shift is 48, and 0xFFFE becomes -2. Width must be 1 to 8.
        const int shift = 64 - 8 * width;
        return static_cast<std::int64_t>(value << shift) >> shift;
    }
    double doubleAt(std::size_t at) const {
        const std::uint64_t bits = unsignedAt(at, 8);
        double value;
        std::memcpy(&value, &bits, 8);
        return value;
    }

    std::size_t firstTrace() const { return su ? 0 : 3600; }
    // All traces are taken to have the same length. With two header blocks and 100 four-byte
    // samples that is 480 + 400 = 880 bytes.
    std::size_t traceBytes() const {
        return 240 * static_cast<std::size_t>(headerBlocks) + static_cast<std::size_t>(samples) * static_cast<std::size_t>(sampleBytes);
    }
    // The division drops an incomplete trace at the end.
    std::size_t traceCount() const { return (bytes.size() - firstTrace()) / traceBytes(); }
    std::size_t traceAt(std::size_t trace) const { return firstTrace() + trace * traceBytes(); }

    std::int64_t binary(int byte, int width) const { return signedAt(static_cast<std::size_t>(byte - 1), width); }
    std::int64_t field(std::size_t trace, int byte, int width) const {
        return signedAt(traceAt(trace) + static_cast<std::size_t>(byte - 1), width);
    }
    std::uint64_t unsignedField(std::size_t trace, int byte, int width) const {
        return unsignedAt(traceAt(trace) + static_cast<std::size_t>(byte - 1), width);
    }
    // Byte 1 here is the first byte after the 240-byte header, so this is meaningful only when
    // headerBlocks is 2; otherwise it would read sample data.
    std::int64_t extension(std::size_t trace, int byte, int width) const {
        return signedAt(traceAt(trace) + 240 + static_cast<std::size_t>(byte - 1), width);
    }
    double extensionDouble(std::size_t trace, int byte) const {
        return doubleAt(traceAt(trace) + 240 + static_cast<std::size_t>(byte - 1));
    }
    std::string text(std::size_t at, std::size_t count) const { return bytes.substr(at, count); }

    double sample(std::size_t trace, std::size_t index) const {
        const std::size_t at = traceAt(trace) + 240 * static_cast<std::size_t>(headerBlocks) +
                               index * static_cast<std::size_t>(sampleBytes);
        // SU has no binary header to hold a format code, so its samples are read as IEEE floats
        // through the default case.
        const int code = su ? 5 : static_cast<int>(binary(3225, 2));
        switch (code) {
        case 2: return static_cast<double>(signedAt(at, 4));
        case 3: return static_cast<double>(signedAt(at, 2));
        case 6: return doubleAt(at);
        // IBM float: a sign bit, a base-16 exponent biased by 64 and a 24-bit fraction. For
        // 0x42640000 the fraction is 0.390625 and the exponent 2, giving 0.390625 * 256 = 100.
        case 1: {
            const std::uint64_t bits = unsignedAt(at, 4);
            const double fraction = static_cast<double>(bits & 0xFFFFFF) / 16777216.0;
            const int exponent = static_cast<int>((bits >> 24) & 0x7F) - 64;
            double value = fraction;
            for (int i = 0; i < exponent; ++i) value *= 16;
            for (int i = 0; i > exponent; --i) value /= 16;
            return (bits & 0x80000000u) != 0 ? -value : value;
        }
        default: {
            const auto bits = static_cast<std::uint32_t>(unsignedAt(at, 4));
            float value;
            std::memcpy(&value, &bits, 4);
            return value;
        }
        }
    }
};

// The textual header's line (from 1) as ASCII, for the characters it uses.
inline std::string textualLine(const std::string& bytes, int line) {
    static const std::string ascii =
        " .<(+|&!$*);-/,%_>?:#@'=\"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Paired with ascii by position, so an entry added to or removed from one must change in the
    // other at the same index.
    static const unsigned char ebcdic[] = {
        0x40, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x60, 0x61, 0x6B, 0x6C, 0x6D, 0x6E,
        0x6F, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92,
        0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xC1, 0xC2, 0xC3,
        0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4,
        0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9,
    };
    std::string text;
    for (std::size_t i = 0; i < 80; ++i) {
        const auto c = static_cast<unsigned char>(bytes.at(static_cast<std::size_t>(line - 1) * 80 + i));
        // Stays for a byte not in the table; '~' is not in ascii, so it can't be mistaken for a
        // decoded character.
        char shown = '~';
        for (std::size_t k = 0; k < sizeof ebcdic; ++k)
            if (ebcdic[k] == c) shown = ascii[k];
        text += shown;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace segytest
