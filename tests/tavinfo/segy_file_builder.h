#pragma once
// Builds small SEG-Y files to the byte: any sample format and byte order,
// with extended textual headers and trace header extensions.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace segytest {

struct SegyTrace {
    std::int32_t fieldRecord = 1;
    std::int32_t traceNumber = 1;
    std::int32_t ensemble = 0;
    std::int16_t code = 1;
    std::int32_t offset = 0;
    std::int16_t delay = 0;
    std::int16_t interval = 500;
    std::vector<double> samples{};
    double exactInterval = 0;  // extension 1's, where not 0; else the interval
};

struct SegyShape {
    int format = 5;
    bool littleEndian = false;
    bool ascii = false;
    int revision = 0x0100;
    int extendedTextHeaders = 0;
    int traceExtensions = 0;  // rev 2
    bool fixedLength = true;
    std::int16_t binarySamples = 4;
    std::int16_t binaryInterval = 500;
    double exactInterval = 0;  // rev 2's, bytes 3273-3280, where not 0
};

// Writes the low width bytes of value, dropping higher bits. With width 2, 0x0102 becomes 01 02,
// or 02 01 when little. The string must already reach at + width, as it is not grown here.
inline void put(std::string& bytes, std::size_t at, std::uint64_t value, int width, bool little) {
    for (int i = 0; i < width; ++i) {
        const int shift = little ? 8 * i : 8 * (width - 1 - i);
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> shift) & 0xFF);
    }
}

// IBM single precision of a value exactly representable in it.
inline std::uint32_t toIbm(double value) {
    // Zero has to leave early, because the scaling loop below would multiply it by 16 for ever.
    if (value == 0) return 0;
    std::uint32_t sign = value < 0 ? 0x80000000u : 0;
    double magnitude = value < 0 ? -value : value;
    int exponent = 64;
    while (magnitude >= 1) magnitude /= 16, ++exponent;
    while (magnitude < 1.0 / 16) magnitude *= 16, --exponent;
    // The exponent counts powers of 16 from 64 and the fraction has 24 bits. For 1.0 the loops
    // leave 1/16 and 65, giving 0x41100000; -0.5 needs no scaling and gives 0xC0800000.
    return sign | (static_cast<std::uint32_t>(exponent) << 24) | static_cast<std::uint32_t>(magnitude * 16777216.0);
}

inline std::string segyFile(const SegyShape& shape, const std::vector<SegyTrace>& traces) {
    const bool le = shape.littleEndian;
    std::string bytes(3600, '\0');
    const std::string line1 = "C 1 MADE BY THE TEST";
    for (std::size_t i = 0; i < 3200; ++i) bytes[i] = shape.ascii ? ' ' : '\x40';
    for (std::size_t i = 0; i < line1.size(); ++i) {
        const char c = line1[i];
        char ebcdic = '\x40';
        if (c >= 'A' && c <= 'I') ebcdic = static_cast<char>(0xC1 + (c - 'A'));
        else if (c >= 'J' && c <= 'R') ebcdic = static_cast<char>(0xD1 + (c - 'J'));
        else if (c >= 'S' && c <= 'Z') ebcdic = static_cast<char>(0xE2 + (c - 'S'));
        else if (c >= '0' && c <= '9') ebcdic = static_cast<char>(0xF0 + (c - '0'));
        bytes[i] = shape.ascii ? c : ebcdic;
    }
    put(bytes, 3212, 24, 2, le);
    put(bytes, 3216, static_cast<std::uint16_t>(shape.binaryInterval), 2, le);
    put(bytes, 3220, static_cast<std::uint16_t>(shape.binarySamples), 2, le);
    put(bytes, 3224, static_cast<std::uint16_t>(shape.format), 2, le);
    // Major and minor revision: two bytes, whatever the byte order.
    put(bytes, 3500, static_cast<std::uint16_t>(shape.revision), 2, false);
    put(bytes, 3502, shape.fixedLength ? 1 : 0, 2, le);
    put(bytes, 3504, static_cast<std::uint16_t>(shape.extendedTextHeaders), 2, le);
    put(bytes, 3506, static_cast<std::uint32_t>(shape.traceExtensions), 4, le);
    if (shape.exactInterval != 0) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &shape.exactInterval, 8);
        put(bytes, 3272, bits, 8, le);
    }
    bytes += std::string(3200 * static_cast<std::size_t>(shape.extendedTextHeaders), '\x40');
    const std::size_t width = shape.format == 3 ? 2 : shape.format == 6 ? 8 : 4;
    for (const auto& trace : traces) {
        std::string header(240 * (1 + static_cast<std::size_t>(shape.traceExtensions)), '\0');
        put(header, 8, static_cast<std::uint32_t>(trace.fieldRecord), 4, le);
        put(header, 12, static_cast<std::uint32_t>(trace.traceNumber), 4, le);
        put(header, 20, static_cast<std::uint32_t>(trace.ensemble), 4, le);
        put(header, 28, static_cast<std::uint16_t>(trace.code), 2, le);
        put(header, 36, static_cast<std::uint32_t>(trace.offset), 4, le);
        put(header, 108, static_cast<std::uint16_t>(trace.delay), 2, le);
        put(header, 116, static_cast<std::uint16_t>(trace.interval), 2, le);
        if (shape.traceExtensions > 0) {
            // Extension 1 holds the count (the standard header's 0), the
            // interval as a double and its block count; its unassigned
            // bytes a mark that a reader taking them for samples would show.
            double interval = trace.exactInterval != 0 ? trace.exactInterval : trace.interval;
            std::uint64_t bits = 0;
            std::memcpy(&bits, &interval, 8);
            put(header, 240 + 136, static_cast<std::uint32_t>(trace.samples.size()), 4, le);
            put(header, 240 + 144, bits, 8, le);
            put(header, 240 + 156, static_cast<std::uint16_t>(shape.traceExtensions), 2, le);
            for (std::size_t i = 240 + 176; i < 240 + 232; ++i) header[i] = '\x7F';
            std::memcpy(header.data() + 240 + 232, "SEG00001", 8);
        } else {
            put(header, 114, static_cast<std::uint16_t>(trace.samples.size()), 2, le);
        }
        std::string data(width * trace.samples.size(), '\0');
        for (std::size_t i = 0; i < trace.samples.size(); ++i) {
            const double v = trace.samples[i];
            std::uint64_t bits = 0;
            switch (shape.format) {
            case 1: bits = toIbm(v); break;
            case 2: bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(v)); break;
            case 3: bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(v)); break;
            case 6: std::memcpy(&bits, &v, 8); break;
            default: {
                const float f = static_cast<float>(v);
                std::uint32_t fb = 0;
                std::memcpy(&fb, &f, 4);
                bits = fb;
            }
            }
            put(data, width * i, bits, static_cast<int>(width), le);
        }
        bytes += header + data;
    }
    return bytes;
}

}  // namespace segytest
