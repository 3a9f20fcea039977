// A Seismic Unix file given without --su is refused as of no known kind; when
// its first trace header reads as SU's (a sample count that makes the file a
// whole number of traces, a plausible interval), the refusal says to try --su.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "segy/segy_fields.h"
#include "segy_file_builder.h"
#include "tavinfo_fixture.h"

namespace {

using segytest::segyFile;
using segytest::SegyTrace;
using tavinfotest::Outcome;
using tavinfotest::run;
using tavinfotest::TavinfoTest;

const std::string NO_KIND =
    "not a SEG-2, TAV or SEG-Y file (no SEG-2 block id, no TAV float mark in word 60, no SEG-Y textual header with a "
    "known sample format)";
const std::string HINT = "; it looks like a Seismic Unix file: try --su";

// Three little-endian traces of 4 samples (256 bytes each), interval 500 us.
std::string seismicUnix() {
    const std::vector<double> samples = {2, -4, 8, 16};
    std::vector<SegyTrace> traces;
    for (int channel = 1; channel <= 3; ++channel)
        traces.push_back({.fieldRecord = 7, .traceNumber = channel, .interval = 500, .samples = samples});
    return segyFile({.format = 5, .littleEndian = true}, traces).substr(segy::FILE_HEADER_BYTES);
}

// A trace header's 16-bit field, little-endian, in trace `index` from 0.
void put16(std::string& bytes, std::size_t index, const segy::SegyField& field, int value) {
    const std::size_t at = index * 256 + field.offset();
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

TEST_F(TavinfoTest, SeismicUnixWithoutSuIsRefusedWithTheHint) {
    const std::string path = file("shot.su", seismicUnix());
    const Outcome refused = run({path});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "tavinfo: " + path + ": " + NO_KIND + HINT + "\n");
    // The hint holds: with --su the same file reads.
    const Outcome read = run({"--su", path});
    EXPECT_EQ(read.status, 0) << read.err;
}

TEST_F(TavinfoTest, FilesThatDoNotReadAsSeismicUnixGetNoHint) {
    const auto changed = [](const std::function<void(std::string&)>& change) {
        std::string bytes = seismicUnix();
        change(bytes);
        return bytes;
    };
    using namespace segy::trace_field;
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"a byte short of whole traces", seismicUnix().substr(0, 3 * 256 - 1)},
        {"a byte past whole traces", seismicUnix() + std::string(1, '\0')},
        {"no samples", changed([](std::string& b) { put16(b, 0, SAMPLE_COUNT, 0); })},
        {"a count that does not divide the size", changed([](std::string& b) { put16(b, 0, SAMPLE_COUNT, 5); })},
        {"interval 0", changed([](std::string& b) { put16(b, 0, SAMPLE_INTERVAL, 0); })},
        {"interval 60 ms", changed([](std::string& b) { put16(b, 0, SAMPLE_INTERVAL, 60000); })},
        {"the second trace of another count", changed([](std::string& b) { put16(b, 1, SAMPLE_COUNT, 124); })},
        {"big-endian headers", changed([](std::string& b) {
             put16(b, 0, SAMPLE_COUNT, 4 << 8);
             put16(b, 0, SAMPLE_INTERVAL, 0xF401);
         })},
        {"shorter than a trace header", std::string(200, '\x01')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file("other.bin", c.bytes);
        const Outcome refused = run({path});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, "tavinfo: " + path + ": " + NO_KIND + "\n");
    }
}

}  // namespace
