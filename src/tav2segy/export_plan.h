#pragma once
// The plan of an export: what the first walk, over the headers only, found
// out about the records to export.
#include <array>
#include <bitset>
#include <cstdint>
#include <streambuf>

#include "platform/platform.h"

#include "tav/tav_layout.h"
#include "tav2segy/segy_export.h"
#include "tavfile/tav_walk.h"

namespace tav2segy {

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
    std::int64_t firstBadInterval = 0;  // first exported record with an interval of 0 or below
    std::int16_t badInterval = 0;
    std::int16_t channelCount = 0;
    bool channelCountsAgree = true;
    std::int16_t ssnLow = 0, ssnHigh = 0;
    std::int16_t fileLow = 0, fileHigh = 0;
    std::bitset<65536> ssns;
    std::bitset<65536> fileNumbers;
    std::int64_t dead = 0;  // traces whose identification code, as the map writes it, is 2
};

// Whether the record with this number and these header words is exported.
bool selected(const ExportOptions& options, std::int64_t number, const std::array<std::int16_t, tav::HEADER_WORDS>& words);

// Adds a selected record to the plan.
void noteRecord(ExportPlan& plan, const tavfile::TavRecord& record, const FieldMap& map);

// IN as the first walk reads it: reads are preads at a position that a seek
// only moves, so skipping a record's samples costs no system call; a small
// window read ahead serves the headers of short records that lie in it.
class PositionedReader : public std::streambuf {
public:
    explicit PositionedReader(platform::FileHandle file) : file_(file) {}

protected:
    std::streamsize xsgetn(char* into, std::streamsize count) override;
    int_type underflow() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    // A character underflow read ahead goes back to the position.
    void dropGetArea();
    std::streamsize readDirect(char* into, std::streamsize count);

    platform::FileHandle file_;
    std::int64_t position_ = 0;
    char single_ = 0;
    static constexpr std::size_t WINDOW_BYTES = 16384;
    std::array<char, WINDOW_BYTES> window_{};
    std::int64_t windowStart_ = 0;
    std::size_t windowBytes_ = 0;
};

}  // namespace tav2segy
