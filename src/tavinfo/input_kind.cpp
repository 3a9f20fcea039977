#include "tavinfo/input_kind.h"

#include "common/little_endian.h"
#include "seg2/block_heads.h"
#include "segy/segy_fields.h"
#include "tav/tav_layout.h"
#include "tavinfo/seg2_input.h"

namespace tavinfo {

namespace {

constexpr std::size_t SEGY_TEXT_ONLY_BYTES = 3200;

// Unsigned, because a plain char may be signed and 0xC3 would then compare as a negative number.
const unsigned char* bytesOf(const std::string& head) { return reinterpret_cast<const unsigned char*>(head.data()); }

bool looksSeg2(const std::string& head, std::int64_t size) { return looksLikeSeg2(bytesOf(head), head.size(), size); }

bool hasFloatMark(const std::string& head) {
    return head.size() >= 2 * static_cast<std::size_t>(tav::WORD_FLOAT_MARK) &&
           le::getSigned16(bytesOf(head) + 2 * (tav::WORD_FLOAT_MARK - 1)) == tav::FLOAT_MARK;
}

bool looksTav(const std::string& head, std::int64_t size) {
    if (!hasFloatMark(head)) return false;
    const std::int64_t samples = le::getSigned16(bytesOf(head) + 2 * (tav::WORD_SAMPLE_COUNT - 1));
    return samples >= 0 && static_cast<std::int64_t>(tav::HEADER_BYTES) + 4 * samples <= size;
}

bool looksSegy(const std::string& head) {
    if (head.size() < RECOGNITION_BYTES) return false;
    const unsigned char first = bytesOf(head)[0];
    if (first != 0xC3 && first != 0x43) return false;
    // Big-endian as rev 1 has it, or little-endian as rev 2 allows.
    const unsigned char* binary = bytesOf(head) + segy::TEXT_HEADER_BYTES;
    return knownSegyFormat(static_cast<int>(segy::loadBits(binary, segy::binary_field::FORMAT_CODE, segy::ByteOrder::BIG))) ||
           knownSegyFormat(static_cast<int>(segy::loadBits(binary, segy::binary_field::FORMAT_CODE, segy::ByteOrder::LITTLE)));
}

// The longest sample interval taken as plausible, in microseconds.
constexpr std::uint64_t LONGEST_PLAUSIBLE_INTERVAL_US = 50000;

// A Seismic Unix file: traces of a 240-byte header and 4-byte samples, no
// file header, little-endian as SU writes it on a PC. The first header's
// sample count must make the file a whole number of such traces, its
// interval be plausible, and a second header within the bytes read agree.
bool looksSeismicUnix(const std::string& head, std::int64_t size) {
    if (size <= 0 || head.size() < segy::TRACE_HEADER_BYTES) return false;
    const unsigned char* first = bytesOf(head);
    const std::uint64_t samples = segy::loadBits(first, segy::trace_field::SAMPLE_COUNT, segy::ByteOrder::LITTLE);
    const std::uint64_t interval = segy::loadBits(first, segy::trace_field::SAMPLE_INTERVAL, segy::ByteOrder::LITTLE);
    if (samples == 0 || interval == 0 || interval > LONGEST_PLAUSIBLE_INTERVAL_US) return false;
    const std::uint64_t traceBytes = segy::TRACE_HEADER_BYTES + 4 * samples;
    if (static_cast<std::uint64_t>(size) % traceBytes != 0) return false;
    if (head.size() >= traceBytes + segy::TRACE_HEADER_BYTES && static_cast<std::uint64_t>(size) > traceBytes) {
        const unsigned char* second = first + traceBytes;
        return segy::loadBits(second, segy::trace_field::SAMPLE_COUNT, segy::ByteOrder::LITTLE) == samples;
    }
    return true;
}

}  // namespace

bool knownSegyFormat(int code) { return code == 1 || code == 2 || code == 3 || code == 5 || code == 6; }

Recognition recognizeInput(const std::string& head, std::int64_t size) {
    if (size == 0 || (size < 0 && head.empty())) return {InputKind::EMPTY, ""};
    if (looksTav(head, size)) return {InputKind::TAV, ""};
    if (looksSeg2(head, size)) return {InputKind::SEG2, ""};
    if (looksSegy(head)) return {InputKind::SEGY, ""};
    if (hasFloatMark(head)) return {InputKind::TAV, ""};
    // Near misses say what they lack.
    const unsigned char* p = bytesOf(head);
    const seg2::FileBlockHead seg2 = head.size() >= SEG2_HEAD_BYTES ? seg2::parseFileBlockHead(p) : seg2::FileBlockHead{};
    if (seg2.isFileBlock) {
        return {InputKind::UNKNOWN, "has the SEG-2 block id, but its trace pointer table (" +
                                        std::to_string(seg2.pointerBlockSize) + " bytes for " +
                                        std::to_string(seg2.traceCount) + " traces) does not fit the file of " +
                                        std::to_string(size) + " bytes"};
    }
    if (head.size() >= SEGY_TEXT_ONLY_BYTES && head.size() < RECOGNITION_BYTES && (p[0] == 0xC3 || p[0] == 0x43)) {
        return {InputKind::UNKNOWN, "has a SEG-Y textual header, but the file ends after " + std::to_string(head.size()) +
                                        " bytes, before the end of its binary header"};
    }
    if (head.size() >= RECOGNITION_BYTES && (p[0] == 0xC3 || p[0] == 0x43)) {
        return {InputKind::UNKNOWN, "has a SEG-Y textual header, but the sample format code " +
                                        std::to_string(segy::loadBits(p + segy::TEXT_HEADER_BYTES, segy::binary_field::FORMAT_CODE, segy::ByteOrder::BIG)) +
                                        ", which tavinfo does not read (it reads 1, 2, 3, 5 and 6)"};
    }
    std::string reason =
        "not a SEG-2, TAV or SEG-Y file (no SEG-2 block id, no TAV float mark in word 60, no SEG-Y textual "
        "header with a known sample format)";
    if (looksSeismicUnix(head, size)) reason += "; it looks like a Seismic Unix file: try --su";
    return {InputKind::UNKNOWN, reason};
}

}  // namespace tavinfo
