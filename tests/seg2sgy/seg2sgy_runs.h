#pragma once
// What seg2sgy's program suites share: a run of the real program in a
// test's folder, and a small SEG-2 file made from lists of values.
#include <string>
#include <vector>

#include "../harness.h"
#include "seg2_writer.h"

namespace seg2sgytest {

inline harness::RunResult runSeg2sgy(const harness::TempDir& dir, const std::vector<std::string>& args) {
    return harness::runProgram(SEG2SGY_EXE, dir.path, args);
}

// A SEG-2 file of one trace a list of values, channels 1, 2, ..., with
// these strings in every trace.
inline std::string seg2File(int format, const std::vector<std::vector<double>>& channels,
                            const std::vector<std::string>& traceStrings = {"SAMPLE_INTERVAL 0.001"}) {
    seg2w::FileSpec spec;
    for (std::size_t c = 0; c < channels.size(); ++c) {
        std::vector<seg2w::DescriptorEntry> entries{seg2w::text("CHANNEL_NUMBER " + std::to_string(c + 1))};
        for (const std::string& text : traceStrings) entries.push_back(seg2w::text(text));
        spec.traces.push_back(seg2w::makeTrace(format, channels[c], entries));
    }
    return seg2w::buildSeg2(spec);
}

}  // namespace seg2sgytest
