#include "tav2segy/segy_writer.h"

#include <algorithm>
#include <cstring>

#include "common/little_endian.h"
#include "tav/tav_record_head.h"

namespace tav2segy {

Exporter::Exporter(const ExportOptions& o, const ExportPlan& p)
    : options(o), plan(p), headerLayout(traceHeaderLayout(o.map, p.maxSamples, p.interval, o.format)) {
    if (options.format == OutputFormat::SU) {
        headers.resize(IOVECS_PER_WRITE / 2);
        zeros.assign(4 * static_cast<std::size_t>(plan.maxSamples), 0);
    }
}

// The file headers open the SEG-Y output.
void Exporter::startSegy(const unsigned char* text, const unsigned char* binary) {
    std::memcpy(out.space(), text, segy::TEXT_HEADER_BYTES);
    std::memcpy(out.space() + segy::TEXT_HEADER_BYTES, binary, segy::BINARY_HEADER_BYTES);
    out.added(segy::FILE_HEADER_BYTES);
}

// One SEG-Y record into the output buffer: its header, then its samples
// converted straight from IN, then any padding.
void Exporter::appendSegy(const std::array<std::int16_t, tav::HEADER_WORDS>& words, const unsigned char* samples,
                std::size_t count, std::int64_t number) {
    unsigned char* at = out.space();
    writeTraceHeader(headerLayout, at, written + 1, words);
    unsigned char* to = at + TRACE_HEADER_BYTES;
    if (!options.ibm) {
        segy::swapInto(to, samples, count, kernels);
    } else if (const std::size_t special = segy::ibmInto(to, samples, count, kernels); special != 0) {
        if (nonFiniteCount == 0) firstNonFiniteRecord = number;
        nonFiniteCount += static_cast<std::int64_t>(special);
    }
    const std::size_t padding = 4 * (static_cast<std::size_t>(plan.maxSamples) - count);
    std::memset(to + 4 * count, 0, padding);
    out.added(TRACE_HEADER_BYTES + 4 * count + padding);
}

// Writes the whole pages of the output buffer, or at the end all of it,
// and moves what is left to the front.
bool Exporter::writeSegy(platform::FileHandle outFile, bool last) {
    const bool written = last ? out.writeRest(outFile) : out.writePages(outFile);
    if (!written) writeError = out.error;
    return written;
}

void Exporter::appendSu(const std::array<std::int16_t, tav::HEADER_WORDS>& words, unsigned char* samples, std::size_t count) {
    unsigned char* header = headers[headersUsed++].data();
    writeTraceHeader(headerLayout, header, written + 1, words);
    pieces.push_back({header, TRACE_HEADER_BYTES});
    pieces.push_back({samples, 4 * count});
    if (count < static_cast<std::size_t>(plan.maxSamples)) {
        pieces.push_back({zeros.data(), 4 * (static_cast<std::size_t>(plan.maxSamples) - count)});
    }
}

bool Exporter::suFull() const {
    return pieces.size() + 3 > static_cast<std::size_t>(IOVECS_PER_WRITE) || headersUsed == headers.size();
}

// Writes the pieces up to the last page boundary of the output, or at
// the end all of them. The bytes past the boundary move into a carry
// buffer (of two, the other may be among the pieces) that starts the
// next write: the headers are then free again and the input may move.
bool Exporter::writeSu(platform::FileHandle outFile, bool last) {
    std::size_t total = 0;
    for (const platform::ByteRange& piece : pieces) total += piece.size;
    const std::size_t keep = last ? 0 : std::min(total, static_cast<std::size_t>((suWritten + total) % PAGE_BYTES));
    carryHalf = 1 - carryHalf;
    unsigned char* kept = carry.data + carryHalf * PAGE_BYTES;
    for (std::size_t left = keep; left > 0;) {
        platform::ByteRange& piece = pieces.back();
        const std::size_t take = std::min(left, piece.size);
        piece.size -= take;
        left -= take;
        std::memcpy(kept + left, static_cast<const unsigned char*>(piece.bytes) + piece.size, take);
        if (piece.size == 0) pieces.pop_back();
    }
    bool ok = true;
    if (!pieces.empty()) {
        writeError = platform::writeAll(outFile, pieces.data(), pieces.size(), true).error;
        ok = !writeError;
    }
    suWritten += total - keep;
    pieces.clear();
    headersUsed = 0;
    if (keep != 0) pieces.push_back({kept, keep});
    return ok;
}

// The second walk: reads IN in pieces and writes the records as they
// complete. The first walk found the file sound, so any surprise here
// means IN changed meanwhile.
bool Exporter::copyRecords(platform::FileHandle inFile, platform::FileHandle outFile, std::string& error) {
    const std::string changed = "the input changed while it was being exported";
    // in.data[begin, end) holds IN's bytes from offset `consumed` on, not
    // yet exported.
    std::size_t begin = 0;
    std::size_t end = 0;
    std::int64_t consumed = 0;
    // Read by position: on Windows the first walk's positioned reads moved
    // the file's own position.
    std::int64_t readOffset = 0;
    bool atEnd = false;
    std::int64_t number = 0;
    std::array<std::int16_t, tav::HEADER_WORDS> words{};
    tav::RecordWalk walk;
    for (;;) {
        if (IN_BYTES - end < READ_BYTES) {
            const std::size_t kept = end - begin;
            const std::size_t to = static_cast<std::size_t>(consumed) % PAGE_BYTES;
            std::memmove(in.data + to, in.data + begin, kept);
            begin = to;
            end = to + kept;
        }
        const platform::IoResult got = platform::readAt(inFile, in.data + end, READ_BYTES - end % PAGE_BYTES, readOffset);
        if (got.error.kind == platform::ErrorKind::INTERRUPTED && platform::pendingStopRequest() == platform::StopRequest::NONE) continue;
        if (got.error) {
            error = "read error: " + got.error.text;
            return false;
        }
        if (got.bytes == 0) atEnd = true;
        end += got.bytes;
        readOffset += static_cast<std::int64_t>(got.bytes);

        for (;;) {
            unsigned char* record = in.data + begin;
            const tav::WalkStep step = tav::stepRecord(walk, record, static_cast<std::int64_t>(end - begin), atEnd);
            if (step == tav::WalkStep::MORE || step == tav::WalkStep::END) break;
            if (step == tav::WalkStep::FAULT) {
                error = changed;
                return false;
            }
            for (int k = 0; k < tav::HEADER_WORDS; ++k) words[static_cast<std::size_t>(k)] = le::getSigned16(record + 2 * k);
            const std::int16_t count = walk.head.sampleCount;
            const auto bytes = static_cast<std::size_t>(walk.head.recordBytes);
            ++number;
            if (selected(options, number, words)) {
                const bool countFits = count == plan.samples || (options.pad && count <= plan.maxSamples);
                if (!countFits || words[tav::WORD_SAMPLE_INTERVAL - 1] != plan.interval || written >= plan.records) {
                    error = changed;
                    return false;
                }
                unsigned char* samples = record + tav::HEADER_BYTES;
                const auto sampleCount = static_cast<std::size_t>(count);
                if (options.format == OutputFormat::SEGY) {
                    appendSegy(words, samples, sampleCount, number);
                    if (out.full() && !writeSegy(outFile, false)) return writeFailed(error);
                } else {
                    appendSu(words, samples, sampleCount);
                    if (suFull() && !writeSu(outFile, false)) return writeFailed(error);
                }
                ++written;
            }
            begin += bytes;
            consumed += static_cast<std::int64_t>(bytes);
        }
        // The pieces point into the input buffer, which the next read may move.
        if (!pieces.empty() && !writeSu(outFile, atEnd)) return writeFailed(error);
        if (atEnd) {
            if (begin != end || number != plan.inRecords || written != plan.records) {
                error = changed;
                return false;
            }
            if (options.format == OutputFormat::SEGY && !writeSegy(outFile, true)) return writeFailed(error);
            return true;
        }
    }
}

bool Exporter::writeFailed(std::string& error) const {
    error = "write error: " + writeError.text;
    return false;
}

}  // namespace tav2segy
