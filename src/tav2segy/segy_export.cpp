#include "tav2segy/segy_export.h"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <istream>
#include <memory>
#include <optional>
#include <streambuf>
#include <system_error>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

#include <segyio/segy.h>

#include "common/little_endian.h"
#include "tav2segy/input_open.h"
#include "tav2segy/output_target.h"
#include "tavfile/tav_walk.h"

namespace tav2segy {

namespace {

constexpr std::size_t TEXT_HEADER_BYTES = SEGY_TEXT_HEADER_SIZE;
constexpr std::size_t BINARY_HEADER_BYTES = SEGY_BINARY_HEADER_SIZE;
constexpr std::size_t TRACE_HEADER_BYTES = SEGY_TRACE_HEADER_SIZE;
constexpr std::size_t MAX_RECORD_BYTES = HEADER_BYTES + 4 * 32767;
// The kernel copies fastest when a buffer's address and the file offset
// agree modulo the page, and a write that ends inside a page costs that page
// again in the next one (measured: 18 % and 15 % of a copy). IN is read in
// 256 KiB pieces into a buffer laid out so, and every write but the last
// ends on a page boundary of the output.
constexpr std::size_t PAGE_BYTES = 4096;
constexpr std::size_t READ_BYTES = std::size_t{1} << 18;
constexpr std::size_t WRITE_BYTES = std::size_t{1} << 18;
constexpr std::size_t IN_BYTES = 2 * READ_BYTES + MAX_RECORD_BYTES + PAGE_BYTES;
constexpr std::size_t OUT_BYTES = WRITE_BYTES + MAX_RECORD_BYTES + PAGE_BYTES;
constexpr int IOVECS_PER_WRITE = 1020;  // below IOV_MAX
constexpr std::uint32_t IBM_LARGEST = 0x7FFFFFFF;
constexpr std::uint32_t IBM_SIGN = 0x80000000;

// What the first walk found out about the records to export.
struct ExportPlan {
    std::int64_t inRecords = 0;   // records in IN
    std::int64_t records = 0;     // records to export
    std::int64_t firstRecord = 0; // number of the first exported record
    std::int16_t samples = 0;     // of the first exported record
    std::int16_t maxSamples = 0;
    std::int64_t firstOtherCount = 0;  // first exported record with another sample count
    std::int16_t otherCount = 0;
    std::int16_t interval = 0;
    std::int64_t firstOtherInterval = 0;
    std::int16_t otherInterval = 0;
    std::int16_t channelCount = 0;
    bool channelCountsAgree = true;
    std::int16_t ssnLow = 0, ssnHigh = 0;
    std::int16_t fileLow = 0, fileHigh = 0;
    std::bitset<65536> ssns;
    std::bitset<65536> fileNumbers;
    std::int64_t dead = 0;
};

std::size_t bitIndex(std::int16_t value) { return static_cast<std::uint16_t>(value); }

bool selected(const ExportOptions& options, std::int64_t number, const std::array<std::int16_t, HEADER_WORDS>& words) {
    if (options.records && !options.records->contains(number)) return false;
    if (options.ssn && words[WORD_SSN - 1] != *options.ssn) return false;
    if (options.fileNumber && words[WORD_FILE_NUMBER - 1] != *options.fileNumber) return false;
    return true;
}

void noteRecord(ExportPlan& plan, const tavfile::TavRecord& record) {
    const std::int16_t samples = record.word(WORD_SAMPLE_COUNT);
    const std::int16_t interval = record.word(WORD_SAMPLE_INTERVAL);
    const std::int16_t channels = record.word(WORD_CHANNEL_COUNT);
    const std::int16_t ssn = record.word(WORD_SSN);
    const std::int16_t file = record.word(WORD_FILE_NUMBER);
    if (plan.records == 0) {
        plan.firstRecord = record.number;
        plan.samples = plan.maxSamples = samples;
        plan.interval = interval;
        plan.channelCount = channels;
        plan.ssnLow = plan.ssnHigh = ssn;
        plan.fileLow = plan.fileHigh = file;
    }
    ++plan.records;
    if (samples != plan.samples && plan.firstOtherCount == 0) {
        plan.firstOtherCount = record.number;
        plan.otherCount = samples;
    }
    if (samples > plan.maxSamples) plan.maxSamples = samples;
    if (interval != plan.interval && plan.firstOtherInterval == 0) {
        plan.firstOtherInterval = record.number;
        plan.otherInterval = interval;
    }
    if (channels != plan.channelCount) plan.channelCountsAgree = false;
    if (ssn < plan.ssnLow) plan.ssnLow = ssn;
    if (ssn > plan.ssnHigh) plan.ssnHigh = ssn;
    if (file < plan.fileLow) plan.fileLow = file;
    if (file > plan.fileHigh) plan.fileHigh = file;
    plan.ssns.set(bitIndex(ssn));
    plan.fileNumbers.set(bitIndex(file));
    if (record.word(WORD_TRACE_KIND) == TRACE_KIND_DEAD) ++plan.dead;
}

// ASCII to EBCDIC (code page 037) for the printable characters; any other
// byte becomes '?'.
unsigned char toEbcdic(unsigned char c) {
    static constexpr char PRINTABLE[] =
        " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
    static constexpr unsigned char CODES[] = {
        0x40, 0x5A, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61,
        0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F,
        0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,
        0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xBA, 0xE0, 0xBB, 0xB0, 0x6D,
        0x79, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96,
        0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xC0, 0x4F, 0xD0, 0xA1,
    };
    static_assert(sizeof PRINTABLE - 1 == sizeof CODES);
    if (c < 0x20 || c > 0x7E) return 0x6F;
    return CODES[c - 0x20];
}

// The text with bytes outside printable ASCII as '?', cut from the front to
// at most width characters.
std::string printable(const std::string& text, std::size_t width) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte >= 0x20 && byte <= 0x7E ? c : '?';
    }
    if (shown.size() > width) shown.replace(0, shown.size() - (width - 3), "...");
    return shown;
}

