// The reporting SEG-2 reader's trace pointers: a block that several
// pointers name is read for the first of them only, and the traces the head
// names without a pointer are counted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "seg2/input_file.h"
#include "seg2/seg2_reader.h"
#include "seg2writer/seg2_writer.h"

namespace {

using harness::TempDir;

struct Read {
    TempDir dir;
    seg2::InputFile input;
    seg2::Seg2File file;
    std::vector<seg2::Seg2Trace> traces;

    explicit Read(const std::string& bytes) {
        dir.write("file.seg2", bytes);
        EXPECT_EQ(seg2::openInputFile(input, (dir / "file.seg2").string()), seg2::OpenResult::OPENED);
        file = seg2::readSeg2File(input);
        for (std::size_t t = 0; t < namedTraces(file); ++t) traces.push_back(seg2::readSeg2Trace(input, file, t));
    }
    ~Read() { seg2::closeInputFile(input); }
};

seg2w::FileSpec threeTraces() {
    seg2w::FileSpec spec;
    for (int t = 0; t < 3; ++t)
        spec.traces.push_back(seg2w::makeTrace(2, {1.0 + t, 2, 3}, {seg2w::text("CHANNEL_NUMBER " + std::to_string(t + 1))}));
    return spec;
}

TEST(Seg2ReaderPointers, ABlockNamedAgainIsADeadTraceWithAFinding) {
    seg2w::FileSpec spec = threeTraces();
    spec.traceCount = 5;
    spec.pointerBlockSize = 20;
    const std::vector<std::uint32_t> blocks = seg2w::traceOffsets(spec);
    // Traces 2 and 4 name trace 1's block again, trace 5 trace 3's.
    spec.pointers = std::vector<std::uint32_t>{blocks[0], blocks[0], blocks[1], blocks[0], blocks[1]};
    Read read(seg2w::buildSeg2(spec));
    ASSERT_EQ(read.traces.size(), 5u);
    const bool live[] = {true, false, true, false, false};
    const int namedFirstBy[] = {0, 1, 0, 1, 3};  // for the dead ones
    for (std::size_t t = 0; t < 5; ++t) {
        SCOPED_TRACE("trace " + std::to_string(t + 1));
        const seg2::Seg2Trace& trace = read.traces[t];
        EXPECT_EQ(trace.isTraceBlock, live[t]);
        if (live[t]) {
            EXPECT_TRUE(trace.anomalies.empty());
            ASSERT_EQ(trace.strings.size(), 1u);
            continue;
        }
        EXPECT_TRUE(trace.strings.empty());
        EXPECT_EQ(trace.sampleCount, 0u);
        ASSERT_EQ(trace.anomalies.size(), 1u);
        const seg2::Seg2Anomaly& found = trace.anomalies[0];
        EXPECT_EQ(found.problem, seg2::Seg2Problem::REPEATED_POINTER);
        EXPECT_EQ(found.trace, static_cast<int>(t));
        EXPECT_EQ(found.offset, 32 + 4 * static_cast<std::int64_t>(t));  // the pointer's own bytes
        EXPECT_EQ(found.detail, "trace pointer " + std::to_string(read.file.tracePointers[t]) +
                                    " names the block of trace " + std::to_string(namedFirstBy[t]) + " again");
    }
    // Its samples read as a dead trace's: none.
    std::vector<double> values(3, 7.0);
    EXPECT_EQ(seg2::readSeg2Samples(read.input, read.file, read.traces[1], values.data()).missingSamples, 0u);
}

// A pointer past the end of the file is told as such, however often.
TEST(Seg2ReaderPointers, APointerPastTheEndNamedAgainIsToldAsPastTheEnd) {
    seg2w::FileSpec spec = threeTraces();
    spec.pointers = std::vector<std::uint32_t>{seg2w::traceOffsets(spec)[0], 0x7FFFFFF0u, 0x7FFFFFF0u};
    Read read(seg2w::buildSeg2(spec));
    ASSERT_EQ(read.traces.size(), 3u);
    for (std::size_t t : {1, 2}) {
        ASSERT_EQ(read.traces[t].anomalies.size(), 1u);
        EXPECT_EQ(read.traces[t].anomalies[0].problem, seg2::Seg2Problem::POINTER_PAST_END);
    }
}

struct MissingCase {
    const char* name;
    std::string (*make)();
    std::size_t pointers, withoutPointer;
};

TEST(Seg2ReaderPointers, TracesTheHeadNamesWithoutAPointerAreCounted) {
    const MissingCase cases[] = {
        {"whole", [] { return seg2w::buildSeg2(threeTraces()); }, 3, 0},
        {"a sub-block of room for two",
         [] {
             seg2w::FileSpec spec = threeTraces();
             spec.pointerBlockSize = 8;
             return seg2w::buildSeg2(spec);
         },
         2, 1},
        {"cut after one pointer", [] { return seg2w::buildSeg2(threeTraces()).substr(0, 32 + 6); }, 1, 2},
        {"cut in the head", [] { return seg2w::buildSeg2(threeTraces()).substr(0, 20); }, 0, 0},
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.name);
        Read read(c.make());
        EXPECT_EQ(read.file.tracePointers.size(), c.pointers);
        EXPECT_EQ(read.file.tracesWithoutPointer, c.withoutPointer);
        ASSERT_EQ(read.traces.size(), c.pointers + c.withoutPointer);
        // Those without a pointer are dead, with nothing of their own to say:
        // the file's finding tells of them.
        for (std::size_t t = c.pointers; t < read.traces.size(); ++t) {
            EXPECT_FALSE(read.traces[t].isTraceBlock);
            EXPECT_TRUE(read.traces[t].anomalies.empty());
        }
    }
}

}  // namespace
