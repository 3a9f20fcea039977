#pragma once
#include <cstddef>
#include <cstdint>

namespace seg2 {

struct InputFile;

// One SEG-2 sample format: its code, the bytes it reads for ns samples, and
// its conversion of those bytes to floats in one forward pass.
struct SampleFormat {
    std::uint8_t code;
    const char* name;
    std::size_t (*byteCount)(std::uint32_t sampleCount);
    // Decodes ns samples; sets overflowed when a finite value became infinite.
    void (*decode)(const unsigned char* raw, float* samples, std::uint32_t sampleCount, bool& overflowed);
    // Samples whose bytes all lie within the first byteCountRead bytes.
    std::uint32_t (*wholeSamples)(std::size_t bytesRead);
};

// The format of a code from 1 to 5; nullptr for any other code.
const SampleFormat* sampleFormat(std::uint8_t code);

void decodeFormat1(const unsigned char* raw, float* samples, std::uint32_t sampleCount, bool& overflowed);
void decodeFormat2(const unsigned char* raw, float* samples, std::uint32_t sampleCount, bool& overflowed);
void decodeFormat3(const unsigned char* raw, float* samples, std::uint32_t sampleCount, bool& overflowed);
void decodeFormat4(const unsigned char* raw, float* samples, std::uint32_t sampleCount, bool& overflowed);
void decodeFormat5(const unsigned char* raw, float* samples, std::uint32_t sampleCount, bool& overflowed);

struct DecodeResult {
    std::uint32_t missingSamples = 0;  // samples not wholly in the file, decoded as 0.0
    bool overflowed = false;
};

// Where a sample's bytes lie in its data block, for a code from 1 to 5:
// the first byte it reads (code 3: its group's exponent word), the byte
// after the last, and the first of those that the samples before it in
// the block do not also read (code 3: its own mantissa, but for the first
// of a group). A sample is whole when the bytes up to its end are.
std::int64_t sampleStart(std::uint8_t code, std::uint64_t sample);
std::int64_t sampleEnd(std::uint8_t code, std::uint64_t sample);
std::int64_t ownBytesStart(std::uint8_t code, std::uint64_t sample);

// The bytes of a data block of ns samples of a code from 1 to 5; 0 for any
// other code. Whatever ns, the count fits: it is at most 8 times ns.
std::uint64_t dataBlockBytes(std::uint8_t formatCode, std::uint32_t sampleCount);

// Reads the data block at the file's position with one read request and
// decodes it into `samples` (room for ns rounded up to a multiple of 4).
// `raw` has room for the block's bytes (dataBlockBytes) and takes them when
// the block does not lie whole in the input's window.
DecodeResult decodeDataBlock(InputFile& input, std::uint8_t formatCode, std::uint32_t sampleCount, unsigned char* raw,
                             float* samples);

}  // namespace seg2