std::string entryText(const FieldEntry& entry) {
    const std::string bytes = std::to_string(entry.field.start) + "-" + std::to_string(entry.field.last());
    if (entry.word == 0) return bytes + "=" + std::to_string(entry.constant);
    std::string text = std::string("W").append(std::to_string(entry.word)).append(">").append(bytes);
    for (const auto& [from, to] : entry.translations) {
        text.append("(").append(std::to_string(from)).append("=").append(std::to_string(to)).append(")");
    }
    return text;
}

std::array<unsigned char, TEXT_HEADER_BYTES> textualHeader(const std::string& in, const ExportOptions& options,
                                                           const ExportPlan& plan) {
    std::vector<std::string> lines;
    lines.push_back("SEG-Y REV 1 FILE WRITTEN BY TAV2SEGY " SEG2TAV_VERSION " (SEG2TAV) FROM A TAV SEG-Y FILE");
    lines.push_back("INPUT " + printable(in, 70));
    std::string traces = "TRACES " + std::to_string(plan.records) + " OF " + std::to_string(plan.inRecords) +
                         " RECORDS";
    if (options.records || options.ssn || options.fileNumber) {
        traces += ", SELECTED BY";
        if (options.records) {
            traces += " RECORDS " + std::to_string(options.records->first) + "-" +
                      (options.records->last ? std::to_string(options.records->last) : std::string());
        }
        if (options.ssn) traces += " SSN " + std::to_string(*options.ssn);
        if (options.fileNumber) traces += " FILE " + std::to_string(*options.fileNumber);
    }
    lines.push_back(traces);
    lines.push_back("SHOTS " + std::to_string(plan.ssns.count()) + ", SSN " + std::to_string(plan.ssnLow) + "-" +
                    std::to_string(plan.ssnHigh) + ", INPUT FILES " + std::to_string(plan.fileNumbers.count()) +
                    " (NUMBERS " + std::to_string(plan.fileLow) + "-" + std::to_string(plan.fileHigh) + ")");
    lines.push_back("DEAD TRACES " + std::to_string(plan.dead));
    lines.push_back("SAMPLES PER TRACE " + std::to_string(plan.maxSamples) + ", SAMPLE INTERVAL " +
                    std::to_string(plan.interval) + " US");
    if (plan.firstOtherCount != 0) {
        lines.push_back("SHORTER TRACES PADDED WITH ZEROS TO " + std::to_string(plan.maxSamples) + " SAMPLES");
    }
    lines.push_back(options.ibm ? "SAMPLES 4-BYTE IBM FLOATS (FORMAT 1)" : "SAMPLES 4-BYTE IEEE FLOATS (FORMAT 5)");
    lines.push_back("FIELD MAP " + printable(options.mapName, 66) + ": TAV WORD>TRACE HEADER BYTES");
    std::string line;
    std::size_t shown = 0;
    for (const FieldEntry& entry : options.map.entries) {
        const std::string item = entryText(entry);
        if (line.size() + 1 + item.size() > 76) {
            if (lines.size() == 37) break;
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + item;
        ++shown;
    }
    if (shown < options.map.entries.size()) line = "... " + std::to_string(options.map.entries.size() - shown) +
                                                   " MORE ENTRIES IN THE MAP";
    if (!line.empty()) lines.push_back(line);
    while (lines.size() < 38) lines.emplace_back();
    lines.push_back("SEG Y REV1");
    lines.push_back("END TEXTUAL HEADER");

    std::array<unsigned char, TEXT_HEADER_BYTES> header{};
    for (std::size_t i = 0; i < 40; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "C%2zu ", i + 1);
        std::string text = number + lines[i];
        text.resize(80, ' ');
        for (std::size_t k = 0; k < 80; ++k) {
            const auto c = static_cast<unsigned char>(text[k]);
            header[80 * i + k] = options.ascii ? c : toEbcdic(c);
        }
    }
    return header;
}

