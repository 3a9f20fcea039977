/*
 * Builds one TAV trace record in memory, a 240-byte header of 16-bit words followed by 4-byte
 * floats, and moves whole files to and from disk. Records carry no outer framing, so a file of
 * several traces is their strings joined in order.
 */
#pragma once
// Builds TAV SEG-Y records to the byte, as the converter would write them.
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/little_endian.h"

namespace tavtest {

struct TraceFields {
    std::int16_t fileNumber = 1;
    std::int16_t ssn = 1;
    std::int16_t channel = 1;
    std::int16_t kind = 1;
    std::int16_t interval = 250;
    bool last = false;
    std::vector<float> samples{};
    std::map<int, std::int16_t> overrides{};  // header words set after the usual ones
};

inline std::string tavRecord(const TraceFields& fields) {
    std::array<std::int16_t, 121> words{};  // numbered from 1
    words[2] = 24;
    words[6] = fields.fileNumber;
    words[8] = fields.channel;
    words[14] = fields.channel;
    words[15] = fields.kind;
    // The count follows samples; more than 32767 would not fit the signed word.
    words[58] = static_cast<std::int16_t>(fields.samples.size());
    words[59] = fields.interval;
    words[60] = 0x55AA;
    words[88] = fields.last ? 1 : 0;
    words[92] = fields.ssn;
    // Applied last, so an override can replace even the sample count. Keys must stay within 1 to
    // 120 to reach the record.
    for (const auto& [k, value] : fields.overrides) words[static_cast<std::size_t>(k)] = value;

    std::string bytes(240 + 4 * fields.samples.size(), '\0');
    auto* at = reinterpret_cast<unsigned char*>(bytes.data());
    // Word k lies at byte 2 * (k - 1): word 58 at 114, word 120 at 238.
    for (int k = 1; k <= 120; ++k) le::put16(at + 2 * (k - 1), static_cast<std::uint16_t>(words[static_cast<std::size_t>(k)]));
    for (std::size_t i = 0; i < fields.samples.size(); ++i) le::putFloat(at + 240 + 4 * i, fields.samples[i]);
    return bytes;
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace tavtest
