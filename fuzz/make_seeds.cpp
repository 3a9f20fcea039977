// Writes the seed corpora of the fuzz targets: fuzz_make_seeds DIR fills
// DIR/seg2 (four option bytes, then one SEG-2 file or two joined by the
// separator), DIR/seg2reader (one SEG-2 file as it stands) and DIR/keywords
// (a keyword file, 0xFF, strings split by 0xFE).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "seg2writer/seg2_writer.h"

namespace {

using seg2w::DescriptorEntry;
using seg2w::FileSpec;
using seg2w::TraceSpec;
using seg2w::text;

// The builder output goes on either side of this text with nothing added. Some seeds set TWO_FILES
// and leave it out, so the flag also meets input that holds one recording.
constexpr const char* SEPARATOR = "=NEXTSEG2=";

// Option byte 0 of the seg2 target.
enum Flags : std::uint8_t {
    // The decimation choices are separate bits, so they can be or-ed with the rest of the byte;
    // the seeds here set at most one of them.
    DECIMATE_2 = 1,
    DECIMATE_4 = 2,
    FIRST_CHANNEL = 4,
    CHANNEL_COUNT = 8,
    TWO_FILES = 16,
    DELETE_INPUTS = 32,
    // The two top bits act as one small field rather than two flags: 64 is 01 and 192 is 11, so
    // SSN_MAX contains the SSN_ONE bit and or-ing both gives SSN_MAX.
    SSN_ONE = 64,
    SSN_MAX = 192,
};

// Rounding before the multiplication keeps the values whole, so integer sample codes can take them
// without a fraction. The channel shifts the phase and scales the result, which makes traces
// distinguishable: channel 1 starts with round(1000 * sin(1)) * 2 = 841 * 2 = 1682. Zero samples
// give an empty vector.
std::vector<double> wave(int samples, int channel, double amplitude = 1000.0) {
    std::vector<double> values;
    for (int i = 0; i < samples; ++i) values.push_back(std::round(amplitude * std::sin(0.7 * i + channel)) * (channel + 1));
    return values;
}

// The channel counts from 0 but its keyword from 1: channel 2 yields CHANNEL_NUMBER 3 and
// RECEIVER_LOCATION 4.5 0 -1.25.
std::vector<DescriptorEntry> traceStrings(int channel) {
    return {text("SAMPLE_INTERVAL 0.00025"), text("CHANNEL_NUMBER " + std::to_string(channel + 1)),
            text("RECEIVER_LOCATION " + std::to_string(channel * 2) + ".5 0 -1.25"), text("DELAY 0.004"),
            text("TRACE_TYPE SEISMIC_DATA")};
}

std::vector<DescriptorEntry> fileStrings() {
    return {text("ACQUISITION_DATE 12/JAN/2024"), text("TRACE_SORT AS_ACQUIRED"), text("UNITS METERS"),
            text("NOTE field test line 3")};
}

// Base for most seeds: callers take this consistent file and then overwrite single fields. Such an
// overwrite changes what a header declares, not the sample data already stored in the trace, which
// is how counts and contents are made to disagree.
FileSpec goodFile(int format, int traces, int samples) {
    FileSpec file;
    file.strings = fileStrings();
    for (int t = 0; t < traces; ++t) file.traces.push_back(seg2w::makeTrace(format, wave(samples, t), traceStrings(t)));
    return file;
}

// Names must differ within one directory, because the name is the whole file name and a repeat
// would still be counted. The directory has to exist before the first write; main sees to that.
struct SeedWriter {
    std::filesystem::path directory;
    int written = 0;
    std::size_t bytes = 0;