std::array<char, BINARY_HEADER_BYTES> binaryHeader(const ExportOptions& options, const ExportPlan& plan) {
    std::array<char, BINARY_HEADER_BYTES> header{};
    char* h = header.data();
    segy_set_bfield(h, SEGY_BIN_TRACES, plan.channelCountsAgree ? plan.channelCount : 0);
    segy_set_bfield(h, SEGY_BIN_INTERVAL, plan.interval);
    segy_set_bfield(h, SEGY_BIN_SAMPLES, plan.maxSamples);
    segy_set_bfield(h, SEGY_BIN_FORMAT, options.ibm ? SEGY_IBM_FLOAT_4_BYTE : SEGY_IEEE_FLOAT_4_BYTE);
    segy_set_bfield(h, SEGY_BIN_SEGY_REVISION, 0x0100);
    segy_set_bfield(h, SEGY_BIN_TRACE_FLAG, 1);
    segy_set_bfield(h, SEGY_BIN_EXT_HEADERS, 0);
    return header;
}

// A subnormal float as an IBM float: sign, excess-64 exponent of 16, a
// 24-bit fraction from 1/16 up, rounded to nearest.
std::uint32_t subnormalToIbm(float value) {
    int exponent2 = 0;
    const double fraction2 = std::frexp(std::fabs(static_cast<double>(value)), &exponent2);  // [0.5, 1)
    int exponent16 = exponent2 >= 0 ? (exponent2 + 3) / 4 : -((-exponent2) / 4);
    const double fraction = std::ldexp(fraction2, exponent2 - 4 * exponent16);  // [1/16, 1)
    auto digits = static_cast<std::uint32_t>(std::lround(std::ldexp(fraction, 24)));
    if (digits >= (1u << 24)) {
        digits >>= 4;
        ++exponent16;
    }
    const auto biased = static_cast<std::uint32_t>(exponent16 + 64);
    return (std::signbit(value) ? IBM_SIGN : 0) | biased << 24 | digits;
}

// Little-endian 4-byte values as big-endian, from one buffer into another:
// what segyio's segy_from_native does for IEEE floats, without a call per
// sample. A plain swap loop compiles to one bswap per value at -O2, and a
// vector byte shuffle needs SSSE3 (pshufb); without it the swap is written
// as shifts and masks on 16-byte vectors, which SSE2 has. Returns how many
// values it swapped, a multiple of four.
[[gnu::always_inline]] inline std::size_t swapByShifts(unsigned char* to, const unsigned char* from,
                                                       std::size_t count) {
    using Lanes = std::uint32_t __attribute__((vector_size(16)));
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        Lanes value;
        std::memcpy(&value, from + 4 * i, sizeof value);
        value = ((value & 0x00FF00FFu) << 8) | ((value >> 8) & 0x00FF00FFu);
        value = (value << 16) | (value >> 16);
        std::memcpy(to + 4 * i, &value, sizeof value);
    }
    return i;
}

