#include "tavfile/tav_walk.h"

#include <cstdio>
#include <optional>

#include "common/little_endian.h"
#include "tav/tav_record_head.h"

namespace tavfile {

namespace {

constexpr std::int64_t RECORD_HEADER_BYTES = static_cast<std::int64_t>(tav::HEADER_BYTES);

// Reads up to count bytes; returns how many came.
std::int64_t readBytes(std::istream& in, unsigned char* into, std::int64_t count) {
    // A short read sets the fail state but not bad, so callers go by the count and test bad() for
    // real errors.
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
        // A failed stream ignores seekg, so the state is cleared before going back. The caller can
        // then still read the stream from where it stood.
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
    std::array<unsigned char, tav::HEADER_BYTES> header{};
    std::vector<unsigned char> sampleBytes;
    const std::int64_t streamBytes = samples == WalkSamples::SKIP ? bytesLeft(in) : -1;
    const bool skip = streamBytes >= 0;
    tav::RecordWalk walk;

    auto fail = [&](WalkFault fault, std::string text) {
        result.fault = fault;
        result.faultRecord = record.number;
        result.faultOffset = record.offset;
        result.faultText = std::move(text);
        return result;
    };
    auto judged = [&](tav::WalkStep step) -> std::optional<WalkResult> {
        if (step != tav::WalkStep::FAULT) return std::nullopt;
        switch (walk.fault) {
            case tav::RecordFault::CUT_HEADER:
                return fail(WalkFault::CUT_HEADER, "is cut short: the file ends at byte " +
                                                       std::to_string(record.offset + walk.present) +
                                                       ", inside its 240-byte header");
            case tav::RecordFault::CUT_SAMPLES:
                return fail(WalkFault::CUT_SAMPLES,
                            "is cut short: it needs " + std::to_string(walk.head.recordBytes) + " bytes (" +
                                std::to_string(walk.head.sampleCount) + " samples) but the file ends at byte " +
                                std::to_string(record.offset + walk.present));
            case tav::RecordFault::MISSING_FLOAT_MARK: {
                std::string text = "float mark (word 60) is " + hex16(walk.head.floatMark) + ", not 0x55AA";
                text += record.number > 1 ? "; the record before may hold a wrong word 58"
                                          : "; is this a TAV SEG-Y file?";
                return fail(WalkFault::MISSING_FLOAT_MARK, text);
            }
            case tav::RecordFault::NEGATIVE_SAMPLE_COUNT:
            case tav::RecordFault::NONE:
                break;
        }
        return fail(WalkFault::NEGATIVE_SAMPLE_COUNT,
                    "sample count (word 58) is negative: " + std::to_string(walk.head.sampleCount));
    };

    for (;;) {
        record.number = walk.records + 1;
        record.offset = walk.offset;

        const std::int64_t headerGot = readBytes(in, header.data(), RECORD_HEADER_BYTES);
        if (in.bad()) return fail(WalkFault::READ_ERROR, "read error");
        // A cut header, or a skipping walk, where the stream's size tells what is there.
        std::int64_t present = headerGot;
        if (skip && headerGot == RECORD_HEADER_BYTES) present = streamBytes - walk.offset;
        tav::WalkStep step = tav::stepRecord(walk, header.data(), present, skip || headerGot < RECORD_HEADER_BYTES);
        if (step == tav::WalkStep::END) return result;
        if (auto fault = judged(step)) return *fault;
        if (step == tav::WalkStep::MORE) {
            const std::int64_t sampleByteCount = walk.head.recordBytes - RECORD_HEADER_BYTES;
            sampleBytes.resize(static_cast<std::size_t>(sampleByteCount));
            const std::int64_t samplesGot = readBytes(in, sampleBytes.data(), sampleByteCount);
            if (in.bad()) return fail(WalkFault::READ_ERROR, "read error");
            step = tav::stepRecord(walk, header.data(), RECORD_HEADER_BYTES + samplesGot, true);
            if (auto fault = judged(step)) return *fault;
        } else if (skip) {
            in.seekg(walk.head.recordBytes - RECORD_HEADER_BYTES, std::ios::cur);
            if (in.bad() || in.fail()) return fail(WalkFault::READ_ERROR, "read error");
        }
        for (int k = 1; k <= tav::HEADER_WORDS; ++k) {
            record.words[static_cast<std::size_t>(k - 1)] = le::getSigned16(header.data() + 2 * (k - 1));
        }
        if (skip) {
            record.samples.clear();
        } else {
            record.samples.resize(static_cast<std::size_t>(walk.head.sampleCount));
            for (std::size_t i = 0; i < record.samples.size(); ++i) {
                record.samples[i] = le::getFloat(sampleBytes.data() + 4 * i);
            }
        }

        result.records = walk.records;
        result.bytesWalked = walk.offset;
        result.lastShotEnd = walk.lastShotEnd;
        if (visit(record) == Visit::STOP) return result;
    }
}

std::string hex16(std::int16_t value) {
    char text[16];
    // Without the step through uint16_t a negative word would widen to eight hex digits; this way
    // -1 gives 0xFFFF.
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
