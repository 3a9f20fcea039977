// seg2sgy writes a trace of only zeros dead (identification 2), counted in
// one line, into a file and into a stream alike; --check, which reads no
// samples, says they are found while writing; a trace of more than one
// piece is not looked at.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../harness.h"
#include "seg2sgy_runs.h"
#include "seg2_writer.h"
#include "segy_test_file.h"

namespace {

using seg2sgytest::runSeg2sgy;

namespace fs = std::filesystem;
using harness::TempDir;
using segytest::SegyFile;

using ProgramRun = harness::RunResult;

// Channels 1, 2, ... of code 2 with these samples, each with its strings.
std::string seg2File(const std::vector<std::vector<double>>& channels, const std::vector<std::string>& extra = {}) {
    seg2w::FileSpec spec;
    for (std::size_t c = 0; c < channels.size(); ++c) {
        std::vector<seg2w::DescriptorEntry> entries{seg2w::text("SAMPLE_INTERVAL 0.001"),
                                                    seg2w::text("CHANNEL_NUMBER " + std::to_string(c + 1))};
        for (const std::string& text : extra) entries.push_back(seg2w::text(text));
        spec.traces.push_back(seg2w::makeTrace(2, channels[c], entries));
    }
    return seg2w::buildSeg2(spec);
}

TEST(Seg2sgyAllZeroTraces, WrittenDeadAndCounted) {
    TempDir dir;
    // File 2's channel 2 and 3 hold only zeros; channel 1 of file 1 a zero among others.
    seg2w::writeFile((dir / "a1.dat").string(), seg2File({{0, 5, 0}, {1, 2, 3}}));
    seg2w::writeFile((dir / "a2.dat").string(), seg2File({{4, 4, 4}, {0, 0, 0}, {0, 0, 0}}));
    const struct {
        std::vector<std::string> options;
        bool su;
    } cases[] = {{{}, false}, {{"--ibm"}, false}, {{"--float"}, false}, {{"--rev", "2", "--extensions"}, false}, {{"--su"}, true}};
    for (const auto& c : cases) {
        for (const bool toStream : {false, true}) {
            std::vector<std::string> args = c.options;
            args.insert(args.end(), {"a1.dat", "a2.dat", "-o", toStream ? "-" : "out.sgy"});
            const ProgramRun run = runSeg2sgy(dir, args);
            const std::string what = (c.options.empty() ? std::string("rev 1") : c.options[0]) + (toStream ? " to a stream" : "");
            ASSERT_EQ(run.status, 0) << what << ": " << run.err;
            EXPECT_NE(run.err.find("seg2sgy: 2 traces of only zeros written dead (trace identification 2), the first a2.dat trace 2\n"),
                      std::string::npos)
                << what << ": " << run.err;
            const SegyFile segy = SegyFile::read(toStream ? run.out : dir.read("out.sgy"), c.su);
            ASSERT_EQ(segy.traceCount(), 5u) << what;
            const std::int64_t identification[] = {1, 1, 1, 2, 2};
            for (std::size_t t = 0; t < 5; ++t) EXPECT_EQ(segy.field(t, 29, 2), identification[t]) << what << " trace " << t + 1;
            EXPECT_EQ(segy.sample(3, 1), 0.0) << what;
            EXPECT_EQ(segy.sample(0, 1), 5.0) << what;
            if (!toStream) fs::remove(dir / "out.sgy");
        }
    }
    const ProgramRun check = runSeg2sgy(dir, {"--check", "a1.dat", "a2.dat"});
    EXPECT_NE(check.out.find("\nall-zero traces: found while writing, and written dead\n"), std::string::npos) << check.out;
}

// A killed trace is dead already: not counted again; none at all, no line.
TEST(Seg2sgyAllZeroTraces, DeadAlreadyOrNoneGiveNoLine) {
    TempDir dir;
    seg2w::writeFile((dir / "a1.dat").string(), seg2File({{1, 2}, {0, 0}}, {"TRACE_TYPE DEAD"}));
    const ProgramRun run = runSeg2sgy(dir, {"a1.dat", "-o", "out.sgy"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("only zeros"), std::string::npos) << run.err;
    seg2w::writeFile((dir / "a2.dat").string(), seg2File({{1, 2}, {3, 0}}));
    const ProgramRun live = runSeg2sgy(dir, {"a2.dat", "-o", "out.sgy"});
    ASSERT_EQ(live.status, 0) << live.err;
    EXPECT_EQ(live.err.find("only zeros"), std::string::npos) << live.err;
}

// Beyond one piece of 16 384 samples a trace is not looked at: it stays live.
TEST(Seg2sgyAllZeroTraces, LongerTracesStayLive) {
    TempDir dir;
    seg2w::writeFile((dir / "a1.dat").string(), seg2File({std::vector<double>(16385, 0.0), std::vector<double>(16385, 1.0)}));
    const ProgramRun run = runSeg2sgy(dir, {"a1.dat", "-o", "out.sgy"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("only zeros"), std::string::npos) << run.err;
    EXPECT_EQ(SegyFile::read(dir.read("out.sgy")).field(0, 29, 2), 1);
    const ProgramRun check = runSeg2sgy(dir, {"--check", "a1.dat"});
    EXPECT_NE(check.out.find("\nall-zero traces: not looked for in traces of more than 16384 samples\n"), std::string::npos)
        << check.out;
}

}  // namespace