#if defined(__x86_64__) || defined(__i386__)
constexpr bool X86 = true;
[[gnu::target("ssse3")]] std::size_t swapByShuffle(unsigned char* to, const unsigned char* from, std::size_t count) {
    using Bytes = unsigned char __attribute__((vector_size(16)));
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        Bytes value;
        std::memcpy(&value, from + 4 * i, sizeof value);
        value = __builtin_shufflevector(value, value, 3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
        std::memcpy(to + 4 * i, &value, sizeof value);
    }
    return i;
}
bool hasShuffle() { return __builtin_cpu_supports("ssse3"); }
#else
constexpr bool X86 = false;
std::size_t swapByShuffle(unsigned char*, const unsigned char*, std::size_t) { return 0; }
bool hasShuffle() { return false; }
#endif

void swapInto(unsigned char* to, const unsigned char* from, std::size_t count, bool shuffle) {
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        i = X86 && shuffle ? swapByShuffle(to, from, count) : swapByShifts(to, from, count);
    }
    for (; i < count; ++i) {
        for (std::size_t k = 0; k < 4; ++k) to[4 * i + k] = from[4 * i + 3 - k];
    }
}

// Storage whose start lies on a page boundary.
struct PageAlignedBuffer {
    std::vector<unsigned char> storage;
    unsigned char* data = nullptr;

    explicit PageAlignedBuffer(std::size_t bytes) : storage(bytes + PAGE_BYTES) {
        const auto address = reinterpret_cast<std::uintptr_t>(storage.data());
        data = storage.data() + (PAGE_BYTES - address % PAGE_BYTES) % PAGE_BYTES;
    }
    PageAlignedBuffer(const PageAlignedBuffer&) = delete;
    PageAlignedBuffer& operator=(const PageAlignedBuffer&) = delete;
};

// segyio's own width of a field, found by setting it in a scratch header.
int segyioWidth(int start) {
    char scratch[TRACE_HEADER_BYTES] = {};
    if (segy_set_field(scratch, start, -1) != SEGY_OK) return 0;
    int width = 0;
    for (int i = start - 1; i < static_cast<int>(TRACE_HEADER_BYTES) && scratch[i] != 0; ++i) ++width;
    return width;
}

void putBig(char* header, const SegyField& field, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    char* at = header + field.start - 1;
    for (int i = 0; i < field.width; ++i) {
        at[i] = static_cast<char>(bits >> (8 * (field.width - 1 - i)));
    }
}

// Swaps the given fields of a big-endian trace header into little-endian order.
void toLittleEndian(char* header, const std::vector<SegyField>& fields) {
    for (const SegyField& field : fields) {
        char* at = header + field.start - 1;
        for (int low = 0, high = field.width - 1; low < high; ++low, --high) std::swap(at[low], at[high]);
    }
}

struct Exporter {
    const ExportOptions& options;
    const ExportPlan& plan;
    std::ostream& err;
    std::vector<bool> byHand;  // map entries segyio would write at another width
    const bool shuffle = hasShuffle();
    std::array<char, TRACE_HEADER_BYTES> headerStart{};  // what every trace header starts from
    std::vector<SegyField> writtenFields;                 // the fields a trace header may fill
    PageAlignedBuffer in{IN_BYTES};
    // SEG-Y: headers and converted samples, ready to write; out.data[0] is at
    // a file offset that is a multiple of the page.
    PageAlignedBuffer out{options.format == OutputFormat::SEGY ? OUT_BYTES : 0};
    std::size_t outFilled = 0;
    // SU: the samples leave as they are in IN, beside headers made here.
    std::vector<std::array<char, TRACE_HEADER_BYTES>> headers;
    std::size_t headersUsed = 0;
    std::vector<struct iovec> pieces;
    std::vector<unsigned char> zeros;  // padding
    PageAlignedBuffer carry{options.format == OutputFormat::SU ? 2 * PAGE_BYTES : 0};
    int carryHalf = 0;
    std::uint64_t suWritten = 0;  // bytes
    std::vector<std::pair<std::size_t, std::uint32_t>> nonFinite;  // index, IBM bits
    std::int64_t written = 0;          // records exported so far
    std::int64_t nonFiniteCount = 0;
    std::int64_t firstNonFiniteRecord = 0;

