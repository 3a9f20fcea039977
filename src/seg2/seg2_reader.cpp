#include "seg2/seg2_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

#include "cli/letter_case.h"
#include "common/little_endian.h"
#include "seg2/block_heads.h"
#include "seg2/input_file.h"
#include "seg2/sample_decoding.h"
#include "seg2/string_list.h"

namespace seg2 {

namespace {

constexpr auto HEAD_SIZE = static_cast<std::int64_t>(BLOCK_HEAD_BYTES);

// The shift works on a promoted int, so the cast is needed to drop the bits above 16: 0x3A55
// becomes 0x553A.
std::uint16_t swap16(std::uint16_t v) { return static_cast<std::uint16_t>((v >> 8) | (v << 8)); }
std::uint32_t swap32(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// The arguments must match the format as for printf. Text beyond 159 characters is cut off, not
// overrun.
template <typename... Args>
std::string formatted(const char* format, Args... args) {
    char text[160];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// A trace of -1 marks a problem of the file as a whole; otherwise it is the index into the file's
// trace pointers.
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
    // The input keeps just the first error until it is cleared, so one left here would hide later
    // errors and be charged to the wrong trace.
    input.readError = {};
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

// Splits the text of one entry; false when it holds nothing.
bool splitString(std::string_view text, Seg2String& string) {
    // For example "  DELAY 0.5 \r\n" gives keyword "DELAY" and value "0.5". Only blanks are
    // skipped between the two, so a line end right after the keyword stays at the front of the
    // value when more text follows it.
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
    StringWalk walk = boundedStringWalk(at, blockEnd, length, reversed);
    StringEntry entry;
    for (;;) {
        const EntryStep step = nextStringEntry(input, walk, entry);
        if (step == EntryStep::BAD_LENGTH) {
            const auto where = static_cast<long long>(entry.offset);
            note(anomalies, Seg2Problem::STRING_BAD_LENGTH, trace, entry.offset,
                 entry.length == 1
                     ? formatted("string length 1 at byte %lld", where)
                     : formatted("string length %u at byte %lld runs past its block", entry.length, where));
        }
        if (step != EntryStep::ENTRY) return;
        const bool cut = entry.offset + entry.length > walk.fileLength;
        const std::size_t textBytes = entry.length - 2u;
        // An entry that lies whole in the window is split where it lies.
        std::string_view bytes;
        if (const unsigned char* held = viewInput(input, textBytes)) {
            bytes = {reinterpret_cast<const char*>(held), textBytes};
        } else {
            copied.resize(textBytes);
            readInput(input, copied.data(), copied.size());
            bytes = copied;
        }
        const std::size_t nul = bytes.find('\0');
        const std::string_view text = bytes.substr(0, nul);
        Seg2String string;
        const bool holdsText = splitString(text, string);
        if (cut) {
            note(anomalies, Seg2Problem::STRING_CUT, trace, entry.offset,
                 formatted("the file ends inside the string at byte %lld", static_cast<long long>(entry.offset)));
        } else if (nul == std::string::npos && !bytes.empty()) {
            note(anomalies, Seg2Problem::STRING_UNTERMINATED, trace, entry.offset,
                 formatted("the string at byte %lld (%.40s) has no terminator", static_cast<long long>(entry.offset),
                           holdsText ? string.keyword.c_str() : ""));
        }
        if (holdsText) strings.push_back(std::move(string));
        if (cut) return;
    }
}

// Counts the leading samples whose bytes all lie in the first `bytes` bytes. The difference passed
// in may be negative, when the data would start past the end of the file, and that gives 0.
std::uint32_t wholeSamplesBefore(std::uint8_t code, std::uint32_t sampleCount, std::int64_t bytes) {
    if (bytes <= 0 || sampleCount == 0) return 0;
    if (sampleEnd(code, sampleCount - 1) <= bytes) return sampleCount;
    // The largest s with sampleEnd(s - 1) <= bytes.
    std::uint32_t low = 0, high = sampleCount;
    // The first `low` samples are known to be whole and the first `high` are not, which the test
    // above assures at the start. With code 3, 8 samples and 17 bytes, low goes 0, 4, 6 and stays
    // there, as sample 6 ends at 18.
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
// 1600 groups, or 6400 samples.
constexpr std::uint32_t PIECE_GROUPS = PIECE_BYTES / 10;

// A group of code 3 consists of 2-byte words throughout, exponents and mantissas alike, so it is
// swapped like code 1. For the other codes the unit is also the size of one sample, which
// readRange uses to size its pieces.
std::size_t swapUnit(std::uint8_t code) {
    switch (code) {
        case 1:
        case 3: return 2;
        case 5: return 8;
        default: return 4;
    }
}

// The two ranges must not overlap, as __restrict promises the compiler. The words go through
// memcpy because sample data may start at an odd address.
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
            // Each half is swapped by itself and the halves change places, which reverses all
            // eight bytes.
            reverseWords<std::uint64_t>(from, to, words, [](std::uint64_t v) {
                return (std::uint64_t{swap32(static_cast<std::uint32_t>(v))} << 32) |
                       swap32(static_cast<std::uint32_t>(v >> 32));
            });
            break;
    }
    for (std::size_t at = words * unit; at < bytes; ++at) to[at] = from[at];
}

// On a little-endian host the file's bytes are already the value; elsewhere it is put together
// byte by byte and its bits are taken over as T.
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
    // A mantissa of -5 with exponent 3 gives (-5 + 1) * 8 = -32, and -1, the one's complement
    // minus zero, gives 0. The exponent of sample k is in bits 4k to 4k + 3 of the group's first
    // word. The largest product, 32767 * 32768, still fits in 32 bits.
    const std::int32_t mantissa = le::getSigned16(group + 2 + 2 * k);
    const unsigned exponent = (le::get16(group) >> (4 * k)) & 0xFu;
    return static_cast<T>((mantissa + static_cast<std::int32_t>(mantissa < 0)) * (std::int32_t{1} << exponent));
}

// Samples of code 3 from `skip` samples into the group at raw: a negative
// mantissa is one's complement (m + 1), then scaled by two to its exponent.
template <typename T>
void decodeGroups(const unsigned char* __restrict raw, std::size_t skip, T* __restrict values, std::size_t count) {
    // Three steps: single samples up to a group boundary, whole groups, then the rest of the last
    // group. With skip 3 and count 6 that is one sample from the first group, four from the second
    // and one from the third. Exactly count values are written.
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
    // A piece holds at most 8000 samples, of 2-byte data, or 6400 of code 3, so the count fits in
    // 32 bits.
    const auto n = static_cast<std::uint32_t>(count);
    switch (code) {
        case 1: decodeFormat1(raw, values, n, overflowed); break;
        case 2: decodeFormat2(raw, values, n, overflowed); break;
        // decodeFormat3 cannot stand in here: it starts at a group's first sample, writes whole
        // groups past the count, and scales negative mantissas without adding 1.
        case 3: decodeGroups(raw, skip, values, count); break;
        case 4: decodeFormat4(raw, values, n, overflowed); break;
        default: decodeFormat5(raw, values, n, overflowed); break;
    }
}

// The double twin of the function above; readRange gets one or the other by the type of its
// values. Integers of 32 bits stay exact here, where a float would round those beyond 24 bits.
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

// Fills exactly count values from sample `first` on, piece by piece. What the trace or the file
// does not hold becomes 0 and is counted in missingSamples.
template <typename T>
Seg2SampleResult readRange(InputFile& input, const Seg2File& file, const Seg2Trace& trace, std::uint32_t first,
                           std::uint32_t count, T* values) {
    Seg2SampleResult result;
    if (count == 0) return result;
    const std::uint8_t code = trace.formatCode;
    // With 1000 samples in the trace, first 900 and count 200, 100 are wanted, and the other 100
    // are set to zero and counted as missing. A first at or past the end leaves none.
    const std::uint32_t available = first < trace.sampleCount ? trace.sampleCount - first : 0;
    const std::uint32_t wanted = std::min(count, available);
    if (!trace.isTraceBlock || sampleFormat(code) == nullptr || wanted == 0) {
        std::fill_n(values, count, T{0});
        result.missingSamples = count;
        return result;
    }
    std::fill_n(values + wanted, count - wanted, T{0});
    result.missingSamples = count - wanted;
    // An error left from earlier reading is dropped, so readError in the result speaks of this
    // call alone.
    takeReadError(input, nullptr, -1);

    // Two buffers, because the swap may not work in place: its source is either `cut` or the input
    // window, which must stay as the file has it.
    std::array<unsigned char, PIECE_BYTES> cut;
    std::array<unsigned char, PIECE_BYTES> swapped;
    const std::uint64_t end = std::uint64_t{first} + wanted;
    std::uint64_t sample = first;
    while (sample < end) {
        std::uint64_t pieceEnd;
        // Code 3 pieces end on a group boundary even when the range starts inside a group. From
        // sample 5 the piece runs up to sample 6404, and its bytes from 10 to 16010 fill the
        // buffers exactly.
        if (code == 3) pieceEnd = (sample / 4 + PIECE_GROUPS) * 4;
        else pieceEnd = sample + PIECE_BYTES / swapUnit(code);
        pieceEnd = std::min(pieceEnd, end);
        const std::int64_t from = sampleStart(code, sample);
        const auto bytes = static_cast<std::size_t>(sampleEnd(code, pieceEnd - 1) - from);
        // Only code 3 uses this: its piece starts at the group's exponent word, before the first
        // sample asked for.
        const std::size_t skip = static_cast<std::size_t>(sample % 4);
        T* out = values + (sample - first);
        const std::size_t n = static_cast<std::size_t>(pieceEnd - sample);

        seekInput(input, trace.dataOffset + from);
        const unsigned char* raw = viewInput(input, bytes);
        if (raw == nullptr) {
            // Past the end of the file or behind a read error: what came,
            // and zeros from the first sample not wholly read.
            const std::size_t got = readInput(input, cut.data(), bytes);
            // With code 3, a piece from sample 0 to 8 and 17 bytes read, samples 0 to 5 are whole.
            // Zeros go from byte 16, wiping the half-read mantissa of sample 6 but not the
            // exponents that samples 4 and 5 still need. Two samples are added to the missing
            // ones.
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

// Of the N pointers the head gives, those that lie in the pointer sub-block
// and in the file; what keeps the others out is an anomaly of the file.
std::uint32_t pointersToRead(Seg2File& file, bool headWhole) {
    const std::uint32_t room = file.pointerBlockSize / 4u;
    std::uint32_t count = file.traceCount;
    if (room < count) {
        note(file.anomalies, Seg2Problem::TOO_FEW_POINTERS, -1, 4,
             formatted("the pointer sub-block of %u bytes holds %u pointers for %u traces", file.pointerBlockSize,
                       room, file.traceCount));
        count = room;
    }
    const std::int64_t wholePointers = file.length > HEAD_SIZE ? (file.length - HEAD_SIZE) / 4 : 0;
    if (!headWhole) {
        note(file.anomalies, Seg2Problem::FILE_BLOCK_CUT, -1, file.length,
             formatted("the file ends at byte %lld, inside its 32-byte descriptor head",
                       static_cast<long long>(file.length)));
        count = 0;
    } else if (wholePointers < count) {
        note(file.anomalies, Seg2Problem::FILE_BLOCK_CUT, -1, file.length,
             formatted("the file ends at byte %lld, inside its trace pointers (%lld of %u whole)",
                       static_cast<long long>(file.length), static_cast<long long>(wholePointers), count));
        count = static_cast<std::uint32_t>(wholePointers);
    } else if (HEAD_SIZE + file.pointerBlockSize > file.length) {
        note(file.anomalies, Seg2Problem::FILE_BLOCK_CUT, -1, file.length,
             formatted("the file ends at byte %lld, inside its pointer sub-block of %u bytes",
                       static_cast<long long>(file.length), file.pointerBlockSize));
    }
    file.tracesWithoutPointer = headWhole ? file.traceCount - count : 0;
    return count;
}

// For each pointer the first pointer to the same block, so that a block
// many pointers name is read once: by position, then by index.
void findRepeatedPointers(Seg2File& file) {
    const std::size_t count = file.tracePointers.size();
    std::vector<std::uint32_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = static_cast<std::uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const std::uint32_t pa = file.tracePointers[a], pb = file.tracePointers[b];
        return pa != pb ? pa < pb : a < b;
    });
    file.firstNamedAt.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t i = order[k];
        const bool repeated = k > 0 && file.tracePointers[order[k - 1]] == file.tracePointers[i];
        file.firstNamedAt[i] = repeated ? file.firstNamedAt[order[k - 1]] : i;
    }
}

// The strings of a trace block whose head was read; a head cut by the end of
// the file, or a block size smaller than the head, leaves them unread.
void readTraceStrings(InputFile& input, const Seg2File& file, Seg2Trace& trace, int number, bool headWhole) {
    const std::uint32_t pointer = trace.blockOffset;
    const std::int64_t blockEnd = trace.dataOffset;
    if (!headWhole) {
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
        readStrings(input, pointer + HEAD_SIZE, blockEnd, file.length, file.byteReversed, number, trace.strings,
                    trace.anomalies);
    }
}

// Whether the trace's code is one of the formats, and how many of its
// samples the file holds.
void judgeTraceData(const Seg2File& file, Seg2Trace& trace, int number) {
    const std::uint32_t pointer = trace.blockOffset;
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
}

}  // namespace

Seg2File readSeg2File(InputFile& input) {
    Seg2File file;
    takeReadError(input, nullptr, -1);
    measureInputFile(input);
    file.length = input.length;
    unsigned char head[HEAD_SIZE] = {};  // what a short file leaves unread reads 0
    const std::size_t got = readInput(input, head, sizeof head);
    const FileBlockHead block = parseFileBlockHead(head);
    if (got < 2 || !block.isFileBlock) {
        takeReadError(input, &file.anomalies, -1);
        note(file.anomalies, Seg2Problem::NOT_SEG2, -1, 0,
             got < 2 ? std::string("the file is too short for a SEG-2 file descriptor block")
                     : formatted("block id 0x%04x is not a SEG-2 file descriptor block", blockId(head)));
        return file;
    }
    file.isSeg2 = true;
    const bool reversed = block.reversed;
    file.byteReversed = reversed;
    file.revision = block.revision;
    file.pointerBlockSize = block.pointerBlockSize;
    file.traceCount = block.traceCount;

    const std::uint32_t count = pointersToRead(file, got == sizeof head);
    const std::int64_t stringsStart = HEAD_SIZE + file.pointerBlockSize;
    file.tracePointers.resize(count);
    if (count > 0) {
        std::vector<unsigned char> table(4 * std::size_t{count});
        seekInput(input, HEAD_SIZE);
        readInput(input, table.data(), table.size());
        for (std::uint32_t i = 0; i < count; ++i) file.tracePointers[i] = parseTracePointer(table.data() + 4 * i, reversed);
    }
    findRepeatedPointers(file);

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
    if (const std::uint32_t first = index < file.firstNamedAt.size() ? file.firstNamedAt[index] : index; first != index) {
        note(trace.anomalies, Seg2Problem::REPEATED_POINTER, number, 32 + 4 * std::int64_t{number},
             formatted("trace pointer %u names the block of trace %u again", pointer, first + 1));
        return trace;
    }
    const bool reversed = file.byteReversed;
    unsigned char head[HEAD_SIZE] = {};
    seekInput(input, pointer);
    const std::size_t got = readInput(input, head, sizeof head);
    takeReadError(input, &trace.anomalies, number);
    if (got < 2) {
        note(trace.anomalies, Seg2Problem::TRACE_BLOCK_CUT, number, pointer,
             formatted("the file ends at byte %lld, inside the trace block at byte %u",
                       static_cast<long long>(file.length), pointer));
        return trace;
    }
    const TraceBlockHead block = parseTraceBlockHead(head, reversed);
    if (block.id != TRACE_BLOCK_ID) {
        note(trace.anomalies, Seg2Problem::NOT_TRACE_BLOCK, number, pointer,
             block.id == TRACE_BLOCK_ID_REVERSED
                 ? formatted("the trace block at byte %u is in the other byte order", pointer)
                 : formatted("block id 0x%04x at byte %u is not a trace descriptor block", block.id, pointer));
        return trace;
    }
    trace.isTraceBlock = true;
    trace.blockSize = block.blockSize;
    trace.dataSize = block.dataSize;
    trace.sampleCount = block.sampleCount;
    trace.formatCode = block.formatCode;
    trace.dataOffset = std::int64_t{pointer} + trace.blockSize;

    readTraceStrings(input, file, trace, number, got == sizeof head);
    judgeTraceData(file, trace, number);
    takeReadError(input, &trace.anomalies, number);
    return trace;
}

// The caller provides room for sampleCount values; no rounding up to a group of four is needed,
// unlike for decodeSamples.
Seg2SampleResult readSeg2Samples(InputFile& input, const Seg2File& file, const Seg2Trace& trace, double* values) {
    return readRange(input, file, trace, 0, trace.sampleCount, values);
}

Seg2SampleResult readSeg2Samples(InputFile& input, const Seg2File& file, const Seg2Trace& trace, float* values) {
    return readRange(input, file, trace, 0, trace.sampleCount, values);
}

// The range may reach past the trace's samples; the values there become 0 and count as missing.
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

}  // namespace seg2
