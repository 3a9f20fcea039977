#include "tav2segy/export_plan.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tav2segy {

namespace {

// Going through the unsigned type gives every 16-bit value its own bit from 0 to 65535: -1 becomes
// 65535 and -32768 becomes 32768. A negative value used directly would index outside the set.
std::size_t bitIndex(std::int16_t value) { return static_cast<std::uint16_t>(value); }

constexpr std::int32_t TRACE_ID_DEAD = 2;

}  // namespace

bool selected(const ExportOptions& options, std::int64_t number, const std::array<std::int16_t, tav::HEADER_WORDS>& words) {
    if (options.records && !options.records->contains(number)) return false;
    if (options.ssn && words[tav::WORD_SSN - 1] != *options.ssn) return false;
    if (options.fileNumber && words[tav::WORD_FILE_NUMBER - 1] != *options.fileNumber) return false;
    return true;
}

void noteRecord(ExportPlan& plan, const tavfile::TavRecord& record, const FieldMap& map) {
    const std::int16_t samples = record.word(tav::WORD_SAMPLE_COUNT);
    const std::int16_t interval = record.word(tav::WORD_SAMPLE_INTERVAL);
    const std::int16_t channels = record.word(tav::WORD_CHANNEL_COUNT);
    const std::int16_t ssn = record.word(tav::WORD_SSN);
    const std::int16_t file = record.word(tav::WORD_FILE_NUMBER);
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
    if (interval <= 0 && plan.firstBadInterval == 0) {
        plan.firstBadInterval = record.number;
        plan.badInterval = interval;
    }
    if (channels != plan.channelCount) plan.channelCountsAgree = false;
    if (ssn < plan.ssnLow) plan.ssnLow = ssn;
    if (ssn > plan.ssnHigh) plan.ssnHigh = ssn;
    if (file < plan.fileLow) plan.fileLow = file;
    if (file > plan.fileHigh) plan.fileHigh = file;
    plan.ssns.set(bitIndex(ssn));
    plan.fileNumbers.set(bitIndex(file));
    for (const FieldEntry& entry : map.entries) {
        if (entry.field.start == trace_field::IDENTIFICATION.start && entry.value(record.words) == TRACE_ID_DEAD) {
            ++plan.dead;
        }
    }
}

std::streamsize PositionedReader::xsgetn(char* into, std::streamsize count) {
    // A character that underflow read but nobody consumed still lies before the caller's position;
    // without this step the read would skip it.
    dropGetArea();
    const auto wanted = static_cast<std::size_t>(count);
    if (wanted < WINDOW_BYTES) {
        // The request must lie wholly in the window, or the window is refilled from the position.
        // With a window at 0 of 16384 bytes, 120 bytes at 16300 end at 16420 and cause a refill
        // starting at 16300.
        if (position_ < windowStart_ || position_ + count > windowStart_ + static_cast<std::int64_t>(windowBytes_)) {
            // Emptied first, so that a read that throws leaves no window that looks valid with
            // overwritten contents.
            windowBytes_ = 0;
            for (;;) {
                const platform::IoResult read = platform::readAt(file_, window_.data(), WINDOW_BYTES, position_);
                if (read.error.kind == platform::ErrorKind::INTERRUPTED) continue;
                if (read.error) throw std::runtime_error(read.error.text);
                windowStart_ = position_;
                windowBytes_ = read.bytes;
                break;
            }
        }
        // A window shorter than asked (the end of the file, a short read):
        // what it has, then the rest read as below.
        const auto offset = static_cast<std::size_t>(position_ - windowStart_);
        const std::size_t have = windowBytes_ > offset ? std::min(windowBytes_ - offset, wanted) : 0;
        if (have > 0) std::memcpy(into, window_.data() + offset, have);
        position_ += static_cast<std::int64_t>(have);
        if (have == wanted) return count;
        into += have;
        count -= static_cast<std::streamsize>(have);
        const std::streamsize rest = readDirect(into, count);
        return static_cast<std::streamsize>(have) + rest;
    }
    return readDirect(into, count);
}

// Loops because one read may return less than asked. Zero bytes means end of file, and the short
// count returned tells the stream so; the position moves with each piece and stays right if a
// later one throws.
std::streamsize PositionedReader::readDirect(char* into, std::streamsize count) {
    std::streamsize got = 0;
    while (got < count) {
        const platform::IoResult read =
            platform::readAt(file_, into + got, static_cast<std::size_t>(count - got), position_);
        if (read.error.kind == platform::ErrorKind::INTERRUPTED) continue;
        // The stream turns the exception into badbit: a read error.
        if (read.error) throw std::runtime_error(read.error.text);
        if (read.bytes == 0) break;
        got += static_cast<std::streamsize>(read.bytes);
        position_ += static_cast<std::int64_t>(read.bytes);
    }
    return got;
}

PositionedReader::int_type PositionedReader::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (xsgetn(&single_, 1) != 1) return traits_type::eof();
    // A get area of one character satisfies the streambuf contract for single-character reads. The
    // position is already one past it, which dropGetArea makes good when it goes unread.
    setg(&single_, &single_, &single_ + 1);
    return traits_type::to_int_type(single_);
}

PositionedReader::pos_type PositionedReader::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                     std::ios_base::openmode which) {
    if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
    // Must precede the use of position_ as base, or a relative seek after a peek would land one
    // byte too far.
    dropGetArea();
    off_type base = position_;
    if (direction == std::ios_base::beg) base = 0;
    if (direction == std::ios_base::end) {
        platform::FileStatus status;
        if (platform::fileStatus(file_, status)) return pos_type(off_type(-1));
        base = status.size;
    }
    // Refuses a target before the start: from 100, an offset of -101 fails and -100 gives 0. A
    // target past the end is accepted, and the next read finds no bytes.
    if (offset < -base) return pos_type(off_type(-1));
    position_ = base + offset;
    return pos_type(position_);
}

PositionedReader::pos_type PositionedReader::seekpos(pos_type position, std::ios_base::openmode which) {
    return seekoff(off_type(position), std::ios_base::beg, which);
}

void PositionedReader::dropGetArea() {
    position_ -= egptr() - gptr();
    setg(nullptr, nullptr, nullptr);
}

}  // namespace tav2segy