    Exporter(const ExportOptions& o, const ExportPlan& p, std::ostream& e) : options(o), plan(p), err(e) {
        for (const FieldEntry& entry : options.map.entries) {
            byHand.push_back(segyioWidth(entry.field.start) != entry.field.width);
        }
        segy_set_field(headerStart.data(), SEGY_TR_SAMPLE_COUNT, plan.maxSamples);
        segy_set_field(headerStart.data(), SEGY_TR_SAMPLE_INTER, plan.interval);
        // Every other field stays zero, the same in either byte order.
        std::bitset<TRACE_HEADER_BYTES + 1> seen;
        auto note = [&](int start) {
            const std::optional<SegyField> field = segyFieldAt(start);
            if (field && !seen.test(static_cast<std::size_t>(start))) writtenFields.push_back(*field);
            seen.set(static_cast<std::size_t>(start));
        };
        for (const int start : {SEGY_TR_SEQ_LINE, SEGY_TR_SEQ_FILE, SEGY_TR_SAMPLE_COUNT, SEGY_TR_SAMPLE_INTER}) note(start);
        for (const FieldEntry& entry : options.map.entries) note(entry.field.start);
        if (options.format == OutputFormat::SU) {
            headers.resize(IOVECS_PER_WRITE / 2);
            zeros.assign(4 * static_cast<std::size_t>(plan.maxSamples), 0);
        }
    }

    void traceHeader(char* h, const std::array<std::int16_t, HEADER_WORDS>& words) {
        std::memcpy(h, headerStart.data(), TRACE_HEADER_BYTES);
        const auto sequence = static_cast<std::int32_t>(written + 1);
        segy_set_field(h, SEGY_TR_SEQ_LINE, sequence);
        segy_set_field(h, SEGY_TR_SEQ_FILE, sequence);
        for (std::size_t i = 0; i < options.map.entries.size(); ++i) {
            const FieldEntry& entry = options.map.entries[i];
            if (byHand[i]) putBig(h, entry.field, entry.value(words));
            else segy_set_field(h, entry.field.start, entry.value(words));
        }
        if (options.format == OutputFormat::SU) toLittleEndian(h, writtenFields);
    }

    // Native floats as IBM floats, in place.
    void toIbm(unsigned char* bytes, std::size_t count, std::int64_t record) {
        // segyio turns infinities and NaN into ordinary numbers, and a
        // subnormal into a number 2^22 times too large or more: these are
        // converted here.
        nonFinite.clear();
        std::size_t special = 0;
        for (std::size_t i = 0; i < count; ++i) {
            float value;
            std::memcpy(&value, bytes + 4 * i, 4);
            const int kind = std::fpclassify(value);
            if (kind == FP_NORMAL || kind == FP_ZERO) continue;
            if (kind == FP_SUBNORMAL) {
                nonFinite.emplace_back(i, subnormalToIbm(value));
            } else {
                nonFinite.emplace_back(i, kind == FP_NAN ? 0 : (std::signbit(value) ? IBM_SIGN : 0) | IBM_LARGEST);
                ++special;
            }
            std::memset(bytes + 4 * i, 0, 4);
        }
        segy_from_native(SEGY_IBM_FLOAT_4_BYTE, static_cast<long long>(count), bytes);
        for (const auto& [i, ibm] : nonFinite) {
            unsigned char* at = bytes + 4 * i;
            at[0] = static_cast<unsigned char>(ibm >> 24);
            at[1] = static_cast<unsigned char>(ibm >> 16);
            at[2] = static_cast<unsigned char>(ibm >> 8);
            at[3] = static_cast<unsigned char>(ibm);
        }
        if (special != 0) {
            if (nonFiniteCount == 0) firstNonFiniteRecord = record;
            nonFiniteCount += static_cast<std::int64_t>(special);
        }
    }

    // The file headers open the SEG-Y output.
    void startSegy(const unsigned char* text, const char* binary) {
        std::memcpy(out.data, text, TEXT_HEADER_BYTES);
        std::memcpy(out.data + TEXT_HEADER_BYTES, binary, BINARY_HEADER_BYTES);
        outFilled = TEXT_HEADER_BYTES + BINARY_HEADER_BYTES;
    }

