// Field recordings from real seismographs, converted by the built program and
// checked against values decoded here straight from the file bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace {

namespace fs = std::filesystem;
using harness::Answers;
using harness::TempDir;

// What is known beforehand about one recording. The test holds both the reference reading and the
// converter's output against it, so a mistake shared by the two still shows.
struct Recording {
    const char* file;
    std::size_t traces;
    std::uint32_t samples;
    int format;
    int intervalMicroseconds;
};

// The order here fixes the input numbers and so the order of the output records: 3 + 24 + 24 = 51
// in all. A further entry also needs a new end number in the answers, and the size check at the
// end counts on the last entry having 4000 samples.
constexpr Recording RECORDINGS[] = {
    {"obspy_20130107_103041000.CET.3c.cont.0.seg2", 3, 2000, 2, 1000},
    {"graphseg2_102.dat", 24, 4000, 4, 125},
    {"refrapy_fe02_1.dat", 24, 4000, 4, 250},
};

// Low byte first: 55 3A gives 0x3A55. The casts to unsigned char keep bytes above 0x7F from being
// sign-extended, and at() throws past the end, so a cut file fails the test instead of reading
// foreign memory.
std::uint32_t u16(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b.at(at)) | static_cast<std::uint32_t>(static_cast<unsigned char>(b.at(at + 1)))
                                                      << 8;
}
std::uint32_t u32(const std::string& b, std::size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

// One trace as read here without the converter: its sample bits and the
// channel number from its own CHANNEL_NUMBER string.
struct ReferenceTrace {
    // Kept as bits, since comparing floats would call 0.0 and -0.0 equal and a NaN different from
    // itself.
    std::vector<std::uint32_t> bits;
    int channel = 0;
};

std::uint32_t floatBits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Follows the file's own pointers: the trace count at byte 6, then one 4-byte pointer per trace
// from byte 32. In a trace block the size at offset 2 leads to the samples, offset 8 has their
// number and offset 12 the format code.
std::vector<ReferenceTrace> referenceTraces(const std::string& bytes) {
    EXPECT_EQ(u16(bytes, 0), 0x3A55u);
    const std::size_t count = u16(bytes, 6);
    std::vector<ReferenceTrace> traces(count);
    for (std::size_t t = 0; t < count; ++t) {
        const std::size_t p = u32(bytes, 32 + 4 * t);
        EXPECT_EQ(u16(bytes, p), 0x4422u) << "trace " << t;
        const std::size_t dataAt = p + u16(bytes, p + 2);
        const std::uint32_t ns = u32(bytes, p + 8);
        const int format = static_cast<unsigned char>(bytes.at(p + 12));
        // Each string starts with a 2-byte length that counts itself, so the text is 2 shorter and
        // the next string lies that length further on. A length of 0 ends the list.
        for (std::size_t at = p + 32; u16(bytes, at) != 0; at += u16(bytes, at)) {
            const std::string text = bytes.substr(at + 2, u16(bytes, at) - 2);
            // The prefix is 15 characters long with its space; stoi stops at the first character
            // after the digits.
            if (text.rfind("CHANNEL_NUMBER ", 0) == 0) traces[t].channel = std::stoi(text.substr(15));
        }
        for (std::uint32_t i = 0; i < ns; ++i) {
            if (format == 2) {
                // Integer samples become floats, as in the output. Above 2^24 the cast rounds, so
                // it is the rounded value that the record must hold.
                const auto value = static_cast<std::int32_t>(u32(bytes, dataAt + 4 * i));
                traces[t].bits.push_back(floatBits(static_cast<float>(value)));
            } else if (format == 4) {
                traces[t].bits.push_back(u32(bytes, dataAt + 4 * i));
            } else {
                ADD_FAILURE() << "format " << format << " is not among these recordings";
                return traces;
            }
        }
    }
    return traces;
}

TEST(RealRecordings, ConvertToTheSamplesInTheirBytes) {
    const fs::path folder = fs::path(SEG2TAV_SHARED_DIR) / "real-seg2";
    if (!fs::is_directory(folder)) GTEST_SKIP() << "no real recordings at " << folder.string();

    // All three in one run, as SEG00001.DAT to SEG00003.DAT.
    TempDir dir;
    // The interval string is in seconds and the factor 1000000 makes microseconds for word 59:
    // 0.001 becomes 1000, the value listed for the first recording.
    dir.write("tavKEYWO.RD", "SAMPLE_INTERVAL 1 59 1000000\nCHANNEL_NUMBER 1 8 1\n");
    std::vector<std::vector<ReferenceTrace>> references;
    for (std::size_t f = 0; f < std::size(RECORDINGS); ++f) {
        const std::string bytes = harness::readFile(folder / RECORDINGS[f].file);
        ASSERT_FALSE(bytes.empty()) << RECORDINGS[f].file;
        dir.write("SEG0000" + std::to_string(f + 1) + ".DAT", bytes);
        references.push_back(referenceTraces(bytes));
        // Stops here on a wrong count, because the comparison below indexes the references by the
        // listed number of traces.
        ASSERT_EQ(references.back().size(), RECORDINGS[f].traces) << RECORDINGS[f].file;
    }
    Answers answers;
    answers.end = "00003";
    const harness::RunResult result = harness::runConverter(dir.path, answers.text());
    ASSERT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out.find("Bad ASCII"), std::string::npos);
    EXPECT_EQ(result.out.find("lie past the end"), std::string::npos);

    const std::string out = dir.read("out.tav");
    const std::vector<std::size_t> records = harness::recordOffsets(out);
    // Runs on across the files, as the output is one sequence of records: the second file's first
    // trace is at index 3.
    std::size_t next = 0;
    for (std::size_t f = 0; f < std::size(RECORDINGS); ++f) {
        const Recording& recording = RECORDINGS[f];
        SCOPED_TRACE(recording.file);
        for (std::size_t t = 0; t < recording.traces; ++t, ++next) {
            ASSERT_LT(next, records.size());
            const std::size_t at = records[next];
            const ReferenceTrace& reference = references[f][t];
            // Must hold before the sample loop, which indexes the reference up to the listed
            // count.
            ASSERT_EQ(reference.bits.size(), recording.samples) << "trace " << t;
            ASSERT_EQ(harness::headerWord(out, at, 58), static_cast<int>(recording.samples)) << "trace " << t;
            // Traces count from 1 within each file, while word 6 has the number of the file in the
            // run.
            EXPECT_EQ(harness::headerWord(out, at, 14), static_cast<int>(t + 1));
            EXPECT_EQ(harness::headerWord(out, at, 6), static_cast<int>(f + 1));
            EXPECT_EQ(harness::headerWord(out, at, 8), reference.channel) << "trace " << t;
            EXPECT_EQ(harness::headerWord(out, at, 59), recording.intervalMicroseconds) << "trace " << t;
            std::size_t mismatches = 0;
            for (std::size_t i = 0; i < recording.samples; ++i) {
                const std::uint32_t got = floatBits(harness::sampleAt(out, at, i));
                // Counts each differing sample but prints only the first of a trace, with its
                // bits, so a wholly wrong trace does not flood the log.
                if (got != reference.bits[i] && mismatches++ == 0)
                    ADD_FAILURE() << "trace " << t << " sample " << i << ": " << std::hex << got << " not "
                                  << reference.bits[i];
            }
            EXPECT_EQ(mismatches, 0u) << "trace " << t;
        }
    }
    EXPECT_EQ(next, records.size());
    // The last record must end with the file: a 240-byte header and 4000 samples of 4 bytes,
    // 16,240 bytes from its start. The empty case is split off because back() needs an element.
    EXPECT_EQ(records.empty() ? 0 : records.back() + 240 + 4 * 4000, out.size());
}

}  // namespace