    void write(const std::string& name, const std::string& contents) {
        // Comes before the counting, so a seed whose write throws is not in the totals.
        seg2w::writeFile((directory / name).string(), contents);
        ++written;
        bytes += contents.size();
    }
};

// Builds the prefix from single characters because zero bytes are normal here; a C string would
// end at the first one. The result is four bytes long whatever the values: flags 4 + 8 + 64 with
// channels 25 and 48 give 4C 19 30 00. The casts are needed, since narrowing inside braces does
// not compile.
std::string options(std::uint8_t flags, std::int8_t firstChannel = 0, std::int8_t channelCount = 0,
                    std::uint8_t stretchKiB = 0) {
    return std::string{static_cast<char>(flags), static_cast<char>(firstChannel), static_cast<char>(channelCount),
                       static_cast<char>(stretchKiB)};
}

void writeSeg2Seeds(SeedWriter& out) {
    // Sets only the flag byte and leaves the other three at zero. Seeds that need channel numbers,
    // a stretch or bytes altered after building call out.write themselves.
    auto seed = [&out](const std::string& name, const FileSpec& file, std::uint8_t flags = 0) {
        out.write(name, options(flags) + seg2w::buildSeg2(file));
    };

    for (int format = 1; format <= 5; ++format) {
        const std::string f = "f" + std::to_string(format);
        seed(f + "-three-traces", goodFile(format, 3, 8));
        // Seven samples do not divide by 2, and the 13 of the next seed leave one over after three
        // groups of 4, so decimation meets an incomplete last group.
        seed(f + "-odd-length", goodFile(format, 2, 7), DECIMATE_2);
        seed(f + "-decimate-4", goodFile(format, 2, 13), DECIMATE_4);
        FileSpec cut = goodFile(format, 2, 9);
        const std::string whole = seg2w::buildSeg2(cut);
        // The headers still declare nine samples per trace. Five is no multiple of 2, 4 or 8, so
        // for the codes with samples of those widths the cut leaves part of a sample behind.
        out.write(f + "-cut-in-data", options(0) + whole.substr(0, whole.size() - 5));
    }

    FileSpec overrides = goodFile(2, 4, 6);
    out.write("channel-overrides", options(FIRST_CHANNEL | CHANNEL_COUNT | SSN_ONE, 25, 48) + seg2w::buildSeg2(overrides));
    seed("delete-answer", goodFile(1, 2, 4), DELETE_INPUTS | SSN_MAX);

    FileSpec dead = goodFile(2, 3, 5);
    dead.traces[1].blockId = 0x1234;
    seed("dead-second-trace", dead, DECIMATE_2);
    FileSpec firstDead = goodFile(2, 2, 5);
    // A dead first trace differs from a dead later one: no live trace has gone before it to take
    // values from.
    firstDead.traces[0].blockId = 0x0000;
    seed("dead-first-trace", firstDead);

    FileSpec reversed = goodFile(2, 1, 4);
    // The SEG-2 file id 0x3A55 with its bytes swapped. Only the id changes, and the other fields
    // keep their byte order, so the id contradicts the rest. The trace id 0x2244 below does the
    // same to 0x4422.
    reversed.blockId = 0x553A;
    seed("file-id-reversed", reversed);
    FileSpec badId = goodFile(2, 1, 4);
    badId.blockId = 0x3A56;
    seed("file-id-bad", badId);
    FileSpec traceReversed = goodFile(2, 2, 4);
    traceReversed.traces[1].blockId = 0x2244;
    seed("trace-id-reversed", traceReversed);

    FileSpec empty;
    empty.strings = fileStrings();
    seed("no-traces", empty);
    FileSpec emptyWithPointers = goodFile(4, 2, 3);
    // The two trace blocks stay in the spec; only the declared count says there are none.
    emptyWithPointers.traceCount = 0;
    seed("count-zero-with-traces", emptyWithPointers);

    FileSpec fewPointers = goodFile(2, 3, 4);
    // Eight bytes hold two 4-byte pointers for three declared traces. The 13 of the next seed hold
    // three pointers and one stray byte.
    fewPointers.pointerBlockSize = 8;
    seed("pointer-block-too-small", fewPointers);
    FileSpec oddPointers = goodFile(2, 2, 4);
    oddPointers.pointerBlockSize = 13;
    seed("pointer-block-odd", oddPointers);
    FileSpec negativeCount = goodFile(2, 1, 4);
    // Reads as -1 in a signed 16-bit field and as 65535 in an unsigned one.
    negativeCount.traceCount = 0xFFFF;
    seed("count-negative", negativeCount);

    FileSpec pastEnd = goodFile(2, 2, 4);
    // The first pointer stays right, so one trace can be read before the bad pointer, 1 MiB into a
    // far smaller file, is reached.
    pastEnd.pointers = std::vector<std::uint32_t>{seg2w::traceOffsets(pastEnd)[0], 0x00100000};
    seed("pointer-past-end", pastEnd);
    FileSpec negativePointer = goodFile(2, 2, 4);
    // The top bit is set: negative as a signed 32-bit number, about 2 GiB as an unsigned one.
    negativePointer.pointers = std::vector<std::uint32_t>{seg2w::traceOffsets(negativePointer)[0], 0x80000010};
    seed("pointer-negative", negativePointer);
    FileSpec sameBlock = goodFile(5, 1, 6);
    sameBlock.traceCount = 12;
    sameBlock.pointerBlockSize = 48;
    // The offset is taken after the count and the pointer block size are set, because a larger
    // pointer block moves what follows it. Twelve pointers of 4 bytes fill the 48 exactly, and all
    // lead to the single trace block.
    sameBlock.pointers = std::vector<std::uint32_t>(12, seg2w::traceOffsets(sameBlock)[0]);
    seed("twelve-pointers-one-block", sameBlock, DECIMATE_2);

    FileSpec tooMany = goodFile(2, 1, 4);
    // Only the header changes; the trace still stores four samples. The next seed declares 30000,
    // one less, so the pair sits on both sides of the limit.
    tooMany.traces[0].sampleCount = 30001;
    seed("samples-over-limit", tooMany);
    FileSpec atLimit = goodFile(1, 1, 4);
    atLimit.traces[0].sampleCount = 30000;
    seed("samples-at-limit-cut", atLimit, DECIMATE_4);
    FileSpec noSamples = goodFile(3, 2, 0);
    seed("samples-zero", noSamples);

    // 0 and 6 lie just outside the codes 1 to 5, and 255 is the most a byte can hold. The first
    // trace keeps a valid code.
    for (const int code : {0, 6, 255}) {
        FileSpec badFormat = goodFile(2, 2, 4);
        badFormat.traces[1].formatCode = static_cast<std::uint8_t>(code);
        seed("format-code-" + std::to_string(code), badFormat);
    }

    FileSpec oddString = goodFile(2, 1, 4);
    // The second member is the stored length, which in SEG-2 covers its own two bytes: 2 + 8
    // characters + 1 terminator = 11.
    oddString.traces[0].strings.push_back({"NOTE odd", 11});
    seed("string-length-odd", oddString);
    FileSpec lengthOne = goodFile(2, 2, 4);
    // A length of 1 is smaller than the length field itself, so stepping by it would land inside
    // that field. It goes in front so that the good strings come after it.
    lengthOne.traces[1].strings.insert(lengthOne.traces[1].strings.begin(), {"", 1});
    seed("string-length-one", lengthOne);
    FileSpec negativeLength = goodFile(2, 1, 4);
    // -32768 when taken as a signed 16-bit length.
    negativeLength.strings.push_back({"NOTE", 0x8000});
    seed("file-string-length-negative", negativeLength);
    FileSpec longLength = goodFile(2, 1, 4);
    longLength.traces[0].strings.push_back({"NOTE runs on", 0x7FFF});
    seed("string-length-past-end", longLength);
    FileSpec unterminated;
    unterminated.strings = fileStrings();
    unterminated.terminateStrings = false;
    seed("file-strings-unterminated", unterminated);
    FileSpec longString = goodFile(4, 1, 4);
    longString.traces[0].strings.push_back(text("NOTE " + std::string(300, 'x')));
    seed("string-long", longString);

    FileSpec smallBlock = goodFile(2, 2, 4);
    // The fixed part of a SEG-2 trace descriptor is 32 bytes. 34 leaves two bytes for strings,
    // while 8 ends before the sample count.
    smallBlock.traces[0].blockSize = 34;
    smallBlock.traces[1].blockSize = 8;
    seed("block-size-small", smallBlock);

    FileSpec extremes;
    // 3.5e38 is finite as a double but above the largest float, about 3.4e38, and 1e-320 is a
    // subnormal double. The traces after this one are filled by hand, so each sampleCount must
    // match the number of values encoded for it.
    extremes.traces.push_back(seg2w::makeTrace(5, {1e300, -1e300, 3.5e38, -3.5e38, 1e-320, 0.0, -0.0, 1.0}, traceStrings(0)));
    extremes.traces.push_back({});
    extremes.traces.back().sampleCount = 4;
    extremes.traces.back().formatCode = 5;
    extremes.traces.back().data = seg2w::encodeFormat5({std::nan(""), HUGE_VAL, -HUGE_VAL, 2.0});
    extremes.traces.push_back({});
    extremes.traces.back().sampleCount = 4;
    extremes.traces.back().formatCode = 4;
    extremes.traces.back().data = seg2w::encodeFormat4({std::nanf(""), HUGE_VALF, -HUGE_VALF, 1e-40f});
    extremes.traces.push_back({});
    extremes.traces.back().sampleCount = 5;
    extremes.traces.back().formatCode = 3;
    // Each pair is a 16-bit mantissa and a 4-bit exponent: {-32768, 15} stands for -32768 * 2^15 =
    // -1073741824. Code 3 packs samples in fours, so the fifth starts an incomplete group.
    extremes.traces.back().data = seg2w::encodeFormat3({{-32768, 15}, {32767, 15}, {1, 0}, {-1, 7}, {5, 3}});
    extremes.traces.push_back({});
    extremes.traces.back().sampleCount = 3;
    extremes.traces.back().formatCode = 2;
    extremes.traces.back().data = seg2w::encodeFormat2({INT32_MIN, INT32_MAX, -1});
    seed("sample-extremes", extremes);

    FileSpec keywordValues = goodFile(2, 4, 8);
    keywordValues.strings.push_back(text("TRACE_SORT CDP GATHER"));
    // Assigning replaces the strings from traceStrings instead of adding to them.
    // NUMBER_OF_SAMPLES claims 5000 here and -3 in the next trace, against the eight samples that
    // each header declares.
    keywordValues.traces[0].strings = {text("SAMPLE_INTERVAL 1e300"), text("DELAY 3.2767D-2"),
                                       text("RECEIVER_LOCATION 1e18 -1e18 12"), text("NUMBER_OF_SAMPLES 5000"),
                                       text("SHOT_SEQUENCE_NUMBER 7"), text("STACK 4")};
    keywordValues.traces[1].strings = {text("TRACE_SORT COMMON SOURCE"), text("TRACE_TYPE DEAD"),
                                       text("SOURCE_LOCATION 1 2 3"), text("NUMBER_OF_SAMPLES -3")};
    keywordValues.traces[2].strings = {text("TRACE_SORT AS ACQUIRED"), text("SAMPLE_INTERVAL 0.000125"),
                                       text("CHANNEL_NUMBER 70000"), text("DELAY -0.0005")};
    // Lower-case keyword, no digit before the point and several blanks before a value; -3276.8
    // times 10 is -32768, the lowest 16-bit number.
    keywordValues.traces[3].strings = {text("sample_interval .5e-3"), text("TRACE_TYPE TEST DATA"),
                                       text("RECEIVER_LOCATION   -3276.8")};
    seed("keyword-values", keywordValues, DECIMATE_2);

    const std::string first = seg2w::buildSeg2(goodFile(2, 3, 8));
    const std::string sameCount = seg2w::buildSeg2(goodFile(1, 3, 8));
    const std::string otherCount = seg2w::buildSeg2(goodFile(4, 5, 6));
    FileSpec cutSecond = goodFile(3, 3, 8);
    const std::string cutBytes = seg2w::buildSeg2(cutSecond);
    out.write("two-files-same-sizes", options(TWO_FILES) + first + SEPARATOR + sameCount);
    out.write("two-files-other-sizes", options(TWO_FILES | DECIMATE_2) + first + SEPARATOR + otherCount);
    out.write("two-files-second-cut", options(TWO_FILES) + first + SEPARATOR + cutBytes.substr(0, cutBytes.size() - 12));
    out.write("two-files-second-dead", options(TWO_FILES) + first + SEPARATOR + seg2w::buildSeg2(dead));
    // Sets TWO_FILES but writes no separator, so there is just one recording for both.
    out.write("same-file-twice", options(TWO_FILES | DECIMATE_4 | SSN_MAX) + seg2w::buildSeg2(keywordValues));

    // Stretched to 200 KiB by repetition: data blocks and pointers reach past
    // the first window's worth of the file.
    FileSpec longData = goodFile(4, 3, 8);
    // Thirty thousand 4-byte samples need 120000 bytes where the trace stores 32; the 200 KiB
    // stretch supplies the rest.
    longData.traces[0].sampleCount = 30000;
    longData.traces[2].sampleCount = 12000;
    out.write("stretched-long-blocks", options(0, 0, 0, 200) + seg2w::buildSeg2(longData));
    FileSpec farPointers = goodFile(2, 3, 8);
    // Length of one copy, measured before the pointers are replaced; that changes their values but
    // not the size. Adding whole periods to an offset therefore leads to the same trace block in a
    // later copy.
    const std::uint32_t period = static_cast<std::uint32_t>(seg2w::buildSeg2(farPointers).size());
    const std::vector<std::uint32_t> near = seg2w::traceOffsets(farPointers);
    farPointers.pointers = std::vector<std::uint32_t>{near[0] + 200 * period, near[1], near[2] + 40 * period};
    out.write("stretched-far-pointers", options(DECIMATE_2, 0, 0, 160) + seg2w::buildSeg2(farPointers));
    FileSpec wideDouble = goodFile(5, 2, 8);
    // Needs 160000 bytes at 8 per sample. The stretch of 255 is the most its option byte can hold.
    wideDouble.traces[1].sampleCount = 20000;
    out.write("stretched-direct-read", options(TWO_FILES, 0, 0, 255) + seg2w::buildSeg2(wideDouble));

    out.write("not-seg2", options(0) + "this is not a recording\n");
    out.write("empty-file", options(0));
}

// The 0xFF is written even after an empty keyword file, while 0xFE goes only between strings. An
// empty last string thus shows as a trailing 0xFE, but a single empty string looks the same as
// none. Neither byte may occur in the texts.
std::string keywordSeed(const std::string& file, const std::vector<std::string>& strings) {
    std::string seed = file + '\xFF';
    for (std::size_t i = 0; i < strings.size(); ++i) {
        if (i > 0) seed += '\xFE';
        seed += strings[i];
    }
    return seed;
}

// The last number scales the value: SAMPLE_INTERVAL 0.00025 times 1000000 gives 250, and DELAY
// 0.004 times 1000 gives 4. A triple has one factor for its three values.
constexpr const char* STANDARD_KEYWORDS =
    "* tav keyword file: keyword, function, header word, factors\n"
    "* 0 ignore, 1 scaled, 2 sort, 3 triple, 4 trace type\n"
    "SAMPLE_INTERVAL 1 59 1000000.0\n"
    "DELAY 1 55 1000.0\n"
    "CHANNEL_NUMBER 1 8 1\n"
    "RECEIVER_LOCATION 3 41 10\n"
    "SOURCE_LOCATION 3 37 10\n"
    "STACK 1 16 1\n"
    "FIXED_GAIN 1 62 1\n"
    "ALIAS_FILTER 3 71 1\n"
    "TRACE_SORT 2 3\n"
    "TRACE_TYPE 4 15\n"
    "NOTE 0 0\n"
    "ACQUISITION_DATE 0 0\n";

void writeKeywordSeeds(SeedWriter& out) {
    // The STACK string needs its explicit length of 17 (7 characters, the zero byte, 9 more);
    // without it the string would end at the zero.
    const std::vector<std::string> traceStrings = {
        "SAMPLE_INTERVAL 0.00025",   "DELAY 0.004",        "CHANNEL_NUMBER 12",
        "RECEIVER_LOCATION 10.5 0 -2", "SOURCE_LOCATION -3.5",  "TRACE_TYPE SEISMIC_DATA",
        "TRACE_SORT AS ACQUIRED",    "NOTE anything at all", "UNKNOWN_KEYWORD 5",
        std::string("STACK 2\0 trailing", 17)};
    out.write("standard", keywordSeed(STANDARD_KEYWORDS, traceStrings));
    out.write("sorts-and-types",
              keywordSeed(STANDARD_KEYWORDS, {"TRACE_SORT CDP GATHER", "TRACE_SORT CDP STACK", "TRACE_SORT COMMON OFFSET",
                                              "TRACE_SORT COMMON RECEIVER", "TRACE_SORT common source", "TRACE_SORT AS",
                                              "TRACE_TYPE DEAD", "TRACE_TYPE TEST DATA", "TRACE_TYPE uphole",
                                              "TRACE_TYPE RADAR", "TRACE_TYPE"}));
    // Values that parse only in part or leave the range: 1e308 times the factor 1000000 overflows
    // a double, 32768 is one above the 16-bit maximum, and "." and "1e" lack digits.
    out.write("number-forms",
              keywordSeed(STANDARD_KEYWORDS, {"SAMPLE_INTERVAL 1.25D-4", "SAMPLE_INTERVAL 1e308", "DELAY -1e-320",
                                              "DELAY 9999999999999999999999", "CHANNEL_NUMBER +7x", "CHANNEL_NUMBER .",
                                              "RECEIVER_LOCATION 1e18 -9.3e18 0x10", "STACK 32768", "FIXED_GAIN 1e",
                                              "ALIAS_FILTER 250 18 extra tokens", "SAMPLE_INTERVAL nan", "DELAY inf"}));
    // Mixes CRLF and LF, blank lines and a last line without an end. Header word 121 is one past
    // the 120 that the full table below stays within, and a triple from 119 would run to 121.
    out.write("factors-and-codes",
              keywordSeed("CHANNEL_NUMBER 1 8 1e300\r\n"
                          "DELAY 1 55 1 2 3 4 5 6 7 8 9 10 \r\n"
                          "RECEIVER_LOCATION 3 119 1\n"
                          "SOURCE_LOCATION 3 -1 1\n"
                          "TRACE_SORT 2 121\n"
                          "ODD 9 10 1\n"
                          "  \n"
                          "\n"
                          "TRACE_TYPE 4 15",
                          {"CHANNEL_NUMBER 3", "DELAY 2.5", "RECEIVER_LOCATION 1 2 3", "SOURCE_LOCATION 4 5 6",
                           "TRACE_SORT AS", "ODD 1", "TRACE_TYPE DEAD", ""}));
    // Eleven factors, one more than the DELAY line of the seed before.
    out.write("too-many-factors", keywordSeed("DELAY 1 55 1 2 3 4 5 6 7 8 9 10 11\n", {"DELAY 1"}));
    out.write("too-few-fields", keywordSeed("SAMPLE_INTERVAL 1\n", {"SAMPLE_INTERVAL 1"}));
    out.write("line-too-long", keywordSeed("NOTE 0 0 " + std::string(95, '1') + "\n", {"NOTE"}));
    out.write("keyword-too-long", keywordSeed(std::string(80, 'K') + " 1 5 1\n", {std::string(80, 'K') + " 3"}));
    std::string full;
    // Gives K0 to K99 the header words 1 to 100. The overfull seed adds entry 101 to the same
    // text.
    for (int i = 0; i < 100; ++i) full += "K" + std::to_string(i) + " 1 " + std::to_string(i % 120 + 1) + " 1\n";
    out.write("table-full", keywordSeed(full, {"K99 7", "K5 -3", "K0"}));
    out.write("table-overfull", keywordSeed(full + "K100 1 1 1\n", {"K100 1"}));
    // S comes first and is a prefix of SAMPLE_INTERVAL, so comparing only the length of the
    // table's keyword would pick the wrong entry.
    out.write("prefix-match", keywordSeed("S 1 1 1\nSAMPLE_INTERVAL 1 59 1000000\n", {"SAMPLE_INTERVAL 0.001", "s 9"}));
    out.write("no-file", keywordSeed("", {"SAMPLE_INTERVAL 0.001"}));
}

// Plain files for the reader: each code in both byte orders, a trace longer
// than one piece of reading, and the damage it reports.
void writeSeg2ReaderSeeds(SeedWriter& out) {
    for (int format = 1; format <= 5; ++format) {
        FileSpec file = goodFile(format, 3, 9);
        out.write("f" + std::to_string(format) + "-little", seg2w::buildSeg2(file));
        // The same spec is built again, so both files carry equal values and differ in byte order.
        file.bigEndian = true;
        out.write("f" + std::to_string(format) + "-big", seg2w::buildSeg2(file));
    }
    // At the 4099 samples per piece of fuzz_seg2_reader, 9000 take three reads: 4099, 4099 and
    // 802.
    FileSpec longTrace = goodFile(1, 1, 9000);
    longTrace.bigEndian = true;
    out.write("long-trace-big", seg2w::buildSeg2(longTrace));
    out.write("code3-odd-count", seg2w::buildSeg2(goodFile(3, 2, 7)));

    const std::string whole = seg2w::buildSeg2(goodFile(2, 3, 8));
    // Ends inside the 32-byte fixed head of the file block. The cut at 38 leaves six bytes of
    // pointers: one whole and half of the second.
    out.write("cut-in-head", whole.substr(0, 20));
    out.write("cut-in-pointers", whole.substr(0, 38));
    out.write("cut-in-data", whole.substr(0, whole.size() - 5));
    FileSpec dead = goodFile(2, 3, 8);
    dead.traces[1].blockId = 0x0BAD;
    dead.traces[2].formatCode = 9;
    out.write("dead-and-bad-code", seg2w::buildSeg2(dead));
    FileSpec strings = goodFile(4, 2, 8);
    strings.strings.push_back(DescriptorEntry{"NOTE no terminator\n", std::nullopt});
    strings.traces[0].strings.push_back(DescriptorEntry{"", 1});
    strings.traces[1].strings[0].length = 3000;
    out.write("bad-strings", seg2w::buildSeg2(strings));
    FileSpec pointers = goodFile(5, 3, 4);
    pointers.pointerBlockSize = 9;
    // With a block size of 9 only two of the three pointers fit. The first is close to the signed
    // 32-bit maximum, 33 is odd and points into the pointer block itself, and 0 is the start of
    // the file.
    pointers.pointers = std::vector<std::uint32_t>{0x7FFFFFF0u, 33, 0};
    out.write("odd-pointers", seg2w::buildSeg2(pointers));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds DIR  (writes DIR/seg2, DIR/seg2reader and DIR/keywords)\n");
        return 2;
    }
    // A throw while creating directories or writing ends the run with status 1; seeds already
    // written stay on disk. Wrong usage returns 2.
    try {
        const std::filesystem::path root = argv[1];
        // Only the directory is given, so both counters start from their default of zero. Each
        // directory is created before its writer is first used.
        SeedWriter seg2{root / "seg2"};
        SeedWriter keywords{root / "keywords"};
        SeedWriter reader{root / "seg2reader"};
        std::filesystem::create_directories(seg2.directory);
        std::filesystem::create_directories(reader.directory);
        writeSeg2ReaderSeeds(reader);
        std::filesystem::create_directories(keywords.directory);
        writeSeg2Seeds(seg2);
        writeKeywordSeeds(keywords);
        std::printf("%d seg2 seeds (%zu bytes), %d seg2reader seeds (%zu bytes), %d keyword seeds (%zu bytes)\n",
                    seg2.written, seg2.bytes, reader.written, reader.bytes, keywords.written, keywords.bytes);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "fuzz_make_seeds: %s\n", error.what());
        return 1;
    }
    return 0;
}