    // One SEG-Y record into the output buffer: its header, then its samples
    // converted straight from IN, then any padding.
    void appendSegy(const std::array<std::int16_t, HEADER_WORDS>& words, const unsigned char* samples,
                    std::size_t count, std::int64_t number) {
        unsigned char* at = out.data + outFilled;
        traceHeader(reinterpret_cast<char*>(at), words);
        unsigned char* to = at + TRACE_HEADER_BYTES;
        if (!options.ibm) {
            swapInto(to, samples, count, shuffle);
        } else {
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(to, samples, 4 * count);
            } else {
                for (std::size_t i = 0; i < count; ++i) {
                    const float value = le::getFloat(samples + 4 * i);
                    std::memcpy(to + 4 * i, &value, 4);
                }
            }
            toIbm(to, count, number);
        }
        const std::size_t padding = 4 * (static_cast<std::size_t>(plan.maxSamples) - count);
        std::memset(to + 4 * count, 0, padding);
        outFilled += TRACE_HEADER_BYTES + 4 * count + padding;
    }

    // Writes the whole pages of the output buffer, or at the end all of it,
    // and moves what is left to the front.
    bool writeSegy(int outFd, bool last) {
        const std::size_t bytes = last ? outFilled : outFilled - outFilled % PAGE_BYTES;
        struct iovec piece = {out.data, bytes};
        if (bytes != 0 && !writeAll(outFd, &piece, 1)) return false;
        std::memmove(out.data, out.data + bytes, outFilled - bytes);
        outFilled -= bytes;
        return true;
    }

    void appendSu(const std::array<std::int16_t, HEADER_WORDS>& words, unsigned char* samples, std::size_t count) {
        char* header = headers[headersUsed++].data();
        traceHeader(header, words);
        pieces.push_back({header, TRACE_HEADER_BYTES});
        pieces.push_back({samples, 4 * count});
        if (count < static_cast<std::size_t>(plan.maxSamples)) {
            pieces.push_back({zeros.data(), 4 * (static_cast<std::size_t>(plan.maxSamples) - count)});
        }
    }

    bool suFull() const {
        return pieces.size() + 3 > static_cast<std::size_t>(IOVECS_PER_WRITE) || headersUsed == headers.size();
    }

    // Writes the pieces up to the last page boundary of the output, or at
    // the end all of them. The bytes past the boundary move into a carry
    // buffer (of two, the other may be among the pieces) that starts the
    // next write: the headers are then free again and the input may move.
    bool writeSu(int outFd, bool last) {
        std::size_t total = 0;
        for (const struct iovec& piece : pieces) total += piece.iov_len;
        const std::size_t keep = last ? 0 : std::min(total, static_cast<std::size_t>((suWritten + total) % PAGE_BYTES));
        carryHalf = 1 - carryHalf;
        unsigned char* kept = carry.data + carryHalf * PAGE_BYTES;
        for (std::size_t left = keep; left > 0;) {
            struct iovec& piece = pieces.back();
            const std::size_t take = std::min(left, piece.iov_len);
            piece.iov_len -= take;
            left -= take;
            std::memcpy(kept + left, static_cast<unsigned char*>(piece.iov_base) + piece.iov_len, take);
            if (piece.iov_len == 0) pieces.pop_back();
        }
        const bool ok = pieces.empty() || writeAll(outFd, pieces.data(), static_cast<int>(pieces.size()));
        suWritten += total - keep;
        pieces.clear();
        headersUsed = 0;
        if (keep != 0) pieces.push_back({kept, keep});
        return ok;
    }

    // The second walk: reads IN in pieces and writes the records as they
    // complete. The first walk found the file sound, so any surprise here
    // means IN changed meanwhile.
    bool copyRecords(int inFd, int outFd, std::string& error) {
        const std::string changed = "the input changed while it was being exported";
        // in.data[begin, end) holds IN's bytes from offset `consumed` on, not
        // yet exported.
        std::size_t begin = 0;
        std::size_t end = 0;
        std::int64_t consumed = 0;
        bool atEnd = false;
        std::int64_t number = 0;
        std::array<std::int16_t, HEADER_WORDS> words{};
        for (;;) {
            if (IN_BYTES - end < READ_BYTES) {
                const std::size_t kept = end - begin;
                const std::size_t to = static_cast<std::size_t>(consumed) % PAGE_BYTES;
                std::memmove(in.data + to, in.data + begin, kept);
                begin = to;
                end = to + kept;
            }
            const ssize_t got = read(inFd, in.data + end, READ_BYTES - end % PAGE_BYTES);
            if (got < 0 && errno == EINTR && stopSignal() == 0) continue;
            if (got < 0) {
                error = std::string("read error: ") + std::strerror(errno);
                return false;
            }
            if (got == 0) atEnd = true;
            end += static_cast<std::size_t>(got);

            while (end - begin >= HEADER_BYTES) {
                unsigned char* record = in.data + begin;
                for (int k = 0; k < HEADER_WORDS; ++k) words[static_cast<std::size_t>(k)] = le::getSigned16(record + 2 * k);
                const std::int16_t count = words[WORD_SAMPLE_COUNT - 1];
                if (words[WORD_FLOAT_MARK - 1] != FLOAT_MARK || count < 0) {
                    error = changed;
                    return false;
                }
                const std::size_t bytes = HEADER_BYTES + 4 * static_cast<std::size_t>(count);
                if (end - begin < bytes) break;
                ++number;
                if (selected(options, number, words)) {
                    const bool countFits = count == plan.samples || (options.pad && count <= plan.maxSamples);
                    if (!countFits || words[WORD_SAMPLE_INTERVAL - 1] != plan.interval || written >= plan.records) {
                        error = changed;
                        return false;
                    }
                    unsigned char* samples = record + HEADER_BYTES;
                    const auto sampleCount = static_cast<std::size_t>(count);
                    if (options.format == OutputFormat::SEGY) {
                        appendSegy(words, samples, sampleCount, number);
                        if (outFilled >= WRITE_BYTES && !writeSegy(outFd, false)) return writeFailed(error);
                    } else {
                        appendSu(words, samples, sampleCount);
                        if (suFull() && !writeSu(outFd, false)) return writeFailed(error);
                    }
                    ++written;
                }
                begin += bytes;
                consumed += static_cast<std::int64_t>(bytes);
            }
            // The pieces point into the input buffer, which the next read may move.
            if (!pieces.empty() && !writeSu(outFd, atEnd)) return writeFailed(error);
            if (atEnd) {
                if (begin != end || number != plan.inRecords || written != plan.records) {
                    error = changed;
                    return false;
                }
                if (options.format == OutputFormat::SEGY && !writeSegy(outFd, true)) return writeFailed(error);
                return true;
            }
        }
    }

    static bool writeFailed(std::string& error) {
        error = std::string("write error: ") + std::strerror(errno);
        return false;
    }
};

