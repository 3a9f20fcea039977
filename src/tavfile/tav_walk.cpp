#include "tavfile/tav_walk.h"

#include <cstdio>

#include "common/little_endian.h"
#include "core/tav_record_head.h"

namespace tavfile {

namespace {

constexpr std::int64_t RECORD_HEADER_BYTES = static_cast<std::int64_t>(HEADER_BYTES);

// Reads up to count bytes; returns how many came.
std::int64_t readBytes(std::istream& in, unsigned char* into, std::int64_t count) {
    in.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(count));
    return static_cast<std::int64_t>(in.gcount());
}

// The bytes from the current position to the end, or -1 when the stream
// cannot tell.
std::int64_t bytesLeft(std::istream& in) {
    const std::istream::pos_type start = in.tellg();
    if (start == std::istream::pos_type(-1)) {
        in.clear();
        return -1;
    }
    in.seekg(0, std::ios::end);
    const std::istream::pos_type end = in.tellg();
    in.seekg(start);
    if (!in || end == std::istream::pos_type(-1)) {
        in.clear();
        in.seekg(start);
        return -1;
    }
    return static_cast<std::int64_t>(end - start);
}

}  // namespace

WalkResult walkTavFile(std::istream& in, const std::function<Visit(const TavRecord&)>& visit, WalkSamples samples) {
    WalkResult result;
    TavRecord record;
    std::array<unsigned char, HEADER_BYTES> header{};
    std::vector<unsigned char> sampleBytes;
    const std::int64_t streamBytes = samples == WalkSamples::SKIP ? bytesLeft(in) : -1;
    const bool skip = streamBytes >= 0;

    auto fail = [&](WalkFault fault, std::string text) {
        result.fault = fault;
        result.faultRecord = record.number;
        result.faultOffset = record.offset;
        result.faultText = std::move(text);
        return result;
    };

    for (;;) {
        record.number = result.records + 1;
        record.offset = result.bytesWalked;

        const std::int64_t headerGot = readBytes(in, header.data(), RECORD_HEADER_BYTES);
        if (in.bad()) return fail(WalkFault::READ_ERROR, "read error");
        if (headerGot == 0) return result;
        if (headerGot < RECORD_HEADER_BYTES) {
            return fail(WalkFault::CUT_HEADER, "is cut short: the file ends at byte " +
                                                   std::to_string(record.offset + headerGot) +
                                                   ", inside its 240-byte header");
        }
        for (int k = 1; k <= HEADER_WORDS; ++k) {
            record.words[static_cast<std::size_t>(k - 1)] = le::getSigned16(header.data() + 2 * (k - 1));
        }

        const RecordHead head = readRecordHead(header.data());
        if (head.fault == HeadFault::MISSING_FLOAT_MARK) {
            std::string text = "float mark (word 60) is " + hex16(head.floatMark) + ", not 0x55AA";
            text += record.number > 1 ? "; the record before may hold a wrong word 58"
                                      : "; is this a TAV SEG-Y file?";
            return fail(WalkFault::MISSING_FLOAT_MARK, text);
        }
        const std::int16_t sampleCount = head.sampleCount;
        if (head.fault == HeadFault::NEGATIVE_SAMPLE_COUNT) {
            return fail(WalkFault::NEGATIVE_SAMPLE_COUNT,
                        "sample count (word 58) is negative: " + std::to_string(sampleCount));
        }

        const std::int64_t sampleByteCount = head.recordBytes - RECORD_HEADER_BYTES;
        std::int64_t samplesGot = 0;
        if (skip) {
            const std::int64_t left = streamBytes - result.bytesWalked - RECORD_HEADER_BYTES;
            samplesGot = left < sampleByteCount ? left : sampleByteCount;
            if (samplesGot == sampleByteCount) in.seekg(sampleByteCount, std::ios::cur);
            if (in.bad() || in.fail()) return fail(WalkFault::READ_ERROR, "read error");
        } else {
            sampleBytes.resize(static_cast<std::size_t>(sampleByteCount));
            samplesGot = readBytes(in, sampleBytes.data(), sampleByteCount);
            if (in.bad()) return fail(WalkFault::READ_ERROR, "read error");
        }
        if (samplesGot < sampleByteCount) {
            return fail(WalkFault::CUT_SAMPLES,
                        "is cut short: it needs " + std::to_string(RECORD_HEADER_BYTES + sampleByteCount) + " bytes (" +
                            std::to_string(sampleCount) + " samples) but the file ends at byte " +
                            std::to_string(record.offset + RECORD_HEADER_BYTES + samplesGot));
        }
        if (skip) {
            record.samples.clear();
        } else {
            record.samples.resize(static_cast<std::size_t>(sampleCount));
            for (std::size_t i = 0; i < record.samples.size(); ++i) {
                record.samples[i] = le::getFloat(sampleBytes.data() + 4 * i);
            }
        }

        ++result.records;
        result.bytesWalked += head.recordBytes;
        if (head.lastTrace) result.lastShotEnd = result.bytesWalked;
        if (visit(record) == Visit::STOP) return result;
    }
}

std::string hex16(std::int16_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(static_cast<std::uint16_t>(value)));
    return text;
}

std::string describeFault(const WalkResult& result) {
    // A cut record reads "record N at byte B is cut short: ...", as the converter names it.
    const bool cut = result.fault == WalkFault::CUT_HEADER || result.fault == WalkFault::CUT_SAMPLES;
    return "record " + std::to_string(result.faultRecord) + " at byte " + std::to_string(result.faultOffset) +
           (cut ? " " : ": ") + result.faultText;
}

}  // namespace tavfile
