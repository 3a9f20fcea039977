// The SEG-Y room: its field tables, the stores into headers, the sample
// formats' bytes and the buffered output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "segy/binary_header.h"
#include "segy/sample_conversion.h"
#include "segy/segy_fields.h"
#include "segy/textual_header.h"
#include "segy/trace_header.h"
#include "segy/trace_output.h"

namespace {

using segy::FieldKind;
using segy::SegyField;
using segy::SegyFieldTable;
using Bytes = std::vector<unsigned char>;

// The table's fields lie in first..last, in byte order, without overlapping,
// each 1, 2, 4 or 8 bytes wide (a double 8, a text its name's 8); the gaps
// between them are the bytes the format leaves unassigned.
std::vector<std::pair<int, int>> checkTable(const SegyFieldTable& table, int first, int last) {
    std::vector<std::pair<int, int>> gaps;
    int next = first;
    for (int i = 0; i < table.count; ++i) {
        const SegyField& field = table.fields[i];
        SCOPED_TRACE(field.name);
        EXPECT_TRUE(field.width == 1 || field.width == 2 || field.width == 4 || field.width == 8);
        if (field.kind == FieldKind::DOUBLE || field.kind == FieldKind::TEXT) {
            EXPECT_EQ(field.width, 8);
        }
        EXPECT_GE(field.start, next);
        EXPECT_LE(field.last(), last);
        if (field.start > next) gaps.emplace_back(next, field.start - 1);
        next = field.last() + 1;
    }
    if (next <= last) gaps.emplace_back(next, last);
    return gaps;
}

TEST(SegyFieldTables, CoverTheHeadersWithoutOverlapsBeyondTheUnassignedBytes) {
    using Gaps = std::vector<std::pair<int, int>>;
    EXPECT_EQ(checkTable(segy::segyFields(), 1, 240), Gaps{});
    EXPECT_EQ(checkTable(segy::binaryHeaderFields(), 3201, 3600), (Gaps{{3301, 3500}, {3533, 3600}}));
    EXPECT_EQ(checkTable(segy::traceExtensionFields(), 1, 240), (Gaps{{177, 232}}));
}

// Each named constant is looked up in its table by start byte, then width, kind and name must
// agree, so a constant and its table row cannot drift apart unnoticed.
TEST(SegyFieldTables, NamedFieldsAreTheirTablesOwn) {
    namespace b = segy::binary_field;
    namespace e = segy::extension_field;
    const struct {
        SegyFieldTable table;
        std::vector<SegyField> named;
    } cases[] = {
        {segy::binaryHeaderFields(),
         {b::JOB_ID, b::LINE_NUMBER, b::TRACES_PER_ENSEMBLE, b::SAMPLE_INTERVAL, b::ORIGINAL_SAMPLE_INTERVAL,
          b::FORMAT_CODE, b::ENSEMBLE_FOLD, b::SORTING_CODE, b::VERTICAL_SUM, b::MEASUREMENT_SYSTEM,
          b::EXTENDED_SAMPLE_COUNT, b::EXTENDED_SAMPLE_INTERVAL, b::EXTENDED_ORIGINAL_SAMPLE_INTERVAL,
          b::EXTENDED_ORIGINAL_SAMPLE_COUNT, b::BYTE_ORDER_CONSTANT, b::MAJOR_REVISION, b::MINOR_REVISION,
          b::FIXED_LENGTH, b::EXTENDED_HEADERS, b::TRACE_EXTENSIONS, b::TIME_BASIS, b::TRACE_COUNT,
          b::FIRST_TRACE_OFFSET}},
        {segy::traceExtensionFields(),
         {e::SEQUENCE_IN_LINE, e::SEQUENCE_IN_FILE, e::FIELD_RECORD, e::ENSEMBLE, e::GROUP_ELEVATION,
          e::SOURCE_ELEVATION, e::SOURCE_DEPTH, e::GROUP_DATUM, e::SOURCE_DATUM, e::SOURCE_X, e::SOURCE_Y, e::GROUP_X,
          e::GROUP_Y, e::OFFSET, e::SAMPLE_COUNT, e::NANOSECONDS, e::SAMPLE_INTERVAL, e::DEVICE, e::EXTENSION_COUNT,
          e::LAST_TRACE, e::HEADER_NAME}},
    };
    for (const auto& c : cases) {
        for (const SegyField& named : c.named) {
            bool found = false;
            for (int i = 0; i < c.table.count; ++i) {
                const SegyField& field = c.table.fields[i];
                if (field.start != named.start) continue;
                found = true;
                EXPECT_EQ(field.width, named.width) << named.name;
                EXPECT_EQ(field.kind, named.kind) << named.name;
                EXPECT_STREQ(field.name, named.name);
            }
            // A constant whose start matches no row passes through the loop without one
            // comparison; only this check makes it fail.
            EXPECT_TRUE(found) << named.name;
        }
    }
}

// The bounds are held in std::int64_t, so an unsigned 8-byte field tops out at the signed maximum
// rather than at 2^64 - 1; the narrower widths reach their full range.
TEST(SegyFieldTables, RangesOfEveryWidth) {
    const struct {
        SegyField field;
        std::int64_t lowest, highest;
    } cases[] = {
        {{3501, 1, false, "u8"}, 0, 255},
        {{1, 2, true, "i16"}, -32768, 32767},
        {{1, 2, false, "u16"}, 0, 65535},
        {{1, 4, true, "i32"}, -2147483648LL, 2147483647},
        {{1, 4, false, "u32"}, 0, 4294967295LL},
        {{1, 8, true, "i64"}, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()},
        {{1, 8, false, "u64"}, 0, std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.field.lowest(), c.lowest) << c.field.name;
        EXPECT_EQ(c.field.highest(), c.highest) << c.field.name;
    }
}

// Each case: a field, a value, its bytes big-endian; little-endian they
// are the same bytes reversed, and a load gives the value back in either.
TEST(SegyHeaders, StoresAndLoadsAtTheFieldsBytesInEitherOrder) {
    namespace b = segy::binary_field;
    namespace t = segy::trace_field;
    namespace e = segy::extension_field;
    const struct {
        SegyField field;
        std::int64_t value;
        Bytes big;
    } cases[] = {
        {b::TRACE_COUNT, 0x0102030405060708, {1, 2, 3, 4, 5, 6, 7, 8}},
        {b::JOB_ID, -2, {0xFF, 0xFF, 0xFF, 0xFE}},
        {b::ORIGINAL_SAMPLE_INTERVAL, -2, {0xFF, 0xFE}},
        {b::SAMPLE_COUNT, 65534, {0xFF, 0xFE}},  // unsigned
        {b::MAJOR_REVISION, 2, {2}},
        {t::SEQUENCE_IN_LINE, 7, {0, 0, 0, 7}},
        {t::COORDINATE_SCALAR, -100, {0xFF, 0x9C}},
        {t::UNASSIGNED_2, -2147483647 - 1, {0x80, 0, 0, 0}},
        {e::EXTENSION_COUNT, 40000, {0x9C, 0x40}},  // unsigned
        {e::FIELD_RECORD, -1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field.name);
        const bool binary = c.field.start >= segy::BINARY_HEADER_FIRST_BYTE;
        const std::size_t at = static_cast<std::size_t>(c.field.start - (binary ? 3201 : 1));
        for (const segy::ByteOrder order : {segy::ByteOrder::BIG, segy::ByteOrder::LITTLE}) {
            Bytes header(binary ? segy::BINARY_HEADER_BYTES : segy::TRACE_HEADER_BYTES, 0x55);
            segy::store(header.data(), c.field, c.value, order);
            Bytes expected = c.big;
            if (order == segy::ByteOrder::LITTLE) expected.assign(c.big.rbegin(), c.big.rend());
            EXPECT_EQ(Bytes(header.begin() + static_cast<std::ptrdiff_t>(at),
                            header.begin() + static_cast<std::ptrdiff_t>(at + c.big.size())),
                      expected);
            // Nothing beside the field is touched.
            if (at > 0) {
                EXPECT_EQ(header[at - 1], 0x55);
            }
            if (at + c.big.size() < header.size()) {
                EXPECT_EQ(header[at + c.big.size()], 0x55);
            }
            EXPECT_EQ(segy::load(header.data(), c.field, order), c.value);
        }
    }
}

TEST(SegyHeaders, DoublesAndTextsAtTheFieldsBytes) {
    for (const segy::ByteOrder order : {segy::ByteOrder::BIG, segy::ByteOrder::LITTLE}) {
        Bytes header(segy::BINARY_HEADER_BYTES, 0);
        segy::storeDouble(header.data(), segy::binary_field::EXTENDED_SAMPLE_INTERVAL, 62.5, order);
        const Bytes big{0x40, 0x4F, 0x40, 0, 0, 0, 0, 0};
        const Bytes expected = order == segy::ByteOrder::BIG ? big : Bytes(big.rbegin(), big.rend());
        EXPECT_EQ(Bytes(header.begin() + 72, header.begin() + 80), expected);
        EXPECT_EQ(segy::loadDouble(header.data(), segy::binary_field::EXTENDED_SAMPLE_INTERVAL, order), 62.5);
    }
    Bytes trace(segy::TRACE_HEADER_BYTES, 0);
    segy::storeText(trace.data(), segy::trace_field::HEADER_NAME, segy::STANDARD_HEADER_NAME);
    EXPECT_EQ(std::string(trace.begin() + 232, trace.end()), "SEG00000");
    segy::storeText(trace.data(), segy::trace_field::HEADER_NAME, "AB");
    EXPECT_EQ(std::string(trace.begin() + 232, trace.end()), "AB      ");
}

// tavinfo's --fields finds a field by its key in any case: two alike would
// hide one of them.
TEST(SegyFieldTables, EveryFieldHasItsOwnKey) {
    for (const SegyFieldTable& table : {segy::segyFields(), segy::binaryHeaderFields(), segy::traceExtensionFields()}) {
        std::vector<std::string> keys;
        for (const SegyField& field : table) {
            std::string key = field.key;
            EXPECT_FALSE(key.empty()) << field.name;
            EXPECT_EQ(key.find_first_of(" ,-"), std::string::npos) << key;
            for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            keys.push_back(key);
        }
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
    }
}

// The fields a map may not name: those every exporter fills, and with SU
// Seismic Unix's own.
TEST(SegyFieldTables, OwnFieldsAreTheStructures) {
    std::vector<int> own, suOwn;
    for (const SegyField& field : segy::segyFields()) {
        if (segy::isOwnField(field)) own.push_back(field.start);
        if (segy::isSuOwnField(field)) suOwn.push_back(field.start);
    }
    EXPECT_EQ(own, (std::vector<int>{1, 5, 115, 117}));
    EXPECT_EQ(suOwn.front(), 181);
    EXPECT_EQ(suOwn.size(), 20u);
}

TEST(SegyHeaders, Revision2MarksItsBinaryHeader) {
    Bytes header(segy::BINARY_HEADER_BYTES, 0);
    segy::markRevision2(header.data(), 1);
    // Takes file byte numbers as the field tables do, so byte 3297 is index 96 of the buffer.
    auto at = [&](int byte, int count) {
        return Bytes(header.begin() + (byte - 3201), header.begin() + (byte - 3201 + count));
    };
    // Four different bytes let a reader tell the byte order: read as one big-endian integer they
    // give 0x01020304, in the opposite order 0x04030201.
    EXPECT_EQ(at(3297, 4), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(at(3501, 2), (Bytes{2, 0}));
    EXPECT_EQ(at(3507, 4), (Bytes{0, 0, 0, 1}));
    EXPECT_EQ(at(3521, 8), (Bytes{0, 0, 0, 0, 0, 0, 0x0E, 0x10}));  // 3600
}

TEST(SegyHeaders, TextualHeaderNumbersAndPadsFortyLines) {
    // 41 entries are one more than the header has lines. The first, of 90 characters, is too long
    // for its line: the prefix "C 1 " takes 4 of the 80 columns, so 76 letters remain.
    std::vector<std::string> lines(41, "X");
    lines[0] = std::string(90, 'A');
    lines[38] = "SEG Y REV1";
    const auto ascii = segy::textualHeaderOf(lines, true);
    const std::string text(ascii.begin(), ascii.end());
    EXPECT_EQ(text.substr(0, 80), "C 1 " + std::string(76, 'A'));
    EXPECT_EQ(text.substr(80, 6), "C 2 X ");
    EXPECT_EQ(text.substr(38 * 80, 80), "C39 SEG Y REV1" + std::string(66, ' '));
    EXPECT_EQ(text.substr(39 * 80, 5), "C40 X");  // the 41st line is left out
    // The prefix "C 1 " comes first, as C3 40 F1 40. Then 'a' is 81 and '~' is A1; the control
    // character becomes 6F, the EBCDIC '?', and the last 40 is a padding space.
    const auto ebcdic = segy::textualHeaderOf({"a~\x01"}, false);
    EXPECT_EQ(Bytes(ebcdic.begin(), ebcdic.begin() + 8), (Bytes{0xC3, 0x40, 0xF1, 0x40, 0x81, 0xA1, 0x6F, 0x40}));
    EXPECT_EQ(segy::printableText("abc\tdefghij", 8), "...fghij");
}

// Nine values: the vector kernels and the scalar tail both take part.
TEST(SegySamples, EveryFormatInBigEndianBytes) {
    const segy::SampleKernels kernels = segy::detectSampleKernels();
    auto repeat = [](const Bytes& one, std::size_t times) {
        Bytes all;
        for (std::size_t i = 0; i < times; ++i) all.insert(all.end(), one.begin(), one.end());
        return all;
    };
    constexpr std::size_t N = 9;
    Bytes out;

    const std::vector<std::int8_t> int8s(N, -2);
    out.assign(N, 0);
    segy::int8sInto(out.data(), int8s.data(), N);
    EXPECT_EQ(out, repeat({0xFE}, N));

    const std::vector<std::int16_t> int16s(N, -32767);
    out.assign(2 * N, 0);
    segy::int16sInto(out.data(), int16s.data(), N);
    EXPECT_EQ(out, repeat({0x80, 0x01}, N));

    // The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int. Adding
    // 0x020304 gives 0x80020304, whose four different bytes show any wrong order.
    const std::vector<std::int32_t> int32s(N, -2147483647 - 1 + 0x020304);
    out.assign(4 * N, 0);
    segy::int32sInto(out.data(), int32s.data(), N, kernels);
    EXPECT_EQ(out, repeat({0x80, 0x02, 0x03, 0x04}, N));

    const std::vector<float> floats(N, -1.5f);
    out.assign(4 * N, 0);
    segy::floatsInto(out.data(), floats.data(), N, kernels);
    EXPECT_EQ(out, repeat({0xBF, 0xC0, 0, 0}, N));

    const std::vector<double> doubles(N, 0.1);
    out.assign(8 * N, 0);
    segy::doublesInto(out.data(), doubles.data(), N);
    EXPECT_EQ(out, repeat({0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}, N));

    // 118.625 is 0x76.A, or 0.76A times 16^2. The base-16 exponent is stored with 64 added, which
    // is 66 or 0x42, and the sign bit makes it C2, followed by the fraction 76 A0 00.
    std::vector<float> ibm(N, -118.625f);
    // IBM floats have no infinity: the value is stored as the largest magnitude, 7F FF FF FF, and
    // counted, hence the returned 1.
    ibm[8] = std::numeric_limits<float>::infinity();
    out.assign(4 * N, 0);
    EXPECT_EQ(segy::floatsAsIbmInto(out.data(), ibm.data(), N, kernels), 1u);
    Bytes expected = repeat({0xC2, 0x76, 0xA0, 0x00}, N - 1);
    expected.insert(expected.end(), {0x7F, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(out, expected);

    const struct {
        segy::SampleFormat format;
        std::size_t bytes;
    } sizes[] = {{segy::SampleFormat::IBM_FLOAT, 4}, {segy::SampleFormat::INT32, 4},      {segy::SampleFormat::INT16, 2},
                 {segy::SampleFormat::IEEE_FLOAT, 4}, {segy::SampleFormat::IEEE_DOUBLE, 8}, {segy::SampleFormat::INT8, 1}};
    for (const auto& s : sizes) EXPECT_EQ(segy::sampleBytes(s.format), s.bytes) << static_cast<int>(s.format);
}

std::string readAll(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as they are; in text mode Windows would translate line ends and
    // the comparison with `expected` would not be exact.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What leaves before the end ends on a page boundary; at the end every byte
// has left, in order, also what was appended in pieces larger than one trace
// or than the whole buffer.
TEST(SegyTraceOutput, WritesWholePagesThenTheRest) {
    platform::FileHandle file;
    std::string name;
    ASSERT_FALSE(platform::createTemporaryFile(std::filesystem::temp_directory_path().string(), "segy-output-", file,
                                               name));
    const std::filesystem::path path = name;
    segy::TraceOutput output(1000);
    std::string expected;
    const Bytes header(segy::FILE_HEADER_BYTES, 'H');
    ASSERT_TRUE(output.append(file, header.data(), header.size()));
    expected.append(header.begin(), header.end());
    // Each round fills the buffer in place: write at space(), report the length with added(), then
    // call writePages() once full() says so. Running past WRITE_BYTES makes that happen before the
    // end.
    for (int trace = 0; expected.size() < segy::WRITE_BYTES + 5000; ++trace) {
        const auto fill = static_cast<unsigned char>('a' + trace % 26);
        std::fill(output.space(), output.space() + 999, fill);
        output.added(999);
        expected.append(999, static_cast<char>(fill));
        if (output.full()) {
            ASSERT_TRUE(output.writePages(file));
        }
    }
    // Taken before writeRest(), so the size counts just what has left the buffer so far.
    const std::uintmax_t early = std::filesystem::file_size(path);
    EXPECT_GE(early, segy::WRITE_BYTES - segy::PAGE_BYTES);
    EXPECT_EQ(early % segy::PAGE_BYTES, 0u);
    Bytes block(600000);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 7);
    ASSERT_TRUE(output.append(file, block.data(), block.size()));
    expected.append(block.begin(), block.end());
    // append() may leave a tail in the buffer; it must go out before the file is closed and
    // compared.
    ASSERT_TRUE(output.writeRest(file));
    platform::closeFile(file);
    EXPECT_EQ(readAll(path), expected);
    std::filesystem::remove(path);
}

}  // namespace

namespace {

// Bits of known IBM floats and the values they hold.
struct IbmCase {
    std::uint32_t ibm;
    double value;
};
constexpr IbmCase IBM_CASES[] = {
    {0x41100000, 1.0},
    {0xC276A000, -118.625},
    {0x00000000, 0.0},
    {0x40800000, 0.5},
    {0x42640000, 100.0},
    {0x7FFFFFFF, 7.2370051459731155e75},  // the largest
    {0x00100000, 5.397605346934028e-79},  // the smallest normal
};

}  // namespace

TEST(IbmFloats, DecodeKnownValuesAndEncodeThemBack) {
    for (const IbmCase& c : IBM_CASES) {
        EXPECT_EQ(segy::ibmToDouble(c.ibm), c.value) << std::hex << c.ibm;
        EXPECT_EQ(segy::doubleToIbm(c.value), c.ibm) << c.value;
    }
    EXPECT_EQ(segy::ibmToDouble(0x80000000), 0.0);
    EXPECT_TRUE(std::signbit(segy::ibmToDouble(0x80000000)));
}

// Every format the readers take, in both byte orders, from bytes written
// by hand.
TEST(SampleDecoders, EveryFormatInEitherOrder) {
    using segy::SampleFormat;
    const float largest = std::numeric_limits<float>::max();
    const struct {
        SampleFormat format;
        Bytes big;  // two samples
        float first, second;
    } cases[] = {
        {SampleFormat::IBM_FLOAT, {0xC2, 0x76, 0xA0, 0, 0x41, 0x10, 0, 0}, -118.625f, 1.0f},
        {SampleFormat::INT32, {0xFF, 0xFF, 0xFF, 0xFE, 0, 1, 0, 0}, -2.0f, 65536.0f},
        {SampleFormat::INT16, {0x80, 0, 0x7F, 0xFF}, -32768.0f, 32767.0f},
        {SampleFormat::IEEE_FLOAT, {0x3F, 0x80, 0, 0, 0xC0, 0, 0, 0}, 1.0f, -2.0f},
        {SampleFormat::IEEE_DOUBLE, {0x40, 0x4F, 0x40, 0, 0, 0, 0, 0, 0x7F, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         62.5f, largest},  // the largest double held at the float range's end
        {SampleFormat::INT8, {0xFF, 0x7F}, -1.0f, 127.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        const std::size_t width = segy::sampleBytes(c.format);
        ASSERT_EQ(c.big.size(), 2 * width);
        for (const segy::ByteOrder order : {segy::ByteOrder::BIG, segy::ByteOrder::LITTLE}) {
            Bytes bytes = c.big;
            if (order == segy::ByteOrder::LITTLE) {
                for (std::size_t i = 0; i < 2; ++i) std::reverse(bytes.begin() + i * width, bytes.begin() + (i + 1) * width);
            }
            float out[2] = {};
            segy::sampleDecoder(c.format, order)(bytes.data(), 2, out);
            EXPECT_EQ(out[0], c.first);
            EXPECT_EQ(out[1], c.second);
        }
    }
    EXPECT_EQ(segy::readableFormat(8), SampleFormat::IEEE_FLOAT);  // unknown to the readers
    EXPECT_EQ(segy::readableFormat(4), SampleFormat::IEEE_FLOAT);
    EXPECT_EQ(segy::readableFormat(1), SampleFormat::IBM_FLOAT);
}

// The written samples of doubles: their bytes, and what the formats that
// round count as not held exactly.
TEST(SampleConversions, DoublesIntoEveryWrittenFormat) {
    using segy::SampleFormat;
    const double values[] = {1.0, -118.625, 0.1, 1e39};
    const struct {
        SampleFormat format;
        segy::ByteOrder order;
        Bytes first;  // of 1.0 times the factor 2
        std::uint64_t inexact;
    } cases[] = {
        {SampleFormat::IEEE_FLOAT, segy::ByteOrder::BIG, {0x40, 0, 0, 0}, 2},    // 0.2, 2e39
        {SampleFormat::IEEE_FLOAT, segy::ByteOrder::LITTLE, {0, 0, 0, 0x40}, 2},  // Seismic Unix
        {SampleFormat::IBM_FLOAT, segy::ByteOrder::BIG, {0x41, 0x20, 0, 0}, 2},
        {SampleFormat::IEEE_DOUBLE, segy::ByteOrder::BIG, {0x40, 0, 0, 0, 0, 0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        Bytes out(8 * std::size(values));
        const auto convert = segy::doublesConversion(c.format, c.order);
        EXPECT_EQ(convert(out.data(), values, std::size(values), 2.0, true), c.inexact);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c.first.size())), c.first);
        EXPECT_EQ(convert(out.data(), values, std::size(values), 2.0, false), 0u);
    }
    const double whole[] = {-2.0, 300.0};
    Bytes out(8);
    segy::doublesConversion(SampleFormat::INT16, segy::ByteOrder::BIG)(out.data(), whole, 2, 1.0, true);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{0xFF, 0xFE, 0x01, 0x2C}));
    segy::doublesConversion(SampleFormat::INT32, segy::ByteOrder::BIG)(out.data(), whole, 2, 1.0, true);
    EXPECT_EQ(out, (Bytes{0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0x01, 0x2C}));
}

// The one offset: its sign says on which side of the source the receiver
// lies, and the 4-byte field rounds half away from zero and holds its ends.
TEST(SourceToReceiverOffset, SignRoundingAndEnds) {
    const struct {
        double dx, dy, distance;
    } distances[] = {
        {3, 4, 5}, {-3, 4, -5}, {0, -2, -2}, {0, 2, 2}, {0, 0, 0}, {2, -5, std::hypot(2.0, 5.0)},
    };
    for (const auto& c : distances) EXPECT_EQ(segy::signedDistance(c.dx, c.dy), c.distance) << c.dx << ' ' << c.dy;
    const struct {
        double distance;
        std::int32_t field;
    } fields[] = {
        {2.5, 3}, {-2.5, -3}, {2.4999, 2}, {3e9, 2147483647}, {-3e9, -2147483647}, {-2147483647.6, -2147483647},
    };
    for (const auto& c : fields) EXPECT_EQ(segy::offsetFieldValue(c.distance), c.field) << c.distance;
}