// IN as the first walk reads it: each read is one pread at a position that
// a seek only moves, so skipping a record's samples costs no system call.
class PositionedReader : public std::streambuf {
public:
    explicit PositionedReader(int fd) : fd_(fd) {}

protected:
    std::streamsize xsgetn(char* into, std::streamsize count) override {
        dropGetArea();
        std::streamsize got = 0;
        while (got < count) {
            const ssize_t n = pread(fd_, into + got, static_cast<std::size_t>(count - got), position_);
            if (n < 0 && errno == EINTR) continue;
            // The stream turns the exception into badbit: a read error.
            if (n < 0) throw std::system_error(errno, std::generic_category());
            if (n == 0) break;
            got += n;
            position_ += n;
        }
        return got;
    }

    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (xsgetn(&single_, 1) != 1) return traits_type::eof();
        setg(&single_, &single_, &single_ + 1);
        return traits_type::to_int_type(single_);
    }

    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override {
        if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
        dropGetArea();
        off_type base = position_;
        if (direction == std::ios_base::beg) base = 0;
        if (direction == std::ios_base::end) {
            struct stat status;
            if (fstat(fd_, &status) != 0) return pos_type(off_type(-1));
            base = status.st_size;
        }
        if (offset < -base) return pos_type(off_type(-1));
        position_ = base + offset;
        return pos_type(position_);
    }

    pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
        return seekoff(off_type(position), std::ios_base::beg, which);
    }

