// The sample decoders and the decimation over one trace of the largest size,
// beside a plain memcpy of the same input bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "common/little_endian.h"
#include "convert/trace_descriptor.h"
#include "convert/trace_samples.h"
#include "core/console.h"
#include "core/conversion_state.h"
#include "output/output_file.h"
#include "output/trace_header.h"
#include "output/trace_writer.h"

namespace {

constexpr std::uint32_t SAMPLES = convert::MAX_SAMPLES;

// Input bytes of one trace: ns samples of the format, with 80 spare bytes as
// the converter's raw buffer has.
std::vector<unsigned char> traceBytes(std::uint8_t code) {
    const seg2::SampleFormat* format = seg2::sampleFormat(code);
    std::vector<unsigned char> raw(format->byteCount(SAMPLES) + 80);
    std::mt19937 random(code);
    std::uniform_int_distribution<int> amplitude(-30000, 30000);
    for (std::uint32_t i = 0; i < SAMPLES; ++i) {
        const int value = amplitude(random);
        switch (code) {
            case 1: le::put16(raw.data() + 2 * i, static_cast<std::uint16_t>(value)); break;
            case 2: le::put32(raw.data() + 4 * i, static_cast<std::uint32_t>(value * 1000)); break;
            case 4: le::putFloat(raw.data() + 4 * i, static_cast<float>(value) * 0.37f); break;
            case 5: le::putDouble(raw.data() + 8 * i, static_cast<double>(value) * 1e-3); break;
            default: break;
        }
    }
    if (code == 3)
        for (unsigned char& byte : raw) byte = static_cast<unsigned char>(random());
    return raw;
}

void reportTrace(benchmark::State& state, std::size_t inputBytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * inputBytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * SAMPLES));
}

void decode(benchmark::State& state, std::uint8_t code) {
    const seg2::SampleFormat* format = seg2::sampleFormat(code);
    const std::vector<unsigned char> raw = traceBytes(code);
    std::vector<float> samples(SAMPLES + 10);
    bool overflowed = false;
    for (auto _ : state) {
        format->decode(raw.data(), samples.data(), SAMPLES, overflowed);
        benchmark::DoNotOptimize(samples.data());
        benchmark::ClobberMemory();
    }
    reportTrace(state, format->byteCount(SAMPLES));
}

void copyBytes(benchmark::State& state, std::uint8_t code) {
    const seg2::SampleFormat* format = seg2::sampleFormat(code);
    const std::vector<unsigned char> raw = traceBytes(code);
    const std::size_t bytes = format->byteCount(SAMPLES);
    std::vector<unsigned char> copy(bytes);
    for (auto _ : state) {
        std::memcpy(copy.data(), raw.data(), bytes);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    reportTrace(state, bytes);
}

void decimate(benchmark::State& state) {
    const int factor = static_cast<int>(state.range(0));
    std::vector<float> samples(SAMPLES + 10, 1.5f);
    const auto positions = static_cast<std::int32_t>(SAMPLES / static_cast<std::uint32_t>(factor));
    for (auto _ : state) {
        output::decimateSamples(samples.data(), positions, factor);
        benchmark::DoNotOptimize(samples.data());
        benchmark::ClobberMemory();
    }
    // The float buffer is the input here: 4 bytes a sample.
    reportTrace(state, 4 * static_cast<std::size_t>(SAMPLES));
}

// One record decimated, assembled and written to /dev/null: the cost of the
// record itself, without the file system's (the float buffer is refilled
// each time, as decimation spends it).
void writeRecord(benchmark::State& state) {
    const int factor = static_cast<int>(state.range(0));
    output::TraceHeader header;
    output::setSampleCount(header, SAMPLES);
    core::TraceBuffers buffers;
    convert::sizeTraceBuffers(buffers, SAMPLES);
    core::ConversionState conversion;
    output::OutputFile output;
    core::Console console;
    if (output::openOutputFile(output, "/dev/null") != output::OutputOpen::OPENED) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    for (auto _ : state) {
        std::fill_n(buffers.samples.data(), SAMPLES, 1.5f);
        output::writeTrace(header, buffers, SAMPLES, factor, conversion, output, console);
        output::setSampleCount(header, SAMPLES);
    }
    output::closeOutputFile(output);
    reportTrace(state, tav::HEADER_BYTES + 4 * static_cast<std::size_t>(SAMPLES / static_cast<std::uint32_t>(factor)));
}

}  // namespace

BENCHMARK_CAPTURE(copyBytes, memcpy_format1_bytes, 1);
BENCHMARK_CAPTURE(decode, format1_int16, 1);
BENCHMARK_CAPTURE(copyBytes, memcpy_format2_bytes, 2);
BENCHMARK_CAPTURE(decode, format2_int32, 2);
BENCHMARK_CAPTURE(copyBytes, memcpy_format3_bytes, 3);
BENCHMARK_CAPTURE(decode, format3_20bit, 3);
BENCHMARK_CAPTURE(copyBytes, memcpy_format4_bytes, 4);
BENCHMARK_CAPTURE(decode, format4_float, 4);
BENCHMARK_CAPTURE(copyBytes, memcpy_format5_bytes, 5);
BENCHMARK_CAPTURE(decode, format5_double, 5);
BENCHMARK(decimate)->Arg(2)->Arg(4);
BENCHMARK(writeRecord)->Arg(1)->Arg(4);
