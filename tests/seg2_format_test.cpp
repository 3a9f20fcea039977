// The SEG-2 format layer's own rules: the block heads in both byte orders,
// and one string list walked by the converter's signed lengths and by the
// reporting reader's block-bounded ones, which part ways on exactly the
// entries below.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "seg2/block_heads.h"
#include "seg2/input_file.h"
#include "seg2/string_list.h"

namespace {

using harness::TempDir;

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) out.push_back(static_cast<char>(v));
    return out;
}

std::string le16(unsigned v) { return bytes({static_cast<int>(v & 0xFF), static_cast<int>(v >> 8)}); }

const unsigned char* raw(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

TEST(Seg2BlockHeads, FileHeadInEitherByteOrder) {
    const seg2::FileBlockHead little = seg2::parseFileBlockHead(raw(le16(0x3A55) + le16(1) + le16(400) + le16(24)));
    EXPECT_TRUE(little.isFileBlock);
    EXPECT_FALSE(little.reversed);
    EXPECT_EQ(little.revision, 1);
    EXPECT_EQ(little.pointerBlockSize, 400);
    EXPECT_EQ(little.traceCount, 24);

    const seg2::FileBlockHead big = seg2::parseFileBlockHead(raw(bytes({0x3A, 0x55, 0, 1, 0x01, 0x90, 0, 24})));
    EXPECT_TRUE(big.isFileBlock);
    EXPECT_TRUE(big.reversed);
    EXPECT_EQ(big.revision, 1);
    EXPECT_EQ(big.pointerBlockSize, 400);
    EXPECT_EQ(big.traceCount, 24);

    const seg2::FileBlockHead other = seg2::parseFileBlockHead(raw(le16(0x4422) + le16(1) + le16(400) + le16(24)));
    EXPECT_FALSE(other.isFileBlock);
    EXPECT_EQ(other.traceCount, 0) << "no fields without the id";
}

TEST(Seg2BlockHeads, TraceHeadInEitherByteOrder) {
    const std::string little = le16(0x4422) + le16(64) + bytes({0x10, 0x27, 0, 0}) + bytes({0xC4, 0x09, 0, 0}) + bytes({4});
    const seg2::TraceBlockHead a = seg2::parseTraceBlockHead(raw(little), false);
    EXPECT_EQ(a.id, seg2::TRACE_BLOCK_ID);
    EXPECT_EQ(a.blockSize, 64);
    EXPECT_EQ(a.dataSize, 10000u);
    EXPECT_EQ(a.sampleCount, 2500u);
    EXPECT_EQ(a.formatCode, 4);

    const std::string big = bytes({0x44, 0x22, 0, 64, 0, 0, 0x27, 0x10, 0, 0, 0x09, 0xC4, 4});
    const seg2::TraceBlockHead b = seg2::parseTraceBlockHead(raw(big), true);
    EXPECT_EQ(b.id, seg2::TRACE_BLOCK_ID);
    EXPECT_EQ(b.blockSize, 64);
    EXPECT_EQ(b.dataSize, 10000u);
    EXPECT_EQ(b.sampleCount, 2500u);
    // The other order read as this one: the id says so.
    EXPECT_EQ(seg2::parseTraceBlockHead(raw(big), false).id, seg2::TRACE_BLOCK_ID_REVERSED);
}

// Walks the list at byte 0 of `file` and tells each step: "E<length>" for
// an entry (its text read as the converter reads it), "T" terminated, "B"
// bad length, "L" the list's end, "C" an entry the file cuts.
std::string walkOpened(seg2::InputFile& input, seg2::StringWalk list) {
    std::string steps;
    seg2::StringEntry entry;
    for (int guard = 0; guard < 20; ++guard) {
        const seg2::EntryStep step = seg2::nextStringEntry(input, list, entry);
        if (step == seg2::EntryStep::TERMINATED) return steps + "T";
        if (step == seg2::EntryStep::BAD_LENGTH) return steps + "B";
        if (step == seg2::EntryStep::LIST_END) return steps + "L";
        std::string text(entry.length - 2u, '\0');
        const bool whole = seg2::readInput(input, text.data(), text.size()) == text.size();
        steps += "E" + std::to_string(entry.length) + " ";
        if (!whole) return steps + "C";
    }
    return steps + "...";
}

std::string walk(const std::string& file, seg2::LengthRule rule, std::int64_t blockEnd, bool reversed = false) {
    TempDir dir;
    dir.write("list", file);
    seg2::InputFile input;
    if (seg2::openInputFile(input, (dir / "list").string()) != seg2::OpenResult::OPENED) return "cannot open";
    seg2::measureInputFile(input);
    const std::string steps = walkOpened(
        input, rule == seg2::LengthRule::SIGNED ? seg2::signedStringWalk(input) : seg2::boundedStringWalk(0, blockEnd, input.length, reversed));
    seg2::closeInputFile(input);
    return steps;
}

struct ListCase {
    const char* name;
    std::string file;
    std::int64_t blockEnd;  // for the block-bounded rule
    bool reversed;          // for the block-bounded rule
    const char* bySigned;
    const char* byBlock;
};

std::vector<ListCase> listCases() {
    const std::string first = le16(6) + "AB C";
    const std::string longEntry = le16(0x8006) + std::string(0x8006 - 2, 'x');
    return {
        {"terminated", first + le16(4) + std::string("D\0", 2) + le16(0) + "zz", 16, false, "E6 E4 T", "E6 E4 T"},
        {"length_one", le16(1) + "abc", 5, false, "B", "B"},
        // Signed, 0x8006 is negative; unsigned, it fits its block.
        {"length_over_32767", first + longEntry + le16(0), 6 + 0x8006 + 2, false, "E6 B", "E6 E32774 T"},
        // The converter's list knows no block; the reporting reader's ends there.
        {"past_its_block", first + le16(10) + "12345678" + le16(0), 10, false, "E6 E10 T", "E6 B"},
        {"fills_its_block", first + le16(10) + "12345678" + le16(0), 16, false, "E6 E10 T", "E6 E10 L"},
        {"cut_with_its_block", first + le16(20) + "1234", 40, false, "E6 E20 C", "E6 E20 C"},
        {"cut_past_its_block", first + le16(20) + "1234", 10, false, "E6 E20 C", "E6 B"},
        // One byte left: the converter reads a length from it, the block-bounded walk ends.
        {"one_byte_left", first + bytes({2}), 7, false, "E6 E2 L", "E6 L"},
        {"big_endian", bytes({0, 6}) + "AB C" + bytes({0, 0}), 8, true, "E1536 C", "E6 T"},
    };
}

class Seg2StringList : public testing::TestWithParam<ListCase> {};

TEST_P(Seg2StringList, EachRuleJudgesTheSameEntriesItsOwnWay) {
    const ListCase& c = GetParam();
    EXPECT_EQ(walk(c.file, seg2::LengthRule::SIGNED, 0), c.bySigned);
    EXPECT_EQ(walk(c.file, seg2::LengthRule::BLOCK_BOUNDED, c.blockEnd, c.reversed), c.byBlock);
}

INSTANTIATE_TEST_SUITE_P(Cases, Seg2StringList, testing::ValuesIn(listCases()),
                         [](const testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

}  // namespace