private:
    // A character underflow read ahead goes back to the position.
    void dropGetArea() {
        position_ -= egptr() - gptr();
        setg(nullptr, nullptr, nullptr);
    }

    int fd_;
    off_t position_ = 0;
    char single_ = 0;
};

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) close(fd);
    }
};

void reportStopped(const OutputTarget& target, std::ostream& err) {
    err << "tav2segy: stopped by signal " << stopSignal() << "; "
        << (target.direct ? target.path + " is incomplete" : target.path + " left as it was") << std::endl;
    endBySignal(stopSignal());
}

}  // namespace

int exportTavFile(const std::string& in, const std::string& out, const ExportOptions& options, std::ostream& err) {
    struct stat inStatus;
    std::string inError;
    const int inFd = openInput(in, inStatus, inError);
    if (inFd < 0) {
        err << "tav2segy: " << inError << '\n';
        return EXIT_BAD_FILE;
    }
    const FdCloser closeIn{inFd};

    // The first walk checks the whole file and plans the export, reading
    // only the headers.
    PositionedReader reader(inFd);
    std::istream stream(&reader);
    auto plan = std::make_unique<ExportPlan>();
    const tavfile::WalkResult walk = tavfile::walkTavFile(
        stream,
        [&](const tavfile::TavRecord& record) {
            ++plan->inRecords;
            if (selected(options, record.number, record.words)) noteRecord(*plan, record);
            return tavfile::Visit::CONTINUE;
        },
        tavfile::WalkSamples::SKIP);
    if (!walk.clean()) {
        err << "tav2segy: " << in << ": " << tavfile::describeFault(walk) << '\n';
        return EXIT_BAD_FILE;
    }
    if (plan->records == 0) {
        err << "tav2segy: " << in << ": " << (plan->inRecords == 0 ? "holds no records" : "no records are selected")
            << '\n';
        return EXIT_BAD_FILE;
    }
    if (plan->firstOtherInterval != 0) {
        err << "tav2segy: " << in << ": record " << plan->firstOtherInterval << " has sample interval "
            << plan->otherInterval << " us, record " << plan->firstRecord << " " << plan->interval
            << " us; a SEG-Y file has one interval\n";
        return EXIT_BAD_FILE;
    }
    if (plan->firstOtherCount != 0 && !options.pad) {
        err << "tav2segy: " << in << ": record " << plan->firstOtherCount << " has " << plan->otherCount
            << " samples, record " << plan->firstRecord << " " << plan->samples
            << "; --pad pads shorter traces with zeros to the longest\n";
        return EXIT_BAD_FILE;
    }
    if (stopSignal() != 0) endBySignal(stopSignal());

    OutputTarget target;
    std::string error;
    const OpenOutcome opened = openOutput(out, inStatus, target, error);
    if (opened != OpenOutcome::OPENED) {
        err << "tav2segy: " << error << '\n';
        return opened == OpenOutcome::USAGE ? EXIT_USAGE : EXIT_BAD_FILE;
    }

    auto exporter = std::make_unique<Exporter>(options, *plan, err);
    if (options.format == OutputFormat::SEGY) {
        exporter->startSegy(textualHeader(in, options, *plan).data(), binaryHeader(options, *plan).data());
    }
    if (!exporter->copyRecords(inFd, target.fd, error)) {
        abandonOutput(target);
        if (stopSignal() != 0) reportStopped(target, err);
        err << "tav2segy: " << (target.direct ? target.path : out) << ": " << error
            << (target.direct ? "" : "; " + target.path + " left as it was") << '\n';
        return EXIT_BAD_FILE;
    }
    if (!commitOutput(target, error)) {
        if (stopSignal() != 0) reportStopped(target, err);
        err << "tav2segy: " << error << '\n';
        return EXIT_BAD_FILE;
    }
    if (exporter->nonFiniteCount != 0) {
        err << "tav2segy: warning: " << exporter->nonFiniteCount
            << " infinite or NaN samples written as the largest IBM value with their sign (NaN as 0), the first in"
               " record "
            << exporter->firstNonFiniteRecord << '\n';
    }
    return EXIT_OK;
}

}  // namespace tav2segy
