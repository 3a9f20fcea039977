#include "seg2/seg2_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

#include "cli/letter_case.h"
#include "common/little_endian.h"
#include "seg2/file_descriptor.h"
#include "seg2/input_file.h"
#include "seg2/sample_decoding.h"
#include "seg2/trace_descriptor.h"

namespace {

constexpr std::int64_t HEAD_SIZE = 32;

std::uint16_t swap16(std::uint16_t v) { return static_cast<std::uint16_t>((v >> 8) | (v << 8)); }
std::uint32_t swap32(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

std::uint16_t get16(const unsigned char* p, bool reversed) {
    const std::uint16_t v = le::get16(p);
    return reversed ? swap16(v) : v;
}
std::uint32_t get32(const unsigned char* p, bool reversed) {
    const std::uint32_t v = le::get32(p);
    return reversed ? swap32(v) : v;
}

template <typename... Args>
std::string formatted(const char* format, Args... args) {
    char text[160];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

void note(std::vector<Seg2Anomaly>& anomalies, Seg2Problem problem, int trace, std::int64_t offset,
          std::string detail) {
    anomalies.push_back({problem, trace, offset, std::move(detail)});
}

// A read error the window kept for its caller: taken here, so the next
// reading starts clean.
void takeReadError(InputFile& input, std::vector<Seg2Anomaly>* anomalies, int trace) {
    if (!input.readError) return;
    if (anomalies != nullptr)
        note(*anomalies, Seg2Problem::READ_ERROR, trace, input.position, "read error: " + input.readError.text);
    input.readError = {};
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

// Splits the text of one entry; false when it holds nothing.
bool splitString(std::string_view text, Seg2String& string) {
    std::size_t at = 0;
    while (at < text.size() && (isBlank(text[at]) || isLineEnd(text[at]))) ++at;
    std::size_t keywordEnd = at;
    while (keywordEnd < text.size() && !isBlank(text[keywordEnd]) && !isLineEnd(text[keywordEnd])) ++keywordEnd;
    if (keywordEnd == at) return false;
    std::size_t valueStart = keywordEnd;
    while (valueStart < text.size() && isBlank(text[valueStart])) ++valueStart;
    std::size_t valueEnd = text.size();
    while (valueEnd > valueStart && (isBlank(text[valueEnd - 1]) || isLineEnd(text[valueEnd - 1]))) --valueEnd;
    string.keyword.assign(text.substr(at, keywordEnd - at));
    string.value.assign(text.substr(valueStart, valueEnd - valueStart));
    return true;
}

// The list of entries from `at`, within its block (which ends at blockEnd)
// and within the file. A list that fills its block, or reaches a cut
// block's end, just ends: the block's own anomaly tells of the cut.
void readStrings(InputFile& input, std::int64_t at, std::int64_t blockEnd, std::int64_t length, bool reversed,
                 int trace, std::vector<Seg2String>& strings, std::vector<Seg2Anomaly>& anomalies) {
    std::string copied;
    while (at + 2 <= std::min(blockEnd, length)) {
        unsigned char word[2];
        seekInput(input, at);
        readInput(input, word, 2);
        const std::uint16_t entryLength = get16(word, reversed);
        if (entryLength == 0) return;
        const std::int64_t entryEnd = at + entryLength;
        if (entryLength == 1 || (entryEnd > blockEnd && !(entryEnd > length && blockEnd >= length))) {
            note(anomalies, Seg2Problem::STRING_BAD_LENGTH, trace, at,
                 entryLength == 1 ? formatted("string length 1 at byte %lld", static_cast<long long>(at))
                                  : formatted("string length %u at byte %lld runs past its block", entryLength,
                                              static_cast<long long>(at)));
            return;
        }
        const bool cut = entryEnd > length;
        // An entry that lies whole in the window is split where it lies.
        std::string_view bytes;
        if (const unsigned char* held = viewInput(input, entryLength - 2u)) {
            bytes = {reinterpret_cast<const char*>(held), entryLength - 2u};
        } else {
            copied.resize(entryLength - 2u);
            readInput(input, copied.data(), copied.size());
            bytes = copied;
        }
        const std::size_t nul = bytes.find('\0');
        const std::string_view text = bytes.substr(0, nul);
        Seg2String string;
        const bool holdsText = splitString(text, string);
        if (cut) {
            note(anomalies, Seg2Problem::STRING_CUT, trace, at,
                 formatted("the file ends inside the string at byte %lld", static_cast<long long>(at)));
        } else if (nul == std::string::npos && !bytes.empty()) {
            note(anomalies, Seg2Problem::STRING_UNTERMINATED, trace, at,
                 formatted("the string at byte %lld (%.40s) has no terminator", static_cast<long long>(at),
                           holdsText ? string.keyword.c_str() : ""));
        }
        if (holdsText) strings.push_back(std::move(string));
        if (cut) return;
        at = entryEnd;
    }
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

// Where a sample's bytes begin that it needs beyond what earlier samples
// of its range needed (code 3: its mantissa, or its group's exponent word).
std::int64_t ownBytesStart(std::uint8_t code, std::uint64_t sample) {
    if (code == 3 && sample % 4 != 0) return static_cast<std::int64_t>(sample / 4 * 10 + 2 + 2 * (sample % 4));
    return sampleStart(code, sample);
}

std::uint32_t wholeSamplesBefore(std::uint8_t code, std::uint32_t sampleCount, std::int64_t bytes) {
    if (bytes <= 0 || sampleCount == 0) return 0;
    if (sampleEnd(code, sampleCount - 1) <= bytes) return sampleCount;
    // The largest s with sampleEnd(s - 1) <= bytes.
    std::uint32_t low = 0, high = sampleCount;
    while (high - low > 1) {
        const std::uint32_t middle = low + (high - low) / 2;
        if (sampleEnd(code, middle - 1) <= bytes) low = middle;
        else high = middle;
    }
    return low;
}

// Bytes of one piece: a multiple of every element and of a 10-byte group,
// well inside the input window.
constexpr std::size_t PIECE_BYTES = 16000;
constexpr std::uint32_t PIECE_GROUPS = PIECE_BYTES / 10;

std::size_t swapUnit(std::uint8_t code) {
    switch (code) {
        case 1:
        case 3: return 2;
        case 5: return 8;
        default: return 4;
    }
}

template <typename Word, typename Swap>
void reverseWords(const unsigned char* __restrict from, unsigned char* __restrict to, std::size_t words, Swap swap) {
    for (std::size_t i = 0; i < words; ++i) {
        Word word;
        std::memcpy(&word, from + sizeof(Word) * i, sizeof word);
        word = swap(word);
        std::memcpy(to + sizeof(Word) * i, &word, sizeof word);
    }
}

// The little-endian twin of big-endian sample bytes; whole words by memcpy
// and a swap the compiler turns into vector shuffles.
void reverseInto(const unsigned char* from, unsigned char* to, std::size_t bytes, std::size_t unit) {
    const std::size_t words = bytes / unit;
    switch (unit) {
        case 2: reverseWords<std::uint16_t>(from, to, words, swap16); break;
        case 4: reverseWords<std::uint32_t>(from, to, words, swap32); break;
        default:
            reverseWords<std::uint64_t>(from, to, words, [](std::uint64_t v) {
                return (std::uint64_t{swap32(static_cast<std::uint32_t>(v))} << 32) |
                       swap32(static_cast<std::uint32_t>(v >> 32));
            });
            break;
    }
    for (std::size_t at = words * unit; at < bytes; ++at) to[at] = from[at];
}

template <typename T>
T loadValue(const unsigned char* p) {
    T value;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, p, sizeof value);
    } else if constexpr (sizeof(T) == 2) {
        value = std::bit_cast<T>(le::get16(p));
    } else if constexpr (sizeof(T) == 4) {
        value = std::bit_cast<T>(le::get32(p));
    } else {
        value = std::bit_cast<T>(le::get64(p));
    }
    return value;
}

template <typename T>
T groupSample(const unsigned char* group, unsigned k) {
    const std::int32_t mantissa = le::getSigned16(group + 2 + 2 * k);
    const unsigned exponent = (le::get16(group) >> (4 * k)) & 0xFu;
    return static_cast<T>((mantissa + static_cast<std::int32_t>(mantissa < 0)) * (std::int32_t{1} << exponent));
}

// Samples of code 3 from `skip` samples into the group at raw: a negative
// mantissa is one's complement (m + 1), then scaled by two to its exponent.
template <typename T>
void decodeGroups(const unsigned char* __restrict raw, std::size_t skip, T* __restrict values, std::size_t count) {
    std::size_t j = 0;
    for (; j < count && (skip + j) % 4 != 0; ++j)
        values[j] = groupSample<T>(raw + (skip + j) / 4 * 10, static_cast<unsigned>((skip + j) % 4));
    const unsigned char* group = raw + (skip + j) / 4 * 10;
    for (; j + 4 <= count; j += 4, group += 10)
        for (unsigned k = 0; k < 4; ++k) values[j + k] = groupSample<T>(group, k);
    for (unsigned k = 0; j < count; ++j, ++k) values[j] = groupSample<T>(group, k);
}

void decodeLittleEndian(std::uint8_t code, const unsigned char* raw, std::size_t skip, float* values,
                        std::size_t count) {
    bool overflowed = false;
    const auto n = static_cast<std::uint32_t>(count);
    switch (code) {
        case 1: decodeFormat1(raw, values, n, overflowed); break;
        case 2: decodeFormat2(raw, values, n, overflowed); break;
        case 3: decodeGroups(raw, skip, values, count); break;
        case 4: decodeFormat4(raw, values, n, overflowed); break;
        default: decodeFormat5(raw, values, n, overflowed); break;
    }
}

void decodeLittleEndian(std::uint8_t code, const unsigned char* __restrict raw, std::size_t skip,
                        double* __restrict values, std::size_t count) {
    switch (code) {
        case 1:
            for (std::size_t i = 0; i < count; ++i) values[i] = loadValue<std::int16_t>(raw + 2 * i);
            break;
        case 2:
            for (std::size_t i = 0; i < count; ++i) values[i] = loadValue<std::int32_t>(raw + 4 * i);
            break;
        case 3: decodeGroups(raw, skip, values, count); break;
        case 4:
            for (std::size_t i = 0; i < count; ++i) values[i] = loadValue<float>(raw + 4 * i);
            break;
        default:
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(values, raw, 8 * count);
            } else {
                for (std::size_t i = 0; i < count; ++i) values[i] = loadValue<double>(raw + 8 * i);
            }
            break;
    }
}

template <typename T>
Seg2SampleResult readRange(InputFile& input, const Seg2File& file, const Seg2Trace& trace, std::uint32_t first,
                           std::uint32_t count, T* values) {
    Seg2SampleResult result;
    if (count == 0) return result;
    const std::uint8_t code = trace.formatCode;
    const std::uint32_t available = first < trace.sampleCount ? trace.sampleCount - first : 0;
    const std::uint32_t wanted = std::min(count, available);
    if (!trace.isTraceBlock || sampleFormat(code) == nullptr || wanted == 0) {
        std::fill_n(values, count, T{0});
        result.missingSamples = count;
        return result;
    }
    std::fill_n(values + wanted, count - wanted, T{0});
    result.missingSamples = count - wanted;
    takeReadError(input, nullptr, -1);

    std::array<unsigned char, PIECE_BYTES> cut;
    std::array<unsigned char, PIECE_BYTES> swapped;
    const std::uint64_t end = std::uint64_t{first} + wanted;
    std::uint64_t sample = first;
    while (sample < end) {
        std::uint64_t pieceEnd;
        if (code == 3) pieceEnd = (sample / 4 + PIECE_GROUPS) * 4;
        else pieceEnd = sample + PIECE_BYTES / swapUnit(code);
        pieceEnd = std::min(pieceEnd, end);
        const std::int64_t from = sampleStart(code, sample);
        const auto bytes = static_cast<std::size_t>(sampleEnd(code, pieceEnd - 1) - from);
        const std::size_t skip = static_cast<std::size_t>(sample % 4);
        T* out = values + (sample - first);
        const std::size_t n = static_cast<std::size_t>(pieceEnd - sample);

        seekInput(input, trace.dataOffset + from);
        const unsigned char* raw = viewInput(input, bytes);
        if (raw == nullptr) {
            // Past the end of the file or behind a read error: what came,
            // and zeros from the first sample not wholly read.
            const std::size_t got = readInput(input, cut.data(), bytes);
            std::uint64_t whole = sample;
            while (whole < pieceEnd && sampleEnd(code, whole) - from <= static_cast<std::int64_t>(got)) ++whole;
            if (whole < pieceEnd) {
                const auto zeroFrom = static_cast<std::size_t>(ownBytesStart(code, whole) - from);
                std::memset(cut.data() + zeroFrom, 0, bytes - zeroFrom);
                result.missingSamples += static_cast<std::uint32_t>(pieceEnd - whole);
            }
            raw = cut.data();
        }
        if (file.byteReversed) {
            reverseInto(raw, swapped.data(), bytes, swapUnit(code));
            raw = swapped.data();
        }
        decodeLittleEndian(code, raw, skip, out, n);
        sample = pieceEnd;
    }
    if (input.readError) {
        result.readError = true;
        takeReadError(input, nullptr, -1);
    }
    return result;
}

}  // namespace

Seg2File readSeg2File(InputFile& input) {
    Seg2File file;
    takeReadError(input, nullptr, -1);
    measureInputFile(input);
    file.length = input.length;
    unsigned char head[HEAD_SIZE];
    const std::size_t got = readInput(input, head, sizeof head);
    const std::uint16_t id = le::get16(head);
    if (got < 2 || (id != FILE_BLOCK_ID && id != FILE_BLOCK_ID_REVERSED)) {
        takeReadError(input, &file.anomalies, -1);
        note(file.anomalies, Seg2Problem::NOT_SEG2, -1, 0,
             got < 2 ? std::string("the file is too short for a SEG-2 file descriptor block")
                     : formatted("block id 0x%04x is not a SEG-2 file descriptor block", id));
        return file;
    }
    file.isSeg2 = true;
    const bool reversed = id == FILE_BLOCK_ID_REVERSED;
    file.byteReversed = reversed;
    file.revision = get16(head + 2, reversed);
    file.pointerBlockSize = get16(head + 4, reversed);
    file.traceCount = get16(head + 6, reversed);

    const std::uint32_t room = file.pointerBlockSize / 4u;
    std::uint32_t count = file.traceCount;
    if (room < count) {
        note(file.anomalies, Seg2Problem::TOO_FEW_POINTERS, -1, 4,
             formatted("the pointer sub-block of %u bytes holds %u pointers for %u traces", file.pointerBlockSize,
                       room, file.traceCount));
        count = room;
    }
    const std::int64_t wholePointers = file.length > HEAD_SIZE ? (file.length - HEAD_SIZE) / 4 : 0;
    const std::int64_t stringsStart = HEAD_SIZE + file.pointerBlockSize;
    if (got < sizeof head) {
        note(file.anomalies, Seg2Problem::FILE_BLOCK_CUT, -1, file.length,
             formatted("the file ends at byte %lld, inside its 32-byte descriptor head",
                       static_cast<long long>(file.length)));
        count = 0;
    } else if (wholePointers < count) {
        note(file.anomalies, Seg2Problem::FILE_BLOCK_CUT, -1, file.length,
             formatted("the file ends at byte %lld, inside its trace pointers (%lld of %u whole)",
                       static_cast<long long>(file.length), static_cast<long long>(wholePointers), count));
        count = static_cast<std::uint32_t>(wholePointers);
    } else if (stringsStart > file.length) {
        note(file.anomalies, Seg2Problem::FILE_BLOCK_CUT, -1, file.length,
             formatted("the file ends at byte %lld, inside its pointer sub-block of %u bytes",
                       static_cast<long long>(file.length), file.pointerBlockSize));
    }

    file.tracePointers.resize(count);
    if (count > 0) {
        std::vector<unsigned char> table(4 * std::size_t{count});
        seekInput(input, HEAD_SIZE);
        readInput(input, table.data(), table.size());
        for (std::uint32_t i = 0; i < count; ++i) file.tracePointers[i] = get32(table.data() + 4 * i, reversed);
    }

    // The file's strings end where its first trace block begins.
    std::int64_t stringsEnd = file.length;
    for (const std::uint32_t pointer : file.tracePointers)
        if (pointer >= stringsStart && pointer < stringsEnd) stringsEnd = pointer;
    readStrings(input, stringsStart, stringsEnd, file.length, reversed, -1, file.strings, file.anomalies);
    takeReadError(input, &file.anomalies, -1);
    return file;
}

Seg2Trace readSeg2Trace(InputFile& input, const Seg2File& file, std::size_t index) {
    Seg2Trace trace;
    if (!file.isSeg2 || index >= file.tracePointers.size()) return trace;
    takeReadError(input, nullptr, -1);
    const int number = static_cast<int>(index);
    const std::uint32_t pointer = file.tracePointers[index];
    trace.blockOffset = pointer;
    if (pointer >= file.length) {
        note(trace.anomalies, Seg2Problem::POINTER_PAST_END, number, pointer,
             formatted("trace pointer %u lies at or past the end of the file (%lld bytes)", pointer,
                       static_cast<long long>(file.length)));
        return trace;
    }
    const bool reversed = file.byteReversed;
    unsigned char head[HEAD_SIZE];
    seekInput(input, pointer);
    const std::size_t got = readInput(input, head, sizeof head);
    takeReadError(input, &trace.anomalies, number);
    if (got < 2) {
        note(trace.anomalies, Seg2Problem::TRACE_BLOCK_CUT, number, pointer,
             formatted("the file ends at byte %lld, inside the trace block at byte %u",
                       static_cast<long long>(file.length), pointer));
        return trace;
    }
    const std::uint16_t id = get16(head, reversed);
    if (id != TRACE_BLOCK_ID) {
        note(trace.anomalies, Seg2Problem::NOT_TRACE_BLOCK, number, pointer,
             id == TRACE_BLOCK_ID_REVERSED
                 ? formatted("the trace block at byte %u is in the other byte order", pointer)
                 : formatted("block id 0x%04x at byte %u is not a trace descriptor block", id, pointer));
        return trace;
    }
    trace.isTraceBlock = true;
    trace.blockSize = get16(head + 2, reversed);
    trace.dataSize = get32(head + 4, reversed);
    trace.sampleCount = get32(head + 8, reversed);
    trace.formatCode = head[12];
    trace.dataOffset = std::int64_t{pointer} + trace.blockSize;

    const std::int64_t blockEnd = trace.dataOffset;
    if (got < sizeof head) {
        note(trace.anomalies, Seg2Problem::TRACE_BLOCK_CUT, number, pointer,
             formatted("the file ends at byte %lld, inside the trace block at byte %u",
                       static_cast<long long>(file.length), pointer));
    } else if (trace.blockSize < HEAD_SIZE) {
        note(trace.anomalies, Seg2Problem::TRACE_BLOCK_CUT, number, pointer,
             formatted("the trace block at byte %u gives a size of %u, less than its 32-byte head", pointer,
                       trace.blockSize));
    } else {
        if (blockEnd > file.length)
            note(trace.anomalies, Seg2Problem::TRACE_BLOCK_CUT, number, pointer,
                 formatted("the file ends at byte %lld, inside the trace block of %u bytes at byte %u",
                           static_cast<long long>(file.length), trace.blockSize, pointer));
        readStrings(input, pointer + HEAD_SIZE, blockEnd, file.length, reversed, number, trace.strings,
                    trace.anomalies);
    }

    if (sampleFormat(trace.formatCode) == nullptr) {
        note(trace.anomalies, Seg2Problem::BAD_FORMAT_CODE, number, pointer + 12,
             formatted("sample format code %u is not 1 to 5", trace.formatCode));
    } else {
        trace.samplesInFile =
            wholeSamplesBefore(trace.formatCode, trace.sampleCount, file.length - trace.dataOffset);
        if (trace.samplesInFile < trace.sampleCount)
            note(trace.anomalies, Seg2Problem::DATA_CUT, number, trace.dataOffset,
                 formatted("%u of %u samples lie past the end of the file", trace.sampleCount - trace.samplesInFile,
                           trace.sampleCount));
    }
    takeReadError(input, &trace.anomalies, number);
    return trace;
}

Seg2SampleResult readSeg2Samples(InputFile& input, const Seg2File& file, const Seg2Trace& trace, double* values) {
    return readRange(input, file, trace, 0, trace.sampleCount, values);
}

Seg2SampleResult readSeg2Samples(InputFile& input, const Seg2File& file, const Seg2Trace& trace, float* values) {
    return readRange(input, file, trace, 0, trace.sampleCount, values);
}

Seg2SampleResult readSeg2SampleRange(InputFile& input, const Seg2File& file, const Seg2Trace& trace,
                                     std::uint32_t first, std::uint32_t count, double* values) {
    return readRange(input, file, trace, first, count, values);
}

Seg2SampleResult readSeg2SampleRange(InputFile& input, const Seg2File& file, const Seg2Trace& trace,
                                     std::uint32_t first, std::uint32_t count, float* values) {
    return readRange(input, file, trace, first, count, values);
}

const Seg2String* findSeg2String(const std::vector<Seg2String>& strings, std::string_view keyword) {
    for (const Seg2String& string : strings)
        if (cli::equalsIgnoringCase(string.keyword, keyword)) return &string;
    return nullptr;
}
