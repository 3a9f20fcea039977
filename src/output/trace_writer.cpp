#include "output/trace_writer.h"

#include <bit>
#include <cstring>
#include <string>

#include "common/little_endian.h"
#include "core/conversion_state.h"
#include "core/program_stop.h"
#include "core/trace_buffers.h"
#include "output/output_file.h"
#include "output/trace_header.h"

namespace output {

void decimateSamples(float* samples, std::int32_t positions, int factor) {
    // positions counts the samples kept, not those read: 3 positions at factor 4 take samples 0, 4
    // and 8. Going upward is safe in place, as the source index is never below the target.
    for (std::int32_t i = 0; i < positions; ++i) samples[i] = samples[static_cast<std::size_t>(i) * factor];
}

std::string describeInputCut(const OutputFile& output, InputCut cut, long long removed) {
    const std::string& name = output.inputName;
    switch (cut) {
        case InputCut::NOTHING_WRITTEN:
            if (removed == 0) return name + " kept, none of its records in the output.";
            // Records that were still only in the buffer count as removed too, so a non-zero count
            // gets the same wording as a real cut.
            [[fallthrough]];
        case InputCut::CUT:
            if (removed == 0) return name + " kept, the part of its first record written removed.";
            return name + " kept, its " + std::to_string(removed) + (removed == 1 ? " record" : " records") + " removed.";
        case InputCut::NOT_CUTTABLE:
            return name + " kept; the output cannot be cut back, so its " + std::to_string(output.inputRecordsInFile) +
                   " records written stay there.";
        case InputCut::FAILED:
            break;
    }
    return name + " kept; the output could not be cut back to byte " + std::to_string(output.inputStart) +
           ", where its records began, and may end in an incomplete record.";
}

void writeFailureStop(OutputFile& output, core::Console& console) {
    const InputCut cut = cutInputRecords(output);
    console.print("Error during write. Possible disk full condition.\n");
    if (!output.inputName.empty()) {
        const std::string what = describeInputCut(output, cut, output.inputRecordsInFile);
        if (cut == InputCut::CUT)
            console.message("The output was cut back to byte %lld; %s\n", static_cast<long long>(output.inputStart),
                            what.c_str());
        else
            console.message("%s\n", what.c_str());
    } else if (cut == InputCut::FAILED) {
        console.message("The output could not be cut back; it may end in an incomplete record.\n");
    }
    core::endProgram(console, 1);
}

void writePendingRecords(OutputFile& output, core::Console& console) {
    if (!flushOutput(output)) writeFailureStop(output, console);
}

namespace {

void putSample(unsigned char* bytes, float value) {
    if constexpr (std::endian::native == std::endian::little) std::memcpy(bytes, &value, 4);
    else le::putFloat(bytes, value);
}

// Output sample j is input sample j * R below `decimated`: what one upward
// pass of decimation in place gives there (i * R is never below i, so every
// value is read before it could be overwritten). Whole chunks of input are
// read at once, so that the compiler can vectorise the gather.
template <std::size_t R>
void serialiseDecimated(unsigned char* bytes, const float* samples, std::size_t decimated) {
    constexpr std::size_t CHUNK = 8;
    std::size_t j = 0;
    for (; j + CHUNK <= decimated; j += CHUNK) {
        float chunk[CHUNK * R], picked[CHUNK];
        // Stays inside the input: the last index read is (j + CHUNK) * R - 1, below decimated * R.
        // With R = 4 and 10 outputs, one chunk reads samples 0 to 31 and the loop after it takes
        // samples 32 and 36.
        std::memcpy(chunk, samples + j * R, sizeof chunk);
        for (std::size_t k = 0; k < CHUNK; ++k) picked[k] = chunk[k * R];
        for (std::size_t k = 0; k < CHUNK; ++k) putSample(bytes + 4 * (j + k), picked[k]);
    }
    for (; j < decimated; ++j) putSample(bytes + 4 * j, samples[j * R]);
}

// The record's samples in one pass: decimated below `decimated`, then as they
// stand up to `kept`.
void serialiseSamples(unsigned char* bytes, const float* samples, std::size_t kept, std::size_t decimated, int factor) {
    if (factor == 2) serialiseDecimated<2>(bytes, samples, decimated);
    else if (factor == 4) serialiseDecimated<4>(bytes, samples, decimated);
    else decimated = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // When decimated equals kept, as writeTrace passes it for factors 2 and 4, nothing is left
        // to copy here.
        std::memcpy(bytes + 4 * decimated, samples + decimated, 4 * (kept - decimated));
    } else {
        for (std::size_t j = decimated; j < kept; ++j) le::putFloat(bytes + 4 * j, samples[j]);
    }
}

}  // namespace

float* samplePlace(OutputFile& output, std::uint32_t sampleCount, core::Console& console) {
    if constexpr (std::endian::native != std::endian::little) return nullptr;
    const std::size_t size = tav::HEADER_BYTES + 4 * static_cast<std::size_t>(sampleCount);
    unsigned char* bytes = reserveRecord(output, size);
    if (bytes == nullptr) writeFailureStop(output, console);
    output.placedRecord = size;
    // The room is 4-byte aligned: floats may be stored there directly.
    return reinterpret_cast<float*>(bytes + tav::HEADER_BYTES);
}

void writeTrace(TraceHeader& header, core::TraceBuffers& buffers, std::uint32_t sampleCount, int factor,
                core::ConversionState& state, OutputFile& output, core::Console& console) {
    const std::uint32_t kept = sampleCount / static_cast<std::uint32_t>(factor);
    // The record is walked by word 58: it says exactly what follows.
    setWord(header, tav::WORD_SAMPLE_COUNT, static_cast<std::int16_t>(kept));
    const std::size_t decimated = factor != 1 ? kept : 0;

    const std::size_t size = tav::HEADER_BYTES + 4 * static_cast<std::size_t>(kept);
    const bool placed = factor == 1 && output.placedRecord == size;
    output.placedRecord = 0;
    unsigned char* bytes = reserveRecord(output, size);
    if (bytes != nullptr) {
        recordBytes(header, bytes);
        if (!placed) serialiseSamples(bytes + tav::HEADER_BYTES, buffers.samples.data(), kept, decimated, factor);
        commitRecord(output, size);
    }
    if (state.deadTrace != 0) {
        state.deadTrace = 0;
        clearDeadMark(header);
    }
    if (bytes == nullptr) writeFailureStop(output, console);
}

}  // namespace output
