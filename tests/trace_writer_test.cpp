#include "output/trace_writer.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <unistd.h>

#include <csignal>
#endif
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/console.h"
#include "core/conversion_state.h"
#include "core/program_stop.h"
#include "harness.h"
#include "output/output_file.h"
#include "output/trace_header.h"
#include "convert/trace_descriptor.h"
#include "seg2writer/seg2_writer.h"

namespace {

using harness::TempDir;

// Everything writeTrace needs, with the console printing into memory.
struct WriterRig {
    TempDir dir;
    output::TraceHeader header;
    core::TraceBuffers buffers;
    core::ConversionState state;
    output::OutputFile output;
    core::Console console;
    harness::TextCapture capture;

    WriterRig() { console.out = capture.stream; }
    ~WriterRig() { output::closeOutputFile(output); }
    void open(const std::string& path) { ASSERT_EQ(output::openOutputFile(output, path), output::OutputOpen::OPENED); }
    // Samples 0, 1, 2, ... so that each output value names its input position.
    void fill(std::uint32_t sampleCount) {
        ASSERT_EQ(convert::sizeTraceBuffers(buffers, sampleCount), convert::BufferResult::READY);
        for (std::size_t i = 0; i < buffers.samples.size(); ++i) buffers.samples[i] = static_cast<float>(i);
    }
    std::string printed() { return capture.text(); }
    std::string written() {
        output::flushOutput(output);
        output::closeOutputFile(output);
        return dir.read("out.tav");
    }
};

struct Writer : testing::Test, WriterRig {};

// The kept count is sampleCount / factor rounded down: 1001 samples at factor 2 keep 500, the last
// from position 998. Position 1000 is dropped although it is a multiple of 2.
struct LengthCase {
    int factor;
    std::uint32_t sampleCount;
    std::size_t kept;
};

class RecordLength : public testing::TestWithParam<LengthCase>, public WriterRig {};

TEST_P(RecordLength, HeaderThenEveryRthSample) {
    const LengthCase& c = GetParam();
    WriterRig& w = *this;
    w.open((w.dir / "out.tav").string());
    w.fill(c.sampleCount);
    output::setWord(w.header, 58, static_cast<std::int16_t>(c.sampleCount / static_cast<std::uint32_t>(c.factor)));
    output::setWord(w.header, 60, tav::FLOAT_MARK);
    output::writeTrace(w.header, w.buffers, c.sampleCount, c.factor, w.state, w.output, w.console);
    const std::string bytes = w.written();
    ASSERT_EQ(bytes.size(), 240 + 4 * c.kept);
    unsigned char head[tav::HEADER_BYTES];
    output::recordBytes(w.header, head);
    EXPECT_EQ(bytes.substr(0, 240), std::string(reinterpret_cast<char*>(head), 240));
    for (std::size_t j = 0; j < c.kept; ++j)
        ASSERT_EQ(harness::sampleAt(bytes, 0, j), static_cast<float>(j * static_cast<std::size_t>(c.factor)))
            << "output sample " << j;
    EXPECT_EQ(w.printed(), "");
}

// Where nothing is kept, as with one sample at factor 2, the record is the bare 240-byte header.
INSTANTIATE_TEST_SUITE_P(Examples, RecordLength,
                         testing::Values(LengthCase{1, 100, 100}, LengthCase{2, 100, 50}, LengthCase{4, 100, 25},
                                         LengthCase{1, 1001, 1001}, LengthCase{2, 1001, 500}, LengthCase{4, 1001, 250},
                                         LengthCase{1, 1, 1}, LengthCase{2, 1, 0}, LengthCase{4, 1, 0},
                                         LengthCase{1, 0, 0}, LengthCase{2, 0, 0}, LengthCase{4, 0, 0},
                                         LengthCase{4, 30000, 7500}),
                         [](const testing::TestParamInfo<LengthCase>& info) {
                             return "OneTo" + std::to_string(info.param.factor) + "Of" +
                                    std::to_string(info.param.sampleCount) + "Samples";
                         });

TEST_F(Writer, RecordsAreAppendedOneAfterAnother) {
    const std::string old = harness::tavRecord(1);
    dir.write("out.tav", old);
    open((dir / "out.tav").string());
    fill(4);
    output::setWord(header, 58, 4);
    output::writeTrace(header, buffers, 4, 1, state, output, console);
    output::setWord(header, 58, 2);
    output::writeTrace(header, buffers, 4, 2, state, output, console);
    const std::string bytes = written();
    ASSERT_EQ(bytes.size(), old.size() + 256 + 248);
    EXPECT_EQ(bytes.substr(0, old.size()), old);
    EXPECT_EQ(harness::headerWord(bytes, old.size(), 58), 4);
    EXPECT_EQ(harness::sampleAt(bytes, old.size() + 256, 1), 2.0f);
}

// Whatever word 58 held, the record says how many samples follow, and every
// kept position is picked.
TEST_F(Writer, SampleWordIsTheRecordsCountAndEveryPositionIsPicked) {
    for (const std::int16_t held : {std::int16_t{100}, std::int16_t{2}, std::int16_t{0}, std::int16_t{-5}}) {
        SCOPED_TRACE(held);
        std::filesystem::remove(dir / "out.tav");
        open((dir / "out.tav").string());
        fill(8);
        output::setWord(header, 58, held);
        output::writeTrace(header, buffers, 8, 2, state, output, console);
        // Samples are picked as they are written; the float buffer is left alone.
        for (std::size_t i = 0; i < buffers.samples.size(); ++i)
            ASSERT_EQ(buffers.samples[i], static_cast<float>(i)) << "position " << i << " was touched";
        const std::string bytes = written();
        ASSERT_EQ(bytes.size(), 240u + 16u);
        EXPECT_EQ(harness::headerWord(bytes, 0, 58), 4);
        for (std::size_t j = 0; j < 4; ++j) EXPECT_EQ(harness::sampleAt(bytes, 0, j), 2.0f * j) << "sample " << j;
    }
}

TEST_F(Writer, DeadTraceRecordKeepsItsMarkThenTheMarkIsCleared) {
    open((dir / "out.tav").string());
    fill(6);
    std::fill(buffers.samples.begin(), buffers.samples.begin() + 6, 0.0f);
    state.deadTrace = -1;
    output::markDeadTrace(header, 3);
    output::setWord(header, 58, 3);
    output::writeTrace(header, buffers, 6, 2, state, output, console);
    EXPECT_EQ(state.deadTrace, 0);
    EXPECT_EQ(output::word(header, 15), 0);
    const std::string bytes = written();
    ASSERT_EQ(bytes.size(), 240u + 12u);
    EXPECT_EQ(harness::headerWord(bytes, 0, 15), 2);
    EXPECT_EQ(harness::headerWord(bytes, 0, 8), 4);
    for (std::size_t j = 0; j < 3; ++j) EXPECT_EQ(harness::sampleAt(bytes, 0, j), 0.0f);
}

#if !defined(_WIN32)
// A device that fails every write, and a pipe: POSIX only.
TEST(WriterFullDisk, StopsWithStatus1EvenForAHeaderOnlyRecord) {
    for (const std::uint32_t sampleCount : {100u, 0u, 1u}) {
        SCOPED_TRACE(sampleCount);
        WriterRig rig;
        rig.open("/dev/full");
        rig.fill(sampleCount);
        output::setWord(rig.header, 58, static_cast<std::int16_t>(sampleCount / 2));
        rig.state.deadTrace = -1;
        output::markDeadTrace(rig.header, 1);
        try {
            output::writeTrace(rig.header, rig.buffers, sampleCount, 2, rig.state, rig.output, rig.console);
            output::writePendingRecords(rig.output, rig.console);
            ADD_FAILURE() << "the write to a full disk passed";
        } catch (const core::ProgramStop& stop) {
            EXPECT_EQ(stop.status, 1);
        }
        EXPECT_EQ(rig.printed(), "Error during write. Possible disk full condition.\n");
        EXPECT_EQ(rig.state.deadTrace, 0);
        EXPECT_EQ(output::word(rig.header, 15), 0);
    }
}

// A pipe cannot be cut back: after its reader went away, the records that
// reached it stay, and the line says so.
TEST(WriterFullDisk, APipeKeepsWhatReachedItAndTheLineSaysSo) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    void (*previous)(int) = signal(SIGPIPE, SIG_IGN);
    WriterRig rig;
    rig.open("/proc/self/fd/" + std::to_string(ends[1]));
    output::beginInputRecords(rig.output, "SEG00007.DAT");
    rig.fill(10);
    output::setWord(rig.header, 58, 10);
    for (int k = 0; k < 2; ++k) output::writeTrace(rig.header, rig.buffers, 10, 1, rig.state, rig.output, rig.console);
    output::writePendingRecords(rig.output, rig.console);
    close(ends[0]);
    try {
        output::writeTrace(rig.header, rig.buffers, 10, 1, rig.state, rig.output, rig.console);
        output::writePendingRecords(rig.output, rig.console);
        ADD_FAILURE() << "the write to a pipe without a reader passed";
    } catch (const core::ProgramStop& stop) {
        EXPECT_EQ(stop.status, 1);
    }
    signal(SIGPIPE, previous);
    close(ends[1]);
    EXPECT_EQ(rig.printed(), "Error during write. Possible disk full condition.\nSEG00007.DAT kept; the output cannot "
                             "be cut back, so its 2 records written stay there.\n");
}

TEST(WriterFullDisk, WholeRunStopsAtTheFileEndAndDeletesNothing) {
    TempDir dir;
    dir.write("tavKEYWO.RD", "* none\n");
    seg2w::FileSpec spec;
    spec.traces = {seg2w::makeTrace(1, {1, 2, 3}), seg2w::makeTrace(1, {4, 5, 6})};
    dir.write("SEG00001.DAT", seg2w::buildSeg2(spec));
    harness::Answers answers;
    answers.output = "/dev/full";
    // Asks for the input to be deleted, so its survival below is due to the failed write and not
    // to the answer.
    answers.remove = "y";
    const harness::RunResult result = harness::runConverter(dir.path, answers.text());
    EXPECT_EQ(result.status, 1);
    // The records reach the file at the file's end, before its end-of-file step.
    EXPECT_NE(result.out.find("trace-2-  Error during write. Possible disk full condition.\n"), std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("Deleting"), std::string::npos);
    EXPECT_TRUE(dir.exists("SEG00001.DAT"));
}
#endif

}  // namespace
