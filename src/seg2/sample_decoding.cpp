#include "seg2/sample_decoding.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "common/little_endian.h"
#include "seg2/input_file.h"

namespace seg2 {

// The loops count in std::size_t: a 32-bit index could wrap, and that keeps
// the compiler from vectorising them.
void decodeFormat1(const unsigned char* raw, float* samples, std::uint32_t sampleCount, bool&) {
    for (std::size_t i = 0; i < sampleCount; ++i) samples[i] = static_cast<float>(le::getSigned16(raw + 2 * i));
}

namespace {

// Raw bytes and floats never overlap: told so, even -O2 (whose cost model
// takes no loop needing alias checks or an unknown count) converts whole
// chunks with vector instructions.
void decodeChunks2(const unsigned char* __restrict raw, float* __restrict samples, std::size_t chunks) {
    constexpr std::size_t CHUNK = 16;
    for (std::size_t c = 0; c < chunks; ++c, raw += 4 * CHUNK, samples += CHUNK)
        for (std::size_t k = 0; k < CHUNK; ++k) {
            std::int32_t value;
            std::memcpy(&value, raw + 4 * k, 4);
            samples[k] = static_cast<float>(value);
        }
}

}  // namespace

void decodeFormat2(const unsigned char* raw, float* samples, std::uint32_t sampleCount, bool&) {
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        i = sampleCount / 16 * 16;
        decodeChunks2(raw, samples, sampleCount / 16);
    }
    for (; i < sampleCount; ++i) samples[i] = static_cast<float>(le::getSigned32(raw + 4 * i));
}

// Groups of four samples in ten bytes: a word of four exponents, then four
// signed mantissas. A group is always decoded whole; values past ns land in
// the buffer's spare room.
void decodeFormat3(const unsigned char* raw, float* samples, std::uint32_t sampleCount, bool&) {
    for (std::uint32_t i = 0; i < sampleCount; i += 4, raw += 10) {
        const std::uint16_t exponents = le::get16(raw);
        for (unsigned k = 0; k < 4; ++k) {
            const std::int32_t mantissa = le::getSigned16(raw + 2 + 2 * k);
            const std::int32_t scale = std::int32_t{1} << ((exponents >> (4 * k)) & 0xF);
            samples[i + k] = static_cast<float>(mantissa * scale);
        }
    }
}

void decodeFormat4(const unsigned char* raw, float* samples, std::uint32_t sampleCount, bool&) {
    for (std::size_t i = 0; i < sampleCount; ++i) samples[i] = le::getFloat(raw + 4 * i);
}

namespace {

// Doubles at or above this magnitude round to infinity as floats.
constexpr double FLOAT_OVERFLOW_THRESHOLD = 0x1.ffffffp127;

float doubleToFloat(double value, bool& overflowed) {
    if (std::fabs(value) < FLOAT_OVERFLOW_THRESHOLD || std::isnan(value)) return static_cast<float>(value);
    if (std::isfinite(value)) overflowed = true;
    return value < 0 ? -HUGE_VALF : HUGE_VALF;
}

}  // namespace

void decodeFormat5(const unsigned char* raw, float* samples, std::uint32_t sampleCount, bool& overflowed) {
    for (std::size_t i = 0; i < sampleCount; ++i) samples[i] = doubleToFloat(le::getDouble(raw + 8 * i), overflowed);
}

namespace {

template <std::size_t SIZE>
std::size_t fixedByteCount(std::uint32_t sampleCount) {
    return SIZE * sampleCount;
}

template <std::size_t SIZE>
std::uint32_t fixedWholeSamples(std::size_t bytesRead) {
    return static_cast<std::uint32_t>(bytesRead / SIZE);
}

std::size_t groupByteCount(std::uint32_t sampleCount) { return (static_cast<std::size_t>(sampleCount) + 3) / 4 * 10; }

// A sample of a group is whole when the exponent word and its own mantissa are in.
std::uint32_t groupWholeSamples(std::size_t bytesRead) {
    const std::size_t rest = bytesRead % 10;
    const std::size_t inPartialGroup = rest < 4 ? 0 : (rest - 4) / 2 + 1;
    return static_cast<std::uint32_t>(bytesRead / 10 * 4 + inPartialGroup);
}

constexpr SampleFormat SAMPLE_FORMATS[] = {
    {1, "16-bit integer", fixedByteCount<2>, decodeFormat1, fixedWholeSamples<2>},
    {2, "32-bit integer", fixedByteCount<4>, decodeFormat2, fixedWholeSamples<4>},
    {3, "20-bit floating point", groupByteCount, decodeFormat3, groupWholeSamples},
    {4, "IEEE single", fixedByteCount<4>, decodeFormat4, fixedWholeSamples<4>},
    {5, "IEEE double", fixedByteCount<8>, decodeFormat5, fixedWholeSamples<8>},
};

}  // namespace

const SampleFormat* sampleFormat(std::uint8_t code) {
    if (code < 1 || code > 5) return nullptr;
    return &SAMPLE_FORMATS[code - 1];
}

// Code 3 keeps the exponent word of a sample's group and its own mantissa.
std::int64_t sampleStart(std::uint8_t code, std::uint64_t sample) {
    switch (code) {
        case 1: return static_cast<std::int64_t>(2 * sample);
        case 3: return static_cast<std::int64_t>(sample / 4 * 10);
        case 5: return static_cast<std::int64_t>(8 * sample);
        default: return static_cast<std::int64_t>(4 * sample);
    }
}

std::int64_t sampleEnd(std::uint8_t code, std::uint64_t sample) {
    if (code == 3) return static_cast<std::int64_t>(sample / 4 * 10 + 4 + 2 * (sample % 4));
    return sampleStart(code, sample + 1);
}

std::int64_t ownBytesStart(std::uint8_t code, std::uint64_t sample) {
    if (code == 3 && sample % 4 != 0) return static_cast<std::int64_t>(sample / 4 * 10 + 2 + 2 * (sample % 4));
    return sampleStart(code, sample);
}

std::uint64_t dataBlockBytes(std::uint8_t formatCode, std::uint32_t sampleCount) {
    const SampleFormat* format = sampleFormat(formatCode);
    return format != nullptr ? format->byteCount(sampleCount) : 0;
}

DecodeResult decodeDataBlock(InputFile& input, std::uint8_t formatCode, std::uint32_t sampleCount, unsigned char* raw,
                             float* samples) {
    DecodeResult result;
    const SampleFormat* format = sampleFormat(formatCode);
    if (format == nullptr || sampleCount == 0) return result;
    const std::size_t wanted = format->byteCount(sampleCount);
    // A block that lies whole in the input window is decoded where it lies,
    // saving a copy; the raw buffer takes the others.
    if (const unsigned char* block = viewInput(input, wanted)) {
        format->decode(block, samples, sampleCount, result.overflowed);
        return result;
    }
    const std::size_t got = readInput(input, raw, wanted);
    if (got < wanted) {
        // A sample only partly in the file is missing as a whole.
        const std::uint32_t whole = format->wholeSamples(got);
        const std::uint32_t kept = whole < sampleCount ? whole : sampleCount;
        result.missingSamples = sampleCount - kept;
        const auto from = static_cast<std::size_t>(ownBytesStart(formatCode, kept));
        std::memset(raw + from, 0, wanted - from);
    }
    format->decode(raw, samples, sampleCount, result.overflowed);
    return result;
}

}  // namespace seg2
