// The one walk over TAV records: the converter's check of an existing
// output, the companions' walk (reading or skipping the samples) and a walk
// fed in pieces, as the export's copy feeds it, find the same records and
// the same fault in every file.
#include <gtest/gtest.h>

#include <sstream>

#include "tav/tav_record_head.h"
#include "harness.h"
#include "output/output_file.h"
#include "tavfile/tav_walk.h"

using namespace harness;

namespace {

// The common form into which the three walks' results are brought. Records count from 1 in
// faultRecord, offsets are bytes from the start of the file, and lastShotEnd is the end of the
// last record that closes a shot, or 0.
struct Found {
    std::int64_t records = 0;
    std::int64_t faultRecord = 0;  // 0: none
    std::int64_t faultOffset = 0;
    std::int64_t lastShotEnd = 0;
};

Found outputCheck(const TempDir& dir, const std::string& bytes) {
    dir.write("walk.tav", bytes);
    platform::FileHandle file;
    EXPECT_FALSE(platform::openForReading((dir / "walk.tav").string(), file));
    const output::OutputCheck check = output::walkOutputRecords(file, static_cast<std::int64_t>(bytes.size()));
    platform::closeFile(file);
    EXPECT_NE(check.fault, output::OutputFault::UNREADABLE);
    Found found{check.wholeRecords, check.record, check.recordOffset, check.lastShotEnd};
    if (check.fault == output::OutputFault::NONE) found.faultRecord = found.faultOffset = 0;
    return found;
}

// The visitor asks to continue at each record, so the walk stops only at the end or at a fault.
Found companionWalk(const std::string& bytes, tavfile::WalkSamples samples) {
    std::istringstream in(bytes);
    const tavfile::WalkResult walk = tavfile::walkTavFile(in, [](const tavfile::TavRecord&) { return tavfile::Visit::CONTINUE; }, samples);
    return {walk.records, walk.faultRecord, walk.faultOffset, walk.lastShotEnd};
}

// Fed `piece` bytes at a time, told of the end only with the last piece.
Found pieceWalk(const std::string& bytes, std::size_t piece) {
    tav::RecordWalk walk;
    std::size_t have = 0;
    for (;;) {
        const std::size_t start = static_cast<std::size_t>(walk.offset);
        const bool all = have == bytes.size();
        const tav::WalkStep step = tav::stepRecord(walk, reinterpret_cast<const unsigned char*>(bytes.data()) + start,
                                                   static_cast<std::int64_t>(have - start), all);
        if (step == tav::WalkStep::END) return {walk.records, 0, 0, walk.lastShotEnd};
        if (step == tav::WalkStep::FAULT) return {walk.records, walk.records + 1, walk.offset, walk.lastShotEnd};
        if (step == tav::WalkStep::MORE) have = std::min(bytes.size(), have + piece);
    }
}

void expectSame(const Found& a, const Found& b, const char* what) {
    EXPECT_EQ(a.records, b.records) << what;
    EXPECT_EQ(a.faultRecord, b.faultRecord) << what;
    EXPECT_EQ(a.faultOffset, b.faultOffset) << what;
    EXPECT_EQ(a.lastShotEnd, b.lastShotEnd) << what;
}

// Words count from 1 and are stored low byte first: word 58 starts at byte 114, and -2 becomes FE
// FF. The record is a copy, so the caller's stays whole.
std::string withWord(std::string record, int number, int value) {
    record[2 * static_cast<std::size_t>(number - 1)] = static_cast<char>(value & 0xFF);
    record[2 * static_cast<std::size_t>(number - 1) + 1] = static_cast<char>((value >> 8) & 0xFF);
    return record;
}

}  // namespace

TEST(RecordWalk, EveryReaderFindsTheSameRecordsAndFault) {
    // Lengths are 240 + 4 per sample: 280, 240 and 12,240 bytes. Only the third closes a shot, so
    // a cut in its samples gives a fault at 280 + 240 = 520 with no shot end before it.
    const std::string shot = tavRecord(10, 0) + tavRecord(0, 0) + tavRecord(3000, 1);
    std::string many;
    // Records of 248 bytes, each fourth closing a shot. The gap made from them below starts after
    // record 20, which closes one, so fault and last shot end are both at 20 * 248 = 4960.
    for (int k = 0; k < 40; ++k) many += tavRecord(2, k % 4 == 3 ? 1 : 0);
    const struct {
        const char* name;
        std::string bytes;
        Found expected;
    } cases[] = {
        {"empty", "", {0, 0, 0, 0}},
        {"whole, of three lengths", shot, {3, 0, 0, static_cast<std::int64_t>(shot.size())}},
        {"cut in a header", shot + tavRecord(0).substr(0, 100), {3, 4, static_cast<std::int64_t>(shot.size()), static_cast<std::int64_t>(shot.size())}},
        {"cut in the samples", shot.substr(0, shot.size() - 1), {2, 3, 520, 0}},
        {"no float mark in record 2", tavRecord(10, 1) + withWord(tavRecord(0), 60, 0x1234), {1, 2, 280, 280}},
        {"negative count in record 2", tavRecord(10, 1) + withWord(tavRecord(0), 58, -2), {1, 2, 280, 280}},
        {"not TAV at all", std::string(500, 'x'), {0, 1, 0, 0}},
        {"a zero-filled gap among short records",
         many.substr(0, 20 * 248) + std::string(3 * 248, '\0') + many.substr(23 * 248),
         {20, 21, 20 * 248, 20 * 248}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectSame(outputCheck(dir, c.bytes), c.expected, "output check");
        expectSame(companionWalk(c.bytes, tavfile::WalkSamples::READ), c.expected, "walk reading the samples");
        expectSame(companionWalk(c.bytes, tavfile::WalkSamples::SKIP), c.expected, "walk skipping the samples");
        // One byte at a time meets each possible cut; 7 does not divide the header, 240 is just a
        // header, and 4096 brings many short records at once.
        for (const std::size_t piece : {1, 7, 240, 4096}) expectSame(pieceWalk(c.bytes, piece), c.expected, "fed in pieces");
    }
}
