// The input file's read window: reads, views and seeks across its edges and
// past the end of the file give the file's own bytes, and traces whose data
// cross the window's edges or outgrow it convert exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "harness.h"
#include "seg2/input_file.h"
#include "seg2writer/seg2_writer.h"

namespace {

using harness::TempDir;

constexpr std::size_t W = seg2::INPUT_WINDOW_BYTES;

std::string patternBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

struct Step {
    const char* what;
    bool view;
    std::int64_t offset;
    std::size_t count;
};

TEST(InputWindow, ReadsAndViewsGiveTheFileBytesAcrossItsEdges) {
    TempDir dir;
    const std::string file = patternBytes(3 * W + 123);
    dir.write("data", file);
    const auto size = static_cast<std::int64_t>(file.size());
    const Step steps[] = {
        {"small read at the start", false, 0, 12},
        {"read across the first edge", false, static_cast<std::int64_t>(W) - 5, 10},
        {"view inside the refilled window", true, static_cast<std::int64_t>(W) + 100, 3000},
        {"view across an edge", true, 2 * static_cast<std::int64_t>(W) - 10, 40000},
        {"read larger than the window", false, 100, W + 17},
        {"small read right after it", false, static_cast<std::int64_t>(W) + 117, 8},
        {"seek back to the start", false, 1, 3},
        {"view of a whole window", true, 5, W},
        {"read up to the last byte", false, size - 50, 50},
    };
    seg2::InputFile input;
    ASSERT_EQ(seg2::openInputFile(input, (dir / "data").string()), seg2::OpenResult::OPENED);
    seg2::measureInputFile(input);
    EXPECT_EQ(input.length, size);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        seg2::seekInput(input, step.offset);
        const std::string expected = file.substr(static_cast<std::size_t>(step.offset), step.count);
        if (step.view) {
            const unsigned char* bytes = seg2::viewInput(input, step.count);
            ASSERT_NE(bytes, nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), step.count), expected);
        } else {
            std::string got(step.count, '\x55');
            EXPECT_EQ(seg2::readInput(input, got.data(), got.size()), step.count);
            EXPECT_EQ(got, expected);
        }
        EXPECT_EQ(seg2::inputPosition(input), step.offset + static_cast<std::int64_t>(step.count));
    }
    EXPECT_TRUE(seg2::atEndOfInput(input));

    // A view that cannot be whole, past the end or wider than the window,
    // reads nothing and leaves the position.
    seg2::seekInput(input, size - 10);
    EXPECT_EQ(seg2::viewInput(input, 11), nullptr);
    EXPECT_EQ(seg2::viewInput(input, W + 1), nullptr);
    EXPECT_EQ(seg2::inputPosition(input), size - 10);

    // Reads past the end, small and larger than the window, give zeros there.
    for (const std::size_t count : {std::size_t{25}, W + 25}) {
        SCOPED_TRACE(count);
        seg2::seekInput(input, size - 10);
        std::string got(count, '\x55');
        EXPECT_EQ(seg2::readInput(input, got.data(), got.size()), 10u);
        EXPECT_EQ(got, file.substr(file.size() - 10) + std::string(count - 10, '\0'));
        EXPECT_EQ(seg2::inputPosition(input), size);
    }
    seg2::closeInputFile(input);
}

double valueOf(std::size_t trace, std::size_t sample) {
    return static_cast<double>(static_cast<long>((sample * 37 + trace * 101) % 20001) - 10000);
}

seg2w::TraceSpec traceOf(int format, std::size_t trace, std::size_t samples) {
    std::vector<double> values(samples);
    for (std::size_t i = 0; i < samples; ++i) values[i] = valueOf(trace, i);
    return seg2w::makeTrace(format, values);
}

// Blocks of 32000 bytes land across the window's edges at many offsets;
// 30000 doubles (240000 bytes) are wider than the window; the file ends
// inside the last block, whose whole samples stay and the rest become 0.0.
TEST(InputWindow, TracesAcrossAndBeyondTheWindowConvertExactly) {
    struct Shape {
        int format;
        std::size_t samples;
    };
    std::vector<Shape> shapes;
    for (int i = 0; i < 12; ++i) shapes.push_back({2, 8000});
    shapes.push_back({5, 30000});
    shapes.push_back({3, 7999});
    shapes.push_back({5, 30000});
    shapes.push_back({2, 8000});
    seg2w::FileSpec spec;
    for (std::size_t t = 0; t < shapes.size(); ++t) spec.traces.push_back(traceOf(shapes[t].format, t, shapes[t].samples));
    std::string bytes = seg2w::buildSeg2(spec);
    constexpr std::size_t MISSING = 101;  // 100 whole samples and half of one
    bytes.resize(bytes.size() - 4 * (MISSING - 1) - 2);

    TempDir dir;
    dir.write("tavKEYWO.RD", "* none\n");
    dir.write("SEG00001.DAT", bytes);
    const harness::RunResult run = harness::runInProcess(dir.path, harness::Answers{});
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string out = dir.read("out.tav");
    const std::vector<std::size_t> records = harness::recordOffsets(out);
    ASSERT_EQ(records.size(), shapes.size());
    for (std::size_t t = 0; t < shapes.size(); ++t) {
        SCOPED_TRACE("trace " + std::to_string(t + 1));
        const std::size_t whole = t + 1 < shapes.size() ? shapes[t].samples : shapes[t].samples - MISSING;
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < shapes[t].samples; ++i) {
            const float expected = i < whole ? static_cast<float>(valueOf(t, i)) : 0.0f;
            if (harness::sampleAt(out, records[t], i) != expected) ++wrong;
        }
        EXPECT_EQ(wrong, 0u);
    }
}

}  // namespace
