// A trace block whose size is smaller than its own 32-byte head, through the
// real converter: the block is damaged, so the trace is dead, its file kept
// even under --delete, and a damaged first trace stops the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/little_endian.h"
#include "harness.h"
#include "seg2writer/seg2_writer.h"

using namespace harness;

namespace {

constexpr int CHANNELS = 4;
constexpr std::uint32_t SAMPLES = 100;
constexpr std::size_t RECORD = 240 + 4 * SAMPLES;

// As `seg2make survey --files 1 --channels 4 --samples 100 --format 4` writes it.
std::string survey() {
    seg2w::SurveySpec spec;
    spec.channels = CHANNELS;
    spec.samples = SAMPLES;
    spec.format = 4;
    return seg2w::buildShotGather(spec, 0);
}

// The file with trace `trace`'s block size (bytes 2-3 of its block) set.
std::string withBlockSize(std::string bytes, int trace, std::uint16_t size) {
    const std::uint32_t pointer = le::get32(reinterpret_cast<const unsigned char*>(bytes.data()) + 32 + 4 * trace);
    bytes[pointer + 2] = static_cast<char>(size & 0xFF);
    bytes[pointer + 3] = static_cast<char>(size >> 8);
    return bytes;
}

std::string keywordFile() { return (fs::path(SEG2TAV_SOURCE_DIR) / "share" / "tavKEYWO.RD").string(); }

// The reproduction's command line for SEG00001.DAT, and `more`.
std::vector<std::string> arguments(std::vector<std::string> more) {
    std::vector<std::string> args = {"-k", keywordFile(), "-q", "--prefix", "SEG", "--extension", ".DAT",
                                      "--first", "00001", "--last", "00001"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class BlockSmallerThanItsHead : public testing::TestWithParam<std::uint16_t> {};

TEST_P(BlockSmallerThanItsHead, IsADeadTraceAndTheFileIsKept) {
    const std::uint16_t size = GetParam();
    TempDir dir;
    const std::string good = survey();
    const std::string damaged = withBlockSize(good, 1, size);
    dir.write("SEG00001.DAT", damaged);

    const RunResult run = runConverter(dir.path, "", std::string("/nonexistent-dir"),
                                       arguments({"-o", "out.tav", "--delete"}));
    EXPECT_EQ(run.status, 0) << run.out;
    const std::string line = "Trace 2 of SEG00001.DAT: its block size " + std::to_string(size) +
                             " is less than the 32 bytes of its head; marking the trace as dead.\n";
    EXPECT_TRUE(contains(run.out, line)) << run.out;
    EXPECT_TRUE(contains(run.out, "Keeping SEG00001.DAT: it was not converted in full.\n")) << run.out;
    EXPECT_FALSE(contains(run.out, "Deleting")) << run.out;
    EXPECT_TRUE(contains(run.out, "Run complete: 1 files converted, 0 skipped, 1 kept; 4 records written (1 dead traces).\n"))
        << run.out;
    EXPECT_EQ(dir.read("SEG00001.DAT"), damaged);

    // Record 2: zeros of the last good trace's length, marked dead; the
    // others as a conversion of the sound file gives them.
    const std::string records = dir.read("out.tav");
    ASSERT_EQ(records.size(), CHANNELS * RECORD);
    EXPECT_EQ(headerWord(records, RECORD, 15), 2);
    EXPECT_EQ(headerWord(records, RECORD, 58), static_cast<int>(SAMPLES));
    EXPECT_EQ(records.substr(RECORD + 240, 4 * SAMPLES), std::string(4 * SAMPLES, '\0'));

    TempDir soundDir;
    soundDir.write("SEG00001.DAT", good);
    const RunResult sound = runConverter(soundDir.path, "", std::string("/nonexistent-dir"), arguments({"-o", "good.tav"}));
    ASSERT_EQ(sound.status, 0) << sound.out;
    const std::string expected = soundDir.read("good.tav");
    ASSERT_EQ(expected.size(), records.size());
    for (std::size_t trace : {0, 2, 3})
        EXPECT_TRUE(records.substr(trace * RECORD, RECORD) == expected.substr(trace * RECORD, RECORD)) << "record " << trace + 1;

    // A check says the same and keeps the file as well.
    const RunResult check = runConverter(dir.path, "", std::string("/nonexistent-dir"),
                                         arguments({"--check", "--delete"}));
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_TRUE(contains(check.out, line)) << check.out;
    EXPECT_TRUE(contains(check.out, "keep 1, and write 4 records (1 dead traces)")) << check.out;
    EXPECT_EQ(dir.read("SEG00001.DAT"), damaged);
}

// 0 as the reproduction writes it, then a size inside the head and
// the last below it.
INSTANTIATE_TEST_SUITE_P(Sizes, BlockSmallerThanItsHead, testing::Values(0, 12, 31));

TEST(BlockSmallerThanItsHead, OnTheFirstTraceStopsTheRun) {
    TempDir dir;
    const std::string damaged = withBlockSize(survey(), 0, 0);
    dir.write("SEG00001.DAT", damaged);
    const RunResult run = runConverter(dir.path, "", std::string("/nonexistent-dir"),
                                       arguments({"-o", "out.tav", "--delete"}));
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.out,
                         "Trace 1 of SEG00001.DAT: its block size 0 is less than the 32 bytes of its head; marking the "
                         "trace as dead.\nFirst trace is defective, no error recovery possible.\n"))
        << run.out;
    EXPECT_FALSE(contains(run.out, "Deleting")) << run.out;
    EXPECT_EQ(dir.read("SEG00001.DAT"), damaged);
    EXPECT_EQ(recordOffsets(dir.read("out.tav")).size(), 0u);
}

// A block of exactly its head's size is sound: nothing is said of it.
TEST(BlockSmallerThanItsHead, ThirtyTwoBytesIsNoDamage) {
    TempDir dir;
    seg2w::FileSpec spec;
    spec.traces.push_back(seg2w::makeTrace(4, {1, 2, 3, 4}));
    spec.traces.push_back(seg2w::makeTrace(4, {5, 6, 7, 8}));
    spec.traces[1].terminateStrings = false;
    dir.write("SEG00001.DAT", seg2w::buildSeg2(spec));
    const RunResult run = runConverter(dir.path, "", std::string("/nonexistent-dir"),
                                       arguments({"-o", "out.tav"}));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_FALSE(contains(run.out, "marking the trace as dead")) << run.out;
    EXPECT_TRUE(contains(run.out, "(0 dead traces)")) << run.out;
    const std::string records = dir.read("out.tav");
    ASSERT_EQ(records.size(), 2 * (240 + 16u));
    EXPECT_EQ(sampleAt(records, 256, 3), 8.0f);
}

}  // namespace
