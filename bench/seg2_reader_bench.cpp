// The SEG-2 reader over one shot of 96 traces of 8000 samples held in the
// page cache, each code in both byte orders, to doubles and to floats,
// beside a read of the same bytes into one buffer: what reading costs an
// exporter before it writes anything.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "seg2/input_file.h"
#include "seg2/seg2_reader.h"
#include "seg2writer/seg2_writer.h"

namespace {

constexpr int CHANNELS = 96;
constexpr std::uint32_t SAMPLES = 8000;

std::string shotFile(int format, bool bigEndian) {
    seg2w::SurveySpec spec;
    spec.channels = CHANNELS;
    spec.samples = SAMPLES;
    spec.format = format;
    spec.bigEndian = bigEndian;
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("seg2-reader-bench-" + std::to_string(format) + (bigEndian ? "b" : "l") + ".sg2"))
                                 .string();
    seg2w::writeFile(path, seg2w::buildShotGather(spec, 0));
    return path;
}

template <typename T>
void readShot(benchmark::State& state, int format, bool bigEndian) {
    const std::string path = shotFile(format, bigEndian);
    seg2::InputFile input;
    std::vector<T> values(SAMPLES);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        if (seg2::openInputFile(input, path) != seg2::OpenResult::OPENED) state.SkipWithError("cannot open the shot");
        const seg2::Seg2File file = seg2::readSeg2File(input);
        for (std::size_t t = 0; t < file.tracePointers.size(); ++t) {
            const seg2::Seg2Trace trace = seg2::readSeg2Trace(input, file, t);
            seg2::readSeg2Samples(input, file, trace, values.data());
            benchmark::DoNotOptimize(values.data());
        }
        bytes = file.length;
        seg2::closeInputFile(input);
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetItemsProcessed(state.iterations() * CHANNELS * SAMPLES);
}

void readBytes(benchmark::State& state, int format) {
    const std::string path = shotFile(format, false);
    seg2::InputFile input;
    std::vector<unsigned char> all;
    for (auto _ : state) {
        if (seg2::openInputFile(input, path) != seg2::OpenResult::OPENED) state.SkipWithError("cannot open the shot");
        seg2::measureInputFile(input);
        all.resize(static_cast<std::size_t>(input.length));
        seg2::readInput(input, all.data(), all.size());
        benchmark::DoNotOptimize(all.data());
        seg2::closeInputFile(input);
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(all.size()));
}

void readFloats(benchmark::State& state, int format, bool bigEndian) { readShot<float>(state, format, bigEndian); }
void readDoubles(benchmark::State& state, int format, bool bigEndian) { readShot<double>(state, format, bigEndian); }

}  // namespace

BENCHMARK_CAPTURE(readBytes, code4_plain_read, 4);
BENCHMARK_CAPTURE(readFloats, code1_little_float, 1, false);
BENCHMARK_CAPTURE(readFloats, code2_little_float, 2, false);
BENCHMARK_CAPTURE(readFloats, code3_little_float, 3, false);
BENCHMARK_CAPTURE(readFloats, code4_little_float, 4, false);
BENCHMARK_CAPTURE(readFloats, code4_big_float, 4, true);
BENCHMARK_CAPTURE(readDoubles, code2_little_double, 2, false);
BENCHMARK_CAPTURE(readDoubles, code4_little_double, 4, false);
BENCHMARK_CAPTURE(readDoubles, code5_little_double, 5, false);
BENCHMARK_CAPTURE(readDoubles, code5_big_double, 5, true);
