#pragma once
// Writes little-endian SEG-2 files for tests, examples, fuzz seeds and
// benchmarks. Every field can be overridden, so the same code writes both
// valid files and the malformed ones the converter must survive.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace seg2w {

// One entry of a descriptor string list: a 16-bit length word, then bytes.
struct DescriptorEntry {
    std::string bytes;                   // the L-2 bytes written after the length word
    std::optional<std::int32_t> length;  // L as written (low 16 bits); default bytes.size()+2
};

// s followed by one zero byte, the way recorders write their strings.
DescriptorEntry text(const std::string& s);

struct TraceSpec {
    std::uint16_t blockId = 0x4422;
    // X; default 32 + the string entries + the terminator (when written),
    // rounded up to a multiple of 4, low 16 bits.
    std::optional<std::uint16_t> blockSize;
    std::optional<std::uint32_t> dataSize;  // bytes 4-7; default data.size()
    std::uint32_t sampleCount = 0;          // ns as written at bytes 8-11
    std::uint8_t formatCode = 2;            // byte 12
    std::vector<DescriptorEntry> strings;   // from byte 32
    bool terminateStrings = true;           // write L = 0 after the strings
    std::string data;                       // data block bytes, written at P + X
};

struct FileSpec {
    std::uint16_t blockId = 0x3A55;  // written little-endian: bytes 55 3A
    std::int16_t revision = 1;
    std::optional<std::uint16_t> pointerBlockSize;       // M; default 4 * traces.size()
    std::optional<std::uint16_t> traceCount;             // N; default traces.size()
    std::optional<std::vector<std::uint32_t>> pointers;  // default: the real offsets of the traces
    std::vector<DescriptorEntry> strings;
    bool terminateStrings = true;
    std::vector<TraceSpec> traces;
    std::string trailing;  // raw bytes appended at the very end
    // Every number of the blocks, and every sample (by its format code's
    // element size), written big-endian: the byte-reversed twin.
    bool bigEndian = false;
};

// The whole file's bytes. Layout:
// - 32-byte head, then exactly M bytes of pointer sub-block holding as many
//   whole 4-byte pointers as fit (the rest zero), then the file's string list,
//   zero-padded so the first trace starts at a multiple of 4;
// - each trace in order, right behind the previous one (no padding): its
//   32-byte head, its string list, zeros up to X, and the data at P + X.
// When a trace's strings run past X (or X < 32) the data is still written at
// P + X and its bytes replace whatever string or head bytes they overlap; the
// next trace starts behind whichever of strings and data ends later.
// Pointer overrides change only the table, never where the traces go.
std::string buildSeg2(const FileSpec& spec);

// Where buildSeg2 puts each trace (the default pointers).
std::vector<std::uint32_t> traceOffsets(const FileSpec& spec);

// X as buildSeg2 writes it for this trace.
std::uint16_t blockSizeOf(const TraceSpec& trace);

// Throws std::runtime_error naming the path when the file cannot be written.
void writeFile(const std::string& path, const std::string& bytes);

std::string encodeFormat1(const std::vector<std::int16_t>& samples);
std::string encodeFormat2(const std::vector<std::int32_t>& samples);

struct Sample20 {
    std::int16_t mantissa;
    std::uint8_t exponent;  // 0..15; higher bits are dropped
};
// Whole groups of 4 samples, 10 bytes each; a last partial group is padded
// with zero samples.
std::string encodeFormat3(const std::vector<Sample20>& samples);
std::string encodeFormat4(const std::vector<float>& samples);
std::string encodeFormat5(const std::vector<double>& samples);

// Rounds (half away from zero) and clamps to the format: formats 1 and 2 to
// their integer range, NaN to 0; format 3 takes per sample the smallest
// exponent whose mantissa fits, clamping at exponent 15; format 4 clamps
// finite values to the largest float. Throws std::invalid_argument for a
// format outside 1..5.
std::string encodeSamples(int format, const std::vector<double>& values);

// A good trace of these values: ns, format code and data filled in.
TraceSpec makeTrace(int format, const std::vector<double>& values,
                    std::vector<DescriptorEntry> strings = {});

// A refraction line over two layers: a layer of velocity v1 and thickness
// depth over a faster ground of velocity v2, receivers spacing apart from x
// = 0, every position on the line (y and z 0), in metres.
struct RefractionSpec {
    double v1 = 600.0, v2 = 2400.0, depth = 8.0;  // m/s, m/s, m
    double spacing = 4.0;                         // m between receivers
    // The source x of each file; empty: SurveySpec::fileCount sources spread
    // evenly from half a spacing before the first receiver to half a spacing
    // past the last, each moved to the nearest point halfway between two
    // receivers.
    std::vector<double> sources;
};

struct SurveySpec {
    std::string prefix = "SEG";
    std::string extension = ".DAT";
    int firstNumber = 1;
    int fileCount = 1;
    int width = 5;  // file number zero-padded to width
    int channels = 24;
    std::uint32_t samples = 1000;
    int format = 2;
    double intervalSeconds = 0.00025;
    // The SAMPLE_INTERVAL value as written (recorders differ: 0.000250000000000000);
    // empty: the shortest text of intervalSeconds.
    std::string intervalText;
    double delaySeconds = 0.0;
    unsigned seed = 1;
    bool bigEndian = false;
    // Channels made faulty, 0 for none: every sample 0; negated; held at a
    // third of its peak; one constant.
    int deadChannel = 0, reversedChannel = 0, clippedChannel = 0, flatChannel = 0;
    // Set: refraction shots (see buildShotGather) in place of the default
    // gathers; the fields above other than the faults still apply.
    std::optional<RefractionSpec> refraction;
};

// prefix + (firstNumber + fileIndex) zero-padded to width + extension,
// e.g. SEG00001.DAT.
std::string surveyFileName(const SurveySpec& spec, int fileIndex);

// One field-like shot record of the survey: the same spec and index always
// give the same bytes. Throws std::invalid_argument for a format outside
// 1..5, a channel count outside 0..16383, or a refraction whose velocities
// are not 0 < v1 < v2, whose depth or spacing is not finite and at least 0
// (spacing above 0), or that has fewer sources than files.
// With a refraction, each trace holds a little noise, then from the first
// arrival (refractionArrival) the direct wave and, beyond the critical
// distance, the head wave: each an impulsive damped sine that starts at its
// time, its amplitude falling with offset; positions in SOURCE_LOCATION and
// RECEIVER_LOCATION, stations in SOURCE_STATION_NUMBER (100 + the file's
// number) and RECEIVER_STATION_NUMBER (the channel).
std::string buildShotGather(const SurveySpec& spec, int fileIndex);

// The refraction's first arrival at this source-receiver distance, in
// seconds after the shot: the direct wave's |x| / v1 or the head wave's |x|
// / v2 + 2 depth cos(ic) / v1 (ic = asin(v1 / v2)), whichever comes first.
double refractionArrival(const RefractionSpec& refraction, double offset);

// Where the refraction's file fileIndex has its source, and channel (from 1)
// its receiver.
double refractionSource(const SurveySpec& spec, int fileIndex);
double refractionReceiver(const RefractionSpec& refraction, int channel);

// Writes every file of the survey into directory (created when missing) and
// returns the paths written, in order.
std::vector<std::string> writeSurvey(const std::string& directory, const SurveySpec& spec);

}  // namespace seg2w
