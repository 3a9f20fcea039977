#pragma once
// The second walk of an export: IN read in pieces, each record's header made
// and its samples converted or passed on, OUT written in page-aligned pieces.
#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tav/tav_layout.h"
#include "platform/platform.h"
#include "segy/sample_conversion.h"
#include "segy/trace_output.h"
#include "tav2segy/export_plan.h"
#include "tav2segy/segy_export.h"
#include "tav2segy/trace_headers.h"

namespace tav2segy {

using segy::PAGE_BYTES;
using segy::PageAlignedBuffer;

constexpr std::size_t MAX_RECORD_BYTES = tav::HEADER_BYTES + 4 * 32767;
// IN is read in 256 KiB pieces into a page-aligned buffer, at offsets that
// agree with the file's modulo the page, as the output leaves.
constexpr std::size_t READ_BYTES = std::size_t{1} << 18;
constexpr std::size_t IN_BYTES = 2 * READ_BYTES + MAX_RECORD_BYTES + PAGE_BYTES;
constexpr std::size_t MAX_SEGY_TRACE_BYTES = segy::TRACE_HEADER_BYTES + 4 * 32767;
constexpr int IOVECS_PER_WRITE = 1020;  // below platform::GATHER_LIMIT

struct Exporter {
    const ExportOptions& options;
    const ExportPlan& plan;
    const segy::SampleKernels kernels = segy::detectSampleKernels();
    const TraceHeaderLayout headerLayout;
    PageAlignedBuffer in{IN_BYTES};
    // SEG-Y: headers and converted samples, ready to write.
    segy::TraceOutput out{options.format == OutputFormat::SEGY ? MAX_SEGY_TRACE_BYTES : 0};
    // SU: the samples leave as they are in IN, beside headers made here.
    std::vector<std::array<unsigned char, TRACE_HEADER_BYTES>> headers;
    std::size_t headersUsed = 0;
    std::vector<platform::ByteRange> pieces;
    std::vector<unsigned char> zeros;  // padding
    PageAlignedBuffer carry{options.format == OutputFormat::SU ? 2 * PAGE_BYTES : 0};
    int carryHalf = 0;
    std::uint64_t suWritten = 0;  // bytes
    std::int64_t written = 0;     // records exported so far
    std::int64_t nonFiniteCount = 0;
    std::int64_t firstNonFiniteRecord = 0;

    Exporter(const ExportOptions& o, const ExportPlan& p);

    // The file headers open the SEG-Y output.
    void startSegy(const unsigned char* text, const unsigned char* binary);

    // The second walk: reads IN in pieces and writes the records as they
    // complete. The first walk found the file sound, so any surprise here
    // means IN changed meanwhile.
    bool copyRecords(platform::FileHandle inFile, platform::FileHandle outFile, std::string& error);

private:
    void appendSegy(const std::array<std::int16_t, tav::HEADER_WORDS>& words, const unsigned char* samples,
                    std::size_t count, std::int64_t number);
    bool writeSegy(platform::FileHandle outFile, bool last);
    void appendSu(const std::array<std::int16_t, tav::HEADER_WORDS>& words, unsigned char* samples, std::size_t count);
    bool suFull() const;
    bool writeSu(platform::FileHandle outFile, bool last);
    platform::Error writeError;
    bool writeFailed(std::string& error) const;
};

}  // namespace tav2segy
