// tav2segy run as a user runs it, on TAV files built to the byte.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../support/held_call.h"
#include "../tavinfo/tav_file_builder.h"
#include "segy/segy_fields.h"
#include "segy/trace_header.h"
#include "tav2segy/field_map.h"
#include "tav2segy/trace_headers.h"

namespace {

namespace fs = std::filesystem;
using tavtest::TraceFields;
using tavtest::tavRecord;

// Owns one uniquely named directory per test and deletes it with its contents when the test's
// scope ends, also after a failed ASSERT or a skip. Pass it by reference, as runTav2segy takes it:
// a copy would delete the same directory when it goes out of scope.
struct TempDir {
    fs::path path;
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "tav2segy-test-XXXXXX").string();
        // mkdtemp replaces the six X in pattern in place and creates the directory with mode 0700,
        // so a test that runs the program as another user has to open it up first.
        path = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ignored;
        // Permissions are added back before the removal, because a directory without write
        // permission would keep its entries. Both calls take an error_code so that nothing is
        // thrown out of the destructor.
        fs::permissions(path, fs::perms::all, fs::perm_options::add, ignored);
        fs::remove_all(path, ignored);
    }
    // Gives a plain string, not a path, so that the result can go straight into an argument list
    // or be joined into an expected message.
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// A file that cannot be opened reads as an empty string, so a comparison with known contents also
// fails when the file has gone.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What one run left behind. The status keeps -1 until the child has been waited for; a program
// ended by SIGTERM (15) shows as 143, which cannot be mistaken for the program's own exit codes 1
// and 2.
struct ProgramRun {
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;
};

// Conditions imposed on the child alone. asNobody needs setprivPath() to be non-null, which the
// caller checks before setting it, since runTav2segy puts the pointer into the argument list as it
// is.
struct Launch {
    std::optional<rlim_t> fileSizeLimit;
    bool asNobody = false;
};

// Returns the first candidate that may be executed, or nullptr when there is none. The result
// points at a string literal, so it stays valid for the whole run.
const char* setprivPath() {
    for (const char* candidate : {"/usr/bin/setpriv", "/bin/setpriv"})
        if (access(candidate, X_OK) == 0) return candidate;
    return nullptr;
}

// Runs the program once and waits for it. args is taken by value because the program's path, and
// setpriv with its options if wanted, are put in front of it; the order of the two inserts
// matters, since setpriv must come first and find the program as its command.
ProgramRun runTav2segy(const TempDir& dir, std::vector<std::string> args, const Launch& launch = {}) {
    args.insert(args.begin(), TAV2SEGY_EXE);
    if (launch.asNobody) args.insert(args.begin(), {setprivPath(), "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    // Output is caught in files, not pipes, so a run that writes megabytes to stdout cannot block
    // while the parent sits in waitpid. The files live in the test's own directory and must be
    // gone again before a test counts its entries.
    const std::string outPath = dir / ".stdout", errPath = dir / ".stderr";
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change from here until execv has used
    // the pointers.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // The child opens both files while it still has the test's own user id; setpriv changes
        // the user later, and the open descriptors stay usable for a user who could not create
        // files here.
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        // Set after the fork, so the test process keeps its own limit. Going over RLIMIT_FSIZE
        // raises SIGXFSZ, which ends a process by default; a write reports EFBIG only if the
        // program ignores, blocks or handles that signal. The captured stdout and stderr fall
        // under the same limit.
        if (launch.fileSizeLimit) {
            const rlimit limit{*launch.fileSizeLimit, *launch.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // A pending alarm survives execv, so a program that hangs is ended by SIGALRM after 60
        // seconds and shows as status 142 instead of stalling the whole test run.
        alarm(60);
        execv(argv[0], argv.data());
        // Reached when execv fails; 127 is what a shell reports for a command it cannot run. _exit
        // leaves out the exit handlers and stream buffers copied from the test process, which
        // would otherwise run or be written twice.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ProgramRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    // Several tests count the directory's entries to prove that no temporary file is left, so the
    // two capture files must not be among them.
    fs::remove(outPath);
    fs::remove(errPath);
    return run;
}

// Reads through at(), so output shorter than expected throws instead of reading past its end. The
// cast to unsigned char comes before the widening, as a byte such as 0xC1 may be negative as a
// char and would set all the higher bits.
std::uint32_t be32(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at))) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at + 1))) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at + 2))) << 8 |
           static_cast<unsigned char>(bytes.at(at + 3));
}
// Signed, as the 16-bit header fields are: the bytes FF F6 give -10, not 65526.
int be16(const std::string& bytes, std::size_t at) {
    return static_cast<std::int16_t>(static_cast<unsigned char>(bytes.at(at)) << 8 | static_cast<unsigned char>(bytes.at(at + 1)));
}
// Unlike be32 this goes through a raw pointer without a bounds check, so a test must have asserted
// the size of the data first.
std::uint32_t le32(const std::string& bytes, std::size_t at) {
    return le::get32(reinterpret_cast<const unsigned char*>(bytes.data()) + at);
}

// Two shots of three traces; trace kinds 1, 2 (dead) and 9 (the keyword file's DEAD).
std::string smallSurvey(std::size_t samples = 5) {
    std::string bytes;
    for (int shot = 0; shot < 2; ++shot) {
        for (int channel = 1; channel <= 3; ++channel) {
            TraceFields fields;
            // File number and SSN both follow the shot but differ in value (1 and 101, then 2 and
            // 102), so a selection or a field that takes the wrong one of the two shows up.
            fields.fileNumber = static_cast<std::int16_t>(shot + 1);
            fields.ssn = static_cast<std::int16_t>(101 + shot);
            fields.channel = static_cast<std::int16_t>(channel);
            fields.kind = channel == 2 ? 2 : channel == 3 ? 9 : 1;
            fields.last = channel == 3;
            for (std::size_t i = 0; i < samples; ++i) {
                // Dead traces hold zeros; the others hold values that tell shot, channel and
                // sample apart. Sample 2 of channel 3 in the second shot is 100 + 30 + 0.5 =
                // 130.5. Quarters are exact in a float, so bits can be compared.
                fields.samples.push_back(channel == 2 ? 0.0f : static_cast<float>(shot * 100 + channel * 10) + 0.25f * static_cast<float>(i));
            }
            // Pairs of word number and value, words counted from 1. The negative values check that
            // 16-bit words are sign-extended into 4-byte fields; -32768 in word 93 is the extreme,
            // where a subtraction done in 16 bits would overflow.
            fields.overrides = {{10, static_cast<std::int16_t>(-5 - channel)}, {55, -12}, {93, -32768}, {96, 1234}};
            bytes += tavRecord(fields);
        }
    }
    return bytes;
}

TEST(Tav2segy, WritesSegyRev1WithTheDefaultMap) {
    TempDir dir;
    const std::string tav = smallSurvey();
    tavtest::writeFile(dir / "in.tav", tav);
    const ProgramRun run = runTav2segy(dir, {dir / "in.tav", dir / "out.sgy"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string out = readFile(dir / "out.sgy");
    // 3600 bytes of file headers (3200 textual, 400 binary), then six traces of a 240-byte header
    // and five 4-byte samples: 3600 + 6 * 260 = 5160. The fixed offsets below rely on this size,
    // hence ASSERT.
    ASSERT_EQ(out.size(), 3600u + 6 * (240 + 4 * 5));

    // EBCDIC "C 1 " and the closing lines.
    EXPECT_EQ(out.substr(0, 4), "\xC3\x40\xF1\x40");
    EXPECT_EQ(out.substr(38 * 80, 14), "\xC3\xF3\xF9\x40\xE2\xC5\xC7\x40\xE8\x40\xD9\xC5\xE5\xF1");
    EXPECT_EQ(out.substr(39 * 80, 4), "\xC3\xF4\xF0\x40");

    // Offsets count from 0 while the SEG-Y standard counts bytes from 1, so 3212 here is the
    // standard's byte 3213. The same shift holds for the trace header offsets below.
    EXPECT_EQ(be16(out, 3212), 24);    // traces per ensemble: word 2 agrees
    EXPECT_EQ(be16(out, 3216), 250);   // interval
    EXPECT_EQ(be16(out, 3220), 5);     // samples
    EXPECT_EQ(be16(out, 3224), 5);     // IEEE
    EXPECT_EQ(be16(out, 3226), 1);     // ensemble fold
    EXPECT_EQ(be16(out, 3228), 1);     // sorted as recorded
    EXPECT_EQ(be16(out, 3254), 1);     // metres
    EXPECT_EQ(be16(out, 3500), 0x0100);
    EXPECT_EQ(be16(out, 3502), 1);     // fixed length
    EXPECT_EQ(be16(out, 3504), 0);     // no extended textual headers

    for (std::size_t r = 0; r < 6; ++r) {
        SCOPED_TRACE("trace " + std::to_string(r + 1));
        // A TAV record and a SEG-Y trace are equally long here, 260 bytes, because both have a
        // 240-byte header and 4-byte samples; just the 3600 bytes of file headers separate the two
        // positions.
        const std::size_t at = 3600 + r * 260, in = r * 260;
        // Fetches TAV word k of this record from the input, two little-endian bytes at 2 * (k -
        // 1), so word 60 lies at byte 118. Comparing with the input rather than with constants
        // also covers the values the file builder chose.
        auto word = [&](int k) { return static_cast<std::int16_t>(le::get16(reinterpret_cast<const unsigned char*>(tav.data()) + in + 2 * (k - 1))); };
        EXPECT_EQ(be32(out, at + 0), r + 1);
        EXPECT_EQ(be32(out, at + 4), r + 1);
        EXPECT_EQ(static_cast<std::int32_t>(be32(out, at + 8)), word(6));
        EXPECT_EQ(static_cast<std::int32_t>(be32(out, at + 12)), word(8));
        EXPECT_EQ(static_cast<std::int32_t>(be32(out, at + 16)), word(10));  // negative: sign-extended
        EXPECT_EQ(static_cast<std::int32_t>(be32(out, at + 24)), word(14));
        // The kind is translated, not copied: 9, a dead trace by the keyword file, becomes SEG-Y's
        // code 2 for dead, while 1 and 2 mean the same in both.
        EXPECT_EQ(be16(out, at + 28), word(15) == 9 ? 2 : word(15));
        EXPECT_EQ(be16(out, at + 30), 1);  // word 16 is 0: one trace, not summed
        // Word 93 less word 96 is -32768 - 1234 = -34002 in tenths; the scalar -10 at bytes 69-72
        // divides it to -3400.2, which rounds to -3400.
        EXPECT_EQ(static_cast<std::int32_t>(be32(out, at + 36)), -3400);  // receiver x -3276.8, source x 123.4
        EXPECT_EQ(be16(out, at + 68), -10);
        EXPECT_EQ(be16(out, at + 70), -10);
        EXPECT_EQ(static_cast<std::int32_t>(be32(out, at + 72)), 1234);
        EXPECT_EQ(static_cast<std::int32_t>(be32(out, at + 80)), -32768);
        EXPECT_EQ(be16(out, at + 108), -12);
        EXPECT_EQ(be16(out, at + 114), 5);
        EXPECT_EQ(be16(out, at + 116), 250);
        EXPECT_EQ(static_cast<std::int32_t>(be32(out, at + 196)), word(92));
        // Samples are compared as bit patterns: for IEEE output the export turns the byte order
        // around and leaves the value alone.
        for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(be32(out, at + 240 + 4 * i), le32(tav, in + 240 + 4 * i));
    }
}

TEST(Tav2segy, SeismicUnixIsLittleEndianWithoutFileHeaders) {
    TempDir dir;
    const std::string tav = smallSurvey();
    tavtest::writeFile(dir / "in.tav", tav);
    // The OUT argument "-" sends the traces to standard output, so the result arrives in run.out
    // and no output file has to be read.
    const ProgramRun run = runTav2segy(dir, {"--su", dir / "in.tav", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string& out = run.out;
    ASSERT_EQ(out.size(), 6u * 260);
    for (std::size_t r = 0; r < 6; ++r) {
        const std::size_t at = r * 260;
        EXPECT_EQ(le32(out, at), r + 1);
        // Word 10 is -5 less the channel, and the channel is r % 3 + 1, so the first trace of a
        // shot holds -6. The field sits at the same offset as in SEG-Y; the byte order is what
        // differs.
        EXPECT_EQ(static_cast<std::int32_t>(le32(out, at + 16)), -5 - static_cast<int>(r % 3) - 1);
        EXPECT_EQ(static_cast<std::int16_t>(le::get16(reinterpret_cast<const unsigned char*>(out.data()) + at + 114)), 5);
        EXPECT_EQ(out.substr(at + 240, 20), tav.substr(at + 240, 20));  // the TAV samples as they are
    }
}

TEST(Tav2segy, AsciiTextualHeaderSaysWhatTheFileIs) {
    TempDir dir;
    tavtest::writeFile(dir / "in.tav", smallSurvey());
    // Records 2 to 5 are the last two of the first shot and the first two of the second. That
    // makes the summary's numbers differ from the file's: 4 traces of 6 records, yet still 2 shots
    // with SSN 101 and 102.
    ASSERT_EQ(runTav2segy(dir, {"--ascii", "--records", "2-5", dir / "in.tav", dir / "out.sgy"}).status, 0);
    const std::string text = readFile(dir / "out.sgy").substr(0, 3200);
    for (std::size_t line = 0; line < 40; ++line) {
        char number[8];
        // Pads the number to two places, "C 1 " to "C40 ", so the prefix is four characters on all
        // 40 lines.
        std::snprintf(number, sizeof number, "C%2zu ", line + 1);
        EXPECT_EQ(text.substr(80 * line, 4), number);
    }
    EXPECT_NE(text.find("INPUT " + (dir / "in.tav")), std::string::npos);
    EXPECT_NE(text.find("TRACES 4 OF 6 RECORDS, SELECTED BY RECORDS 2-5"), std::string::npos);
    EXPECT_NE(text.find("SHOTS 2, SSN 101-102"), std::string::npos);
    EXPECT_NE(text.find("FIELD MAP built-in"), std::string::npos);
    // The textual header has no line ends; a line is exactly 80 characters, filled with blanks.
    // The 14 characters of text and 66 blanks make 80, as do 22 and 58 on the next line.
    EXPECT_EQ(text.substr(38 * 80, 80), std::string("C39 SEG Y REV1").append(66, ' '));
    EXPECT_EQ(text.substr(39 * 80, 80), std::string("C40 END TEXTUAL HEADER").append(58, ' '));
}

// IBM single precision: sign, 7-bit excess-64 exponent of 16, 24-bit fraction.
double decodeIbm(std::uint32_t bits) {
    // Worked backwards from the bits, apart from the program's own conversion: 0x41100000 has the
    // fraction 0x100000 / 2^24 = 1/16 and the exponent 0x41 - 64 = 1, which gives 16 / 16 = 1.0.
    const double fraction = static_cast<double>(bits & 0xFFFFFF) / 16777216.0;
    const int exponent = static_cast<int>((bits >> 24) & 0x7F) - 64;
    const double magnitude = fraction * std::pow(16.0, exponent);
    return (bits & 0x80000000u) ? -magnitude : magnitude;
}

TEST(Tav2segy, IbmFloatsOverAValueTable) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> values = {0.0f, -0.0f, 1.0f, 0.1f, -0.1f, 1e-45f, -1e-40f, 1.1754942e-38f, std::numeric_limits<float>::max(),
                                       -123456.789f, inf, -inf, std::numeric_limits<float>::quiet_NaN()};
    TempDir dir;
    TraceFields fields;
    fields.samples = values;
    // A first record of plain ones stands before the values, so the warning's "first in record 2"
    // must come from the sample's real position and not from a counter's starting value.
    std::string tav = tavRecord(TraceFields{.samples = std::vector<float>(values.size(), 1.0f)}) + tavRecord(fields);
    tavtest::writeFile(dir / "in.tav", tav);
    const ProgramRun run = runTav2segy(dir, {"--ibm", dir / "in.tav", dir / "out.sgy"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "tav2segy: warning: 3 infinite or NaN samples written as the largest IBM value with their sign"
                       " (NaN as 0), the first in record 2\n");
    const std::string out = readFile(dir / "out.sgy");
    EXPECT_EQ(be16(out, 3224), 1);
    // The second trace's first sample: past the file headers, the first trace (240 + 4 * 13 bytes)
    // and the second trace's header, which is 3600 + 292 + 240 = 4132.
    const std::size_t at = 3600 + 240 + 4 * values.size() + 240;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::uint32_t bits = be32(out, at + 4 * i);
        const float value = values[i];
        SCOPED_TRACE("value " + std::to_string(value));
        // NaN and infinity are dealt with first, because EXPECT_NEAR cannot judge them: a
        // comparison with NaN is false, and the difference of two infinities is NaN.
        if (std::isnan(value)) {
            EXPECT_EQ(bits, 0u);
        } else if (std::isinf(value)) {
            EXPECT_EQ(bits, value > 0 ? 0x7FFFFFFFu : 0xFFFFFFFFu);
        } else {
            // A hexadecimal fraction keeps 21 to 24 bits.
            EXPECT_NEAR(decodeIbm(bits), value, std::fabs(value) * std::ldexp(1.0, -20));
            // Compares signs for the nonzero values. Zero is left out on both sides, so this line
            // accepts either sign for -0.0.
            EXPECT_EQ(std::signbit(decodeIbm(bits)) && value != 0, std::signbit(value) && value != 0);
        }
    }
    EXPECT_EQ(be32(out, at), 0u);
    EXPECT_EQ(decodeIbm(be32(out, at + 8)), 1.0);
}

TEST(Tav2segy, SelectsBySsnFileAndRecords) {
    TempDir dir;
    tavtest::writeFile(dir / "in.tav", smallSurvey());
    struct Case {
        std::vector<std::string> options;
        std::size_t traces;
        std::int32_t firstFieldRecord;
    };
    // In the last case both options must hold: record 5 is one of the three with SSN 102, so one
    // trace remains. An open range such as "3-" runs to the last record, here 3 to 6.
    for (const Case& c : {Case{{"--ssn", "102"}, 3, 2}, Case{{"--file", "1"}, 3, 1}, Case{{"--records", "3-"}, 4, 1},
                          Case{{"--records", "5", "--ssn", "102"}, 1, 2}}) {
        std::vector<std::string> args = c.options;
        args.push_back(dir / "in.tav");
        args.push_back("-");
        const ProgramRun run = runTav2segy(dir, args);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(run.out.size(), 3600 + c.traces * 260) << c.options[0];
        // The sequence number counts the traces written, so it starts at 1 even when the first
        // selected record stands further down the input.
        EXPECT_EQ(be32(run.out, 3600), 1u);
        EXPECT_EQ(static_cast<std::int32_t>(be32(run.out, 3608)), c.firstFieldRecord);
    }
    const ProgramRun none = runTav2segy(dir, {"--ssn", "7", dir / "in.tav", dir / "out.sgy"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "tav2segy: " + (dir / "in.tav") + ": no records are selected\n");
    EXPECT_FALSE(fs::exists(dir / "out.sgy"));
}

TEST(Tav2segy, MixedSampleCountsAreRefusedOrPadded) {
    TempDir dir;
    // The longest record is in the middle, so neither the first nor the last record's count gives
    // the right answer. Padding needs the maximum over all the records before the file header and
    // first trace can be written.
    std::string tav = tavRecord(TraceFields{.samples = {1, 2, 3}}) + tavRecord(TraceFields{.samples = {4, 5, 6, 7, 8}}) +
                      tavRecord(TraceFields{.samples = {9}});
    tavtest::writeFile(dir / "in.tav", tav);
    const ProgramRun refused = runTav2segy(dir, {dir / "in.tav", dir / "out.sgy"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "tav2segy: " + (dir / "in.tav") +
                               ": record 2 has 5 samples, record 1 3; --pad pads shorter traces with zeros to the longest\n");
    EXPECT_FALSE(fs::exists(dir / "out.sgy"));

    const ProgramRun padded = runTav2segy(dir, {"--pad", "--ascii", dir / "in.tav", dir / "out.sgy"});
    ASSERT_EQ(padded.status, 0) << padded.err;
    const std::string out = readFile(dir / "out.sgy");
    ASSERT_EQ(out.size(), 3600u + 3 * (240 + 20));
    EXPECT_NE(out.find("SHORTER TRACES PADDED WITH ZEROS TO 5 SAMPLES"), std::string::npos);
    EXPECT_EQ(be16(out, 3220), 5);
    const std::size_t third = 3600 + 2 * 260;
    EXPECT_EQ(be16(out, third + 114), 5);
    // The third record has one sample, 9; the four after it must be zero bits, not leftovers of
    // the five samples of the trace before.
    EXPECT_EQ(be32(out, third + 240), std::bit_cast<std::uint32_t>(9.0f));
    for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(be32(out, third + 240 + 4 * i), 0u);

    // The interval has no such option.
    tavtest::writeFile(dir / "intervals.tav", tavRecord(TraceFields{.samples = {1}}) +
                                                  tavRecord(TraceFields{.interval = 500, .samples = {1}}));
    // Record 1 has the builder's interval of 250 us and record 2 has 500. Sample counts are equal,
    // so the refusal can come from the interval alone, even with --pad.
    const ProgramRun intervals = runTav2segy(dir, {"--pad", dir / "intervals.tav", dir / "i.sgy"});
    EXPECT_EQ(intervals.status, 1);
    EXPECT_NE(intervals.err.find("record 2 has sample interval 500 us, record 1 250 us"), std::string::npos);
}

// Files far larger than the program's buffers: many short records (more in
// one read than a write takes) and long ones of up to 32767 samples padded,
// so that records straddle every read, write and page boundary.
TEST(Tav2segy, LargeFilesCrossEveryBuffer) {
    struct Case {
        const char* name;
        std::vector<std::size_t> counts;
    };
    std::vector<std::size_t> longAndShort;
    // 32767 is the largest count a signed 16-bit word holds. The other lengths vary without a
    // simple pattern (4099, 8198, 3297 for r = 1, 2, 3), so record starts fall at many different
    // offsets within a buffer.
    for (std::size_t r = 0; r < 60; ++r) longAndShort.push_back(r % 5 == 0 ? 32767 : (r * 4099) % 9000);
    const std::vector<Case> cases = {{"1500 one-sample records", std::vector<std::size_t>(1500, 1)},
                                     {"long and short records, padded", longAndShort}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string tav;
        std::vector<std::size_t> offsets;
        std::size_t longest = 0;
        for (std::size_t r = 0; r < c.counts.size(); ++r) {
            TraceFields fields;
            // Record number plus a thousandth per sample: neighbouring samples differ, so data
            // shifted by a single sample does not pass.
            for (std::size_t i = 0; i < c.counts[r]; ++i) fields.samples.push_back(static_cast<float>(r) + 0.001f * static_cast<float>(i));
            // Records differ in length, so the start of each is noted while the input is built;
            // the check below cannot compute it from the record number.
            offsets.push_back(tav.size());
            tav += tavRecord(fields);
            longest = std::max(longest, c.counts[r]);
        }
        tavtest::writeFile(dir / "in.tav", tav);
        for (const bool su : {false, true}) {
            SCOPED_TRACE(su ? "SU" : "SEG-Y");
            const ProgramRun run = runTav2segy(dir, {"--pad", su ? "--su" : "--ascii", dir / "in.tav", "-"});
            ASSERT_EQ(run.status, 0) << run.err;
            const std::string& out = run.out;
            // Output traces all have the padded length, unlike the input records: 240 + 4 * 32767
            // = 131308 bytes in the second case.
            const std::size_t start = su ? 0 : 3600, traceBytes = 240 + 4 * longest;
            ASSERT_EQ(out.size(), start + c.counts.size() * traceBytes);
            auto u32 = [&](std::size_t at) { return su ? le32(out, at) : be32(out, at); };
            for (std::size_t r = 0; r < c.counts.size(); ++r) {
                const std::size_t at = start + r * traceBytes;
                // ASSERT, not EXPECT, in these loops: one misplaced block would otherwise report a
                // failure for nearly two million samples.
                ASSERT_EQ(u32(at), r + 1) << "trace " << r + 1;
                const int count = su ? static_cast<std::int16_t>(le::get16(reinterpret_cast<const unsigned char*>(out.data()) + at + 114))
                                     : be16(out, at + 114);
                ASSERT_EQ(static_cast<std::size_t>(count), longest) << "trace " << r + 1;
                for (std::size_t i = 0; i < longest; ++i) {
                    // Past the record's own count the expected sample is 0, the padding; up to it,
                    // the bits found in the input.
                    const std::uint32_t expected = i < c.counts[r] ? le32(tav, offsets[r] + 240 + 4 * i) : 0;
                    ASSERT_EQ(u32(at + 240 + 4 * i), expected) << "trace " << r + 1 << " sample " << i;
                }
            }
        }
    }
}

TEST(Tav2segy, BadInputsLeaveNoOutput) {
    TempDir dir;
    const std::string good = smallSurvey();
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    std::string noMark = good;
    noMark[2 * 260 + 118] = 0;
    const std::vector<Case> cases = {
        {"cut in the samples", good.substr(0, good.size() - 3),
         "record 6 at byte 1300 is cut short: it needs 260 bytes (5 samples) but the file ends at byte 1557"},
        {"cut in a header", good.substr(0, 260 + 100), "record 2 at byte 260 is cut short: the file ends at byte 360, inside its 240-byte header"},
        {"no float mark", noMark, "record 3 at byte 520: float mark (word 60) is 0x5500, not 0x55AA"},
        {"empty", "", "holds no records"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tavtest::writeFile(dir / "in.tav", c.bytes);
        tavtest::writeFile(dir / "old.sgy", "old contents");
        const ProgramRun run = runTav2segy(dir, {dir / "in.tav", dir / "old.sgy"});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
        EXPECT_EQ(readFile(dir / "old.sgy"), "old contents");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);
    }
}

TEST(Tav2segy, AFailedWriteLeavesTheOldOutputAndNoTemporaryFile) {
    TempDir dir;
    tavtest::writeFile(dir / "in.tav", smallSurvey(20000));  // 6 x 80240 bytes
    tavtest::writeFile(dir / "out.sgy", "old contents");
    Launch limited;
    // The complete output would be 3600 + 6 * 80240 = 485040 bytes, so the limit strikes inside
    // the third trace, after much has been written. The input is larger than the limit too, but
    // the test process wrote it, outside the limit.
    limited.fileSizeLimit = 200000;
    const ProgramRun run = runTav2segy(dir, {dir / "in.tav", dir / "out.sgy"}, limited);
    // Status 1 also shows that the program outlived SIGXFSZ; had the signal ended it, the status
    // would be 128 or more and there would be no message.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tav2segy: " + (dir / "out.sgy") + ": write error: File too large; " + (dir / "out.sgy") +
                           " left as it was\n");
    EXPECT_EQ(readFile(dir / "out.sgy"), "old contents");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);
}

TEST(Tav2segy, OutputTargets) {
    TempDir dir;
    const std::string tav = smallSurvey();
    tavtest::writeFile(dir / "in.tav", tav);
    const std::size_t size = 3600 + 6 * 260;

    // A symbolic link: the file it points at is replaced, the link stays.
    fs::create_directory(dir / "data");
    tavtest::writeFile(dir / "data/real.sgy", "old");
    // The link's target is relative to the directory the link is in, so the program has to resolve
    // it from there and not from its own working directory.
    fs::create_symlink("data/real.sgy", dir / "link.sgy");
    ASSERT_EQ(runTav2segy(dir, {dir / "in.tav", dir / "link.sgy"}).status, 0);
    // Renaming a finished file onto the link's own name would replace the link, so the export has
    // to work on the name the link leads to.
    EXPECT_TRUE(fs::is_symlink(dir / "link.sgy"));
    EXPECT_EQ(fs::file_size(dir / "data/real.sgy"), size);

    // OUT naming IN, directly or through a link: refused, IN untouched.
    fs::create_symlink("in.tav", dir / "in-link.tav");
    // Comparing the names as text would catch the first of these but not the second, as
    // in-link.tav is another name for the same file. Status 2 marks this as a usage error, unlike
    // the failures during a run, which give 1.
    for (const std::string& out : {dir / "in.tav", dir / "in-link.tav"}) {
        const ProgramRun same = runTav2segy(dir, {dir / "in.tav", out});
        EXPECT_EQ(same.status, 2);
        EXPECT_EQ(same.err, "tav2segy: " + out + " is the input file\n");
        EXPECT_EQ(readFile(dir / "in.tav"), tav);
    }

    // A device is written directly.
    const ProgramRun device = runTav2segy(dir, {dir / "in.tav", "/dev/null"});
    EXPECT_EQ(device.status, 0) << device.err;
    // /dev/full accepts an open and fails writes with ENOSPC. The message lacks the "left as it
    // was" of a regular file, since a device has no old contents to keep.
    const ProgramRun full = runTav2segy(dir, {dir / "in.tav", "/dev/full"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "tav2segy: /dev/full: write error: No space left on device\n");

    // A directory is not an output.
    EXPECT_EQ(runTav2segy(dir, {dir / "in.tav", dir / "data"}).status, 1);
}

TEST(Tav2segy, UnwritableDirectory) {
    TempDir dir;
    // mkdtemp's mode 0700 would shut out the user nobody, who must be able to enter this directory
    // and reach the input for the test to get as far as the locked one.
    fs::permissions(dir.path, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    tavtest::writeFile(dir / "in.tav", smallSurvey());
    fs::create_directory(dir / "locked");
    // Nobody gets write permission, not even the owner, so the test works the same for an ordinary
    // user. The directory stays empty, so the clean-up can still remove it.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    Launch launch;
    // Root is not held back by permission bits, so under root the program is run as nobody.
    // Without setpriv or that user and group there is no way to set up the case, and the test is
    // skipped.
    if (geteuid() == 0) {
        if (setprivPath() == nullptr || getpwnam("nobody") == nullptr || getgrnam("nogroup") == nullptr)
            GTEST_SKIP() << "running as root without setpriv or the user nobody";
        launch.asNobody = true;
        // Makes the input readable for nobody whatever the umask was, so that the one thing
        // refused is the output directory.
        fs::permissions(dir / "in.tav", fs::perms::others_read, fs::perm_options::add);
    }
    const ProgramRun run = runTav2segy(dir, {dir / "in.tav", dir / "locked/out.sgy"}, launch);
    if (run.status == 127 || run.err.find("Permission denied") == std::string::npos) {
        if (fs::exists(dir / "locked/out.sgy")) FAIL() << "wrote into a read-only directory";
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tav2segy: cannot create a temporary file in " + (dir / "locked") + ": Permission denied\n");
    EXPECT_TRUE(fs::is_empty(dir / "locked"));
}

// A stop while the temporary file is written, the export held by strace
// inside its second write of it: the stop line, OUT as it was, no temporary
// file left, and the end by the signal. One export for each signal, run at
// once, each acted on the moment it is held.
TEST(Tav2segy, AStopSignalRemovesTheTemporaryFile) {
    if (const std::string why = heldcall::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    std::string tav;
    TraceFields fields;
    fields.samples.assign(30000, 1.5f);
    const std::string record = tavRecord(fields);
    for (int i = 0; i < 10; ++i) tav += record;  // 1.2 MB of output: several writes of it
    const auto prepare = [&tav](const TempDir& dir) {
        tavtest::writeFile(dir / "in.tav", tav);
        tavtest::writeFile(dir / "out.sgy", "old contents");
        return std::vector<std::string>{TAV2SEGY_EXE, dir / "in.tav", dir / "out.sgy"};
    };
    const auto temporaryPrefix = [](const TempDir& dir) { return fs::canonical(dir.path).string() + "/.out.sgy."; };
    // A run to the end tells which write is the temporary file's second.
    heldcall::Hold hold;
    {
        const TempDir counted;
        const std::vector<std::string> command = prepare(counted);
        hold.when = heldcall::callNumber(command, "write", temporaryPrefix(counted), 2, counted.path.string());
    }
    ASSERT_GT(hold.when, 0) << "the temporary file was not written twice";
    const std::vector<int> signals = {SIGTERM, SIGINT, SIGHUP};
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<std::unique_ptr<heldcall::HeldProgram>> runs;
    for (std::size_t k = 0; k < signals.size(); ++k) {
        const TempDir& dir = *dirs.emplace_back(std::make_unique<TempDir>());
        hold.filePrefix = temporaryPrefix(dir);
        runs.push_back(std::make_unique<heldcall::HeldProgram>(prepare(dir), hold, dir.path.string()));
    }
    const auto temporaryIn = [](const TempDir& dir) {
        for (const auto& entry : fs::directory_iterator(dir.path))
            if (entry.path().filename().string().rfind(".out.sgy.", 0) == 0) return true;
        return false;
    };
    const std::vector<heldcall::Signalled> seen =
        heldcall::signalEachWhenHeld(runs, signals, [&](std::size_t k) { return temporaryIn(*dirs[k]); });
    for (std::size_t k = 0; k < signals.size(); ++k) {
        SCOPED_TRACE(strsignal(signals[k]));
        const TempDir& dir = *dirs[k];
        heldcall::HeldProgram& run = *runs[k];
        if (!run.missed.empty()) {
            ADD_FAILURE() << run.missed;
            continue;
        }
        EXPECT_TRUE(seen[k].fileThere) << "no temporary file while its write was held";
        EXPECT_TRUE(seen[k].whileHeld) << "the signal came after the held write:\n" << run.readLog();
        EXPECT_EQ(run.wait(), 128 + signals[k]);
        EXPECT_EQ(run.errorText(),
                  "tav2segy: stopped by signal " + std::to_string(signals[k]) + "; " + (dir / "out.sgy") + " left as it was\n");
        EXPECT_EQ(readFile(dir / "out.sgy"), "old contents");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);
    }
}

TEST(Tav2segy, UsageErrors) {
    TempDir dir;
    const std::string in = dir / "in.tav";
    tavtest::writeFile(in, smallSurvey());
    struct Case {
        std::vector<std::string> args;
        std::string error;  // the one line, without "tav2segy: " and the hint
    };
    // The input file is valid, so the arguments are the sole cause of an error. Some rows also fix
    // which of two faults is named: in "--ssn 1 --ssn ' 2'" the second value is bad as well, but
    // the repetition is what gets reported.
    const std::vector<Case> cases = {
        {{"--su", "--ibm", in, "-"}, "--ascii and --ibm do not go with --su"},
        {{"--su", "--ascii", in, "-"}, "--ascii and --ibm do not go with --su"},
        {{in}, "no OUT given"},
        {{in, "a", "b"}, "one IN and one OUT only, got 'b' too"},
        {{"--ssn", "1", "--file", "1", in, "-"}, "--ssn and --file cannot be combined"},
        {{"--records", "5-2", in, "-"}, "bad record range '5-2': it runs backwards"},
        {{"--records", " 5", in, "-"}, "bad record range ' 5': expected N, N-M or N- with records counted from 1"},
        {{"--ssn", "40000", in, "-"}, "option '--ssn' needs a whole number from -32768 to 32767, not '40000'"},
        {{"--ssn", "1", "--ssn", " 2", in, "-"}, "option '--ssn' given twice"},
        {{"--pad", "--pad", in, "-"}, "option '--pad' given twice"},
        {{"--records=1", "--records", "2", in, "-"}, "option '--records' given twice"},
        {{"--ssn", " 2", in, "-"}, "option '--ssn' needs a whole number from -32768 to 32767, not ' 2'"},
        {{"--file", "2 ", in, "-"}, "option '--file' needs a whole number from -32768 to 32767, not '2 '"},
        {{"--file", "0x10", in, "-"}, "option '--file' needs a whole number from -32768 to 32767, not '0x10'"},
        {{"--ssn=", in, "-"}, "option '--ssn' needs a whole number from -32768 to 32767, not ''"},
        {{"--map", "", in, "-"}, "option '--map' needs a file name, not ''"},
        {{"--pad=yes", in, "-"}, "option '--pad' takes no value"},
        {{"--bogus", in, "-"}, "unknown option '--bogus'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const ProgramRun run = runTav2segy(dir, c.args);
        EXPECT_EQ(run.status, 2);
        // Most rows name "-" as the output, so an empty stdout shows that the arguments were
        // checked before a byte was written.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "tav2segy: " + c.error + "; try 'tav2segy --help'\n");
    }
    // A sign is a number's own.
    EXPECT_EQ(runTav2segy(dir, {"--ssn", "+101", in, "/dev/null"}).status, 0);
    const ProgramRun help = runTav2segy(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: tav2segy [OPTION]... IN.tav OUT\n", 0), 0u);
    EXPECT_TRUE(help.out.ends_with("\nSee the manual page tav2segy(1).\n")) << help.out;
    // SEG2TAV_VERSION must be a string literal macro, as it is joined to its neighbours at compile
    // time.
    EXPECT_EQ(runTav2segy(dir, {"--version"}).out, "tav2segy (seg2tav) " SEG2TAV_VERSION "\n");
}

// Readable just for SEG-Y output written with --ascii; without the option the same bytes are
// EBCDIC, and --su output has no textual header.
std::string asciiHeader(const std::string& out) { return out.substr(0, 3200); }

TEST(Tav2segy, TraceIdentificationKeepsItsMeaning) {
    TempDir dir;
    // Kinds 1 seismic, 2 dead, 3 (TEST, UPHOLE, RADAR), 9 (DEAD by a string); word 16 stacked shots.
    const std::vector<std::pair<std::int16_t, std::int16_t>> kindsAndStacks = {{1, 4}, {2, 0}, {3, -2}, {9, 1}};
    std::string tav;
    for (const auto& [kind, stack] : kindsAndStacks) {
        tav += tavRecord(TraceFields{.kind = kind, .samples = {1, 2}, .overrides = {{16, stack}}});
    }
    tavtest::writeFile(dir / "in.tav", tav);
    for (const bool su : {false, true}) {
        SCOPED_TRACE(su ? "SU" : "SEG-Y");
        const ProgramRun run = runTav2segy(dir, {su ? "--su" : "--ascii", dir / "in.tav", "-"});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::size_t start = su ? 0 : 3600;
        auto field16 = [&](std::size_t at) {
            return su ? static_cast<std::int16_t>(le::get16(reinterpret_cast<const unsigned char*>(run.out.data()) + at))
                      : be16(run.out, at);
        };
        // Expected results for the four records in order. Kind 3 covers several meanings and
        // becomes -1, and 9 becomes 2, dead. Stack counts 0 and -2 are not counts of summed
        // traces, so 1 is written; 4 and 1 pass unchanged.
        const int codes[] = {1, 2, -1, 2}, summed[] = {4, 1, 1, 1};
        // The step is 248 bytes, a 240-byte header and two samples, in both formats.
        for (std::size_t r = 0; r < 4; ++r) {
            EXPECT_EQ(field16(start + r * 248 + 28), codes[r]) << "trace " << r + 1;
            EXPECT_EQ(field16(start + r * 248 + 30), summed[r]) << "trace " << r + 1;
        }
        if (!su) {
            // Kinds 2 and 9 both count as dead. The blank after the 2 keeps a number such as 20
            // from matching.
            EXPECT_NE(asciiHeader(run.out).find("DEAD TRACES 2 "), std::string::npos);
        }
    }
}

// Source and receiver x, y as TAV words 96, 97, 93, 94 hold them; the map
// decides the scalar and whether tav2segy computes the offset.
TEST(Tav2segy, OffsetFromTheCoordinates) {
    struct Geometry {
        std::int16_t sourceX, sourceY, groupX, groupY;
    };
    // The offset's size is the straight distance: (0, 0) to (30, 40) is 50, or 5 after the scalar
    // -10. Its sign follows x where just x differs, so source 25 to receiver 0 is negative, and
    // follows y where x is equal, as in 0 to -35, which gives -3.5 and rounds to -4.
    const std::vector<Geometry> geometry = {
        {0, 0, 25, 0}, {25, 0, 0, 0}, {5, 0, 30, 0}, {0, 0, 0, -35}, {0, 10, 0, 15}, {0, 0, 30, 40}, {100, 0, 100, 0}};
    struct Case {
        const char* name;
        std::string map;
        std::vector<std::int32_t> offsets;
    };
    // Map lines of TAV word and first SEG-Y byte, without a scalar. The cases add or leave out
    // lines to show what the computation needs: a missing y counts as 0, a missing group x means
    // no offset, and a mapped offset (word 101, holding 7) is kept as it is.
    const std::string coordinates = "96 73\n97 77\n93 81\n94 85\n";
    const std::vector<Case> cases = {
        {"tenths: half units away from zero", coordinates + "SET 71 -10\n", {3, -3, 3, -4, 1, 5, 0}},
        {"no scalar: whole units", coordinates, {25, -25, 25, -35, 5, 50, 0}},
        {"scalar 100 multiplies", coordinates + "SET 71 100\n", {2500, -2500, 2500, -3500, 500, 5000, 0}},
        {"x only: y taken as 0", "96 73\n93 81\nSET 71 -10\n", {3, -3, 3, 0, 0, 3, 0}},
        {"the map's own offset", coordinates + "SET 71 -10\n101 37\n", {7, 7, 7, 7, 7, 7, 7}},
        {"no group x: no offset", "96 73\n94 85\n", {0, 0, 0, 0, 0, 0, 0}},
    };
    TempDir dir;
    std::string tav;
    for (const Geometry& g : geometry) {
        tav += tavRecord(TraceFields{.samples = {1}, .overrides = {{96, g.sourceX}, {97, g.sourceY}, {93, g.groupX},
                                                                   {94, g.groupY}, {101, 7}}});
    }
    tavtest::writeFile(dir / "in.tav", tav);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tavtest::writeFile(dir / "my.map", c.map);
        for (const bool su : {false, true}) {
            // Here --pad just fills the option's place when --su is not wanted; all the records
            // have one sample, so it changes nothing.
            const ProgramRun run = runTav2segy(dir, {"--map", dir / "my.map", su ? "--su" : "--pad", dir / "in.tav", "-"});
            ASSERT_EQ(run.status, 0) << run.err;
            for (std::size_t r = 0; r < geometry.size(); ++r) {
                const std::size_t at = (su ? 0 : 3600) + r * 244 + 36;
                const auto offset = static_cast<std::int32_t>(su ? le32(run.out, at) : be32(run.out, at));
                EXPECT_EQ(offset, c.offsets[r]) << (su ? "SU" : "SEG-Y") << " trace " << r + 1;
            }
        }
    }
}

TEST(Tav2segy, OffsetSaturatesAtTheField) {
    // The distance times 10000 is far beyond 32 bits and is held at the largest value instead of
    // wrapping.
    EXPECT_EQ(segy::sourceToReceiverOffset(0, 0, 2147483647, 2147483647, 10000), 2147483647);
    // The true difference is -4294967295. The lower limit is -2147483647, the mirror of the upper
    // one, not the field's minimum. The argument is written as -2147483647 - 1 because 2147483648
    // does not fit an int literal.
    EXPECT_EQ(segy::sourceToReceiverOffset(2147483647, 0, -2147483647 - 1, 0, 1), -2147483647);
    EXPECT_EQ(segy::sourceToReceiverOffset(0, 0, -5, 0, -10), -1);  // -0.5: away from zero
}

TEST(Tav2segy, UnitsNameTheMeasurementSystem) {
    TempDir dir;
    tavtest::writeFile(dir / "in.tav", smallSurvey());
    struct Case {
        std::vector<std::string> options;
        int code;
        const char* line;
    };
    // The first case gives no option and must match the explicit "metres", which pins the default.
    for (const Case& c : {Case{{}, 1, "LENGTHS IN METRES (MEASUREMENT SYSTEM 1)"},
                          Case{{"--units", "metres"}, 1, "LENGTHS IN METRES (MEASUREMENT SYSTEM 1)"},
                          Case{{"--units", "feet"}, 2, "LENGTHS IN FEET (MEASUREMENT SYSTEM 2)"}}) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--ascii", dir / "in.tav", "-"});
        const ProgramRun run = runTav2segy(dir, args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(be16(run.out, 3254), c.code);
        EXPECT_NE(asciiHeader(run.out).find(c.line), std::string::npos);
        EXPECT_EQ(be16(run.out, 3600 + 88), 1);  // coordinate units: length
    }
    // An unknown unit is refused, and so is a known one with --su, whose output has no binary file
    // header to record the measurement system in.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--units", "yards", dir / "in.tav", "-"},
                                                 {"--su", "--units", "feet", dir / "in.tav", "-"}}) {
        const ProgramRun run = runTav2segy(dir, args);
        EXPECT_EQ(run.status, 2) << args[1];
        EXPECT_EQ(run.out, "");
    }
}

TEST(Tav2segy, SeismicUnixKeepsBytes181To240) {
    TempDir dir;
    tavtest::writeFile(dir / "in.tav", smallSurvey());
    const ProgramRun run = runTav2segy(dir, {"--su", dir / "in.tav", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Offsets 180 to 239 are the header bytes 181-240, where Seismic Unix keeps fields of its own;
    // the default map's SSN at 197-200 must therefore be left out with --su.
    for (std::size_t r = 0; r < 6; ++r) {
        EXPECT_EQ(run.out.substr(r * 260 + 180, 60), std::string(60, '\0')) << "trace " << r + 1;
    }
    // The SEG-Y file keeps the SSN as shotpoint number.
    const ProgramRun segy = runTav2segy(dir, {dir / "in.tav", "-"});
    EXPECT_EQ(be32(segy.out, 3600 + 196), 101u);

    tavtest::writeFile(dir / "su.map", "6 9\n* the SSN where SU reads ungpow\n92 197-200\n");
    tavtest::writeFile(dir / "old.su", "old");
    const ProgramRun refused = runTav2segy(dir, {"--su", "--map", dir / "su.map", dir / "in.tav", dir / "old.su"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "tav2segy: " + (dir / "su.map") +
                               ": line 3: bytes 197-200 (shotpoint number) hold Seismic Unix's own fields with --su;"
                               " map that word elsewhere\n");
    EXPECT_EQ(readFile(dir / "old.su"), "old");
    // The very same map is accepted for SEG-Y output: the conflict lies in combining it with --su,
    // not in the map.
    EXPECT_EQ(runTav2segy(dir, {"--map", dir / "su.map", dir / "in.tav", "-"}).status, 0);
}

TEST(Tav2segy, ValuesThatCannotBeRightAreRefused) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> options;
        std::string message;
    };
    const std::string wrapped = " us, which cannot be right: the 16-bit word 59 may have wrapped, and SEG-Y rev 1 holds at"
                                " most 32767 us";
    // The value -25536 is what 40000 us becomes in a signed 16-bit word (40000 - 65536). In the
    // second case --records leaves out record 1, yet the message still says record 2, the number
    // in the input. The third fixes the order of the checks: -1 also differs from record 1's 250,
    // but the impossible value is reported first.
    const std::vector<Case> cases = {
        {"interval 0", tavRecord(TraceFields{.interval = 0, .samples = {1}}), {}, "record 1 has sample interval 0" + wrapped},
        {"interval wrapped", tavRecord(TraceFields{.samples = {1}}) + tavRecord(TraceFields{.interval = -25536, .samples = {1}}),
         {"--records", "2"}, "record 2 has sample interval -25536" + wrapped},
        {"negative before differing", tavRecord(TraceFields{.samples = {1}}) + tavRecord(TraceFields{.interval = -1, .samples = {1}}),
         {}, "record 2 has sample interval -1" + wrapped},
        {"all sample counts 0", tavRecord(TraceFields{}) + tavRecord(TraceFields{}), {"--pad"},
         "every exported record holds 0 samples"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tavtest::writeFile(dir / "in.tav", c.bytes);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {dir / "in.tav", dir / "out.sgy"});
        const ProgramRun run = runTav2segy(dir, args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "tav2segy: " + (dir / "in.tav") + ": " + c.message + "\n");
        EXPECT_FALSE(fs::exists(dir / "out.sgy"));
    }

    // Records of 0 samples among others are padded like any shorter one.
    tavtest::writeFile(dir / "in.tav", tavRecord(TraceFields{}) + tavRecord(TraceFields{.samples = {1, 2}}));
    // Counts of 0 and 2 differ, so without --pad this is refused like any other mix; the 0 as such
    // is no fault as long as some record has samples.
    EXPECT_EQ(runTav2segy(dir, {dir / "in.tav", "-"}).status, 1);
    const ProgramRun padded = runTav2segy(dir, {"--pad", dir / "in.tav", "-"});
    ASSERT_EQ(padded.status, 0) << padded.err;
    ASSERT_EQ(padded.out.size(), 3600u + 2 * 248);
    EXPECT_EQ(be16(padded.out, 3600 + 114), 2);
    EXPECT_EQ(padded.out.substr(3600 + 240, 8), std::string(8, '\0'));
}

TEST(Tav2segyMap, NamedFieldsAreTheTablesOwn) {
    namespace f = segy::trace_field;
    // The named constants repeat entries of the field table, so a start byte, width or name
    // changed in one place and not in the other is caught here.
    for (const segy::SegyField& named : {f::SEQUENCE_IN_LINE, f::SEQUENCE_IN_FILE, f::IDENTIFICATION, f::VERTICALLY_SUMMED,
                                             f::OFFSET, f::COORDINATE_SCALAR, f::SOURCE_X, f::SOURCE_Y, f::GROUP_X, f::GROUP_Y,
                                             f::SAMPLE_COUNT, f::SAMPLE_INTERVAL}) {
        const auto field = segy::segyFieldAt(named.start);
        ASSERT_TRUE(field) << named.name;
        EXPECT_EQ(field->width, named.width) << named.name;
        EXPECT_STREQ(field->name, named.name);
    }
    // The table covers the 240 bytes without a gap or an overlap.
    const segy::SegyFieldTable table = segy::segyFields();
    int next = 1;
    for (int i = 0; i < table.count; ++i) {
        EXPECT_EQ(table.fields[i].start, next) << table.fields[i].name;
        next = table.fields[i].last() + 1;
    }
    // The loop shows that each field starts where the one before ended; this line adds that the
    // last one ends at byte 240.
    EXPECT_EQ(next, 241);
}

TEST(Tav2segyMap, TheBuiltInMapIsTheInstalledFile) {
    // The map compiled into the program and the one in share must match byte for byte, comments
    // and blanks included, so an edit to one has to be made to the other.
    EXPECT_EQ(tav2segy::defaultMapText(), readFile(SEG2TAV_SOURCE_DIR "/share/tav2segy.map"));
    tav2segy::MapError error;
    const auto map = tav2segy::parseFieldMap(tav2segy::defaultMapText(), error);
    ASSERT_TRUE(map) << error.line << ": " << error.text;
    // Fixes the size of the default map; adding or removing an entry means changing this number as
    // well.
    EXPECT_EQ(map->entries.size(), 28u);
}

TEST(Tav2segyMap, AMapTooLongForTheTextualHeaderCountsWhatIsLeftOut) {
    TempDir dir;
    tavtest::writeFile(dir / "in.tav", smallSurvey());
    std::string map;
    int entries = 0;
    const segy::SegyFieldTable table = segy::segyFields();
    for (int k = 0; k < table.count; ++k) {
        const segy::SegyField& field = table.fields[k];
        if (segy::isOwnField(field)) continue;
        ++entries;
        map += std::to_string(entries) + " " + std::to_string(field.start) + "-" + std::to_string(field.last()) +
               " 1=-1000 2=-2000 3=-3000\n";
    }
    tavtest::writeFile(dir / "long.map", map);
    const ProgramRun run = runTav2segy(dir, {"--map", dir / "long.map", "--ascii", dir / "in.tav", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = run.out.substr(0, 3200);
    int shown = 0;
    for (std::size_t at = text.find(" W"); at != std::string::npos; at = text.find(" W", at + 1))
        if (at + 2 < text.size() && std::isdigit(static_cast<unsigned char>(text[at + 2]))) ++shown;
    const std::size_t more = text.find("... ");
    ASSERT_NE(more, std::string::npos);
    EXPECT_EQ(shown + std::stoi(text.substr(more + 4)), entries) << text;
}

TEST(Tav2segyMap, AMapFileOfOnesOwn) {
    TempDir dir;
    tavtest::writeFile(dir / "in.tav", smallSurvey());
    // One map with all the liberties of the format: a comment line, a leading tab or blank,
    // translations, a comment after an entry, a CR LF line end, an empty line and one of blanks
    // alone.
    tavtest::writeFile(dir / "my.map", "* mine\n\t92 9\n 8 13-16 1=100 2=-200 * channel\r\nSET 233 -7\n\n   \n");
    const ProgramRun run = runTav2segy(dir, {"--map", dir / "my.map", "--ascii", dir / "in.tav", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string& out = run.out;
    EXPECT_NE(out.find("FIELD MAP " + (dir / "my.map")), std::string::npos);
    EXPECT_NE(out.find("W92>9-12 W8>13-16(1=100)(2=-200) 233-236=-7"), std::string::npos);
    for (std::size_t r = 0; r < 3; ++r) {
        const std::size_t at = 3600 + r * 260;
        EXPECT_EQ(be32(out, at + 8), 101u);
        // Channels 1 and 2 are translated to 100 and -200; channel 3 has no translation and passes
        // unchanged. The first three traces are the first shot, hence the constant SSN 101 above.
        EXPECT_EQ(static_cast<std::int32_t>(be32(out, at + 12)), r == 0 ? 100 : r == 1 ? -200 : 3);
        EXPECT_EQ(static_cast<std::int32_t>(be32(out, at + 232)), -7);
        EXPECT_EQ(be16(out, at + 68), 0);  // no scalar unless the map sets it
    }

    tavtest::writeFile(dir / "bad.map", "6 9-12\n* fine so far\n92 10\n");
    const ProgramRun bad = runTav2segy(dir, {"--map", dir / "bad.map", dir / "in.tav", dir / "out.sgy"});
    // A map that cannot be parsed gives status 1, while a well-formed map that clashes with --su
    // gives 2.
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "tav2segy: " + (dir / "bad.map") +
                           ": line 3: '10' is not the first byte or the byte range of a SEG-Y rev 1 trace header field\n");
    EXPECT_FALSE(fs::exists(dir / "out.sgy"));
    EXPECT_EQ(runTav2segy(dir, {"--map", dir / "missing.map", dir / "in.tav", "-"}).status, 1);
}

TEST(Tav2segyMap, BadLinesAreNamed) {
    struct Case {
        const char* text;
        int line;
        const char* message;
    };
    // The messages are compared in full, as they are what a user has to correct a map by. The row
    // "6 9" and "8 9-12" shows that a first byte and a byte range name the same field, and the two
    // SET rows show the limits following the field's width of 2 or 4 bytes.
    const Case cases[] = {
        {"6\n", 1, "an entry needs a TAV word (or SET) and a field's bytes"},
        {"121 9\n", 1, "'121' is not a TAV header word 1-120 or SET"},
        {"WORD 9\n", 1, "'WORD' is not a TAV header word 1-120 or SET"},
        {"6 9-11\n", 1, "'9-11' is not a field's byte range; the field at byte 9 is bytes 9-12 (field record number)"},
        {"6 241\n", 1, "'241' is not the first byte or the byte range of a SEG-Y rev 1 trace header field"},
        {"*\n6 115-116\n", 2, "bytes 115-116 (number of samples) are written by tav2segy itself"},
        {"6 1\n", 1, "bytes 1-4 (trace sequence number within line) are written by tav2segy itself"},
        {"6 9\n8 9-12\n", 2, "bytes 9-12 are already fed on line 1"},
        {"15 29 9=2 9=3\n", 1, "value 9 is translated twice"},
        {"15 29 9=40000\n", 1, "'9=40000' is not FROM=TO with FROM a 16-bit value and TO fitting the 2-byte field at bytes 29-30"},
        {"15 29 x=2\n", 1, "'x=2' is not FROM=TO with FROM a 16-bit value and TO fitting the 2-byte field at bytes 29-30"},
        {"SET 71 -40000\n", 1, "'-40000' is not a whole number from -32768 to 32767 for the 2-byte field at bytes 71-72"},
        {"SET 73 99999999999\n", 1, "'99999999999' is not a whole number from -2147483648 to 2147483647 for the 4-byte field at bytes 73-76"},
        {"SET 71\n", 1, "SET takes a field's bytes and one value"},
    };
    for (const Case& c : cases) {
        // A fresh error for each case, so a line number or text left by the previous one cannot
        // satisfy the checks.
        tav2segy::MapError error;
        EXPECT_FALSE(tav2segy::parseFieldMap(c.text, error)) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_EQ(error.text, c.message) << c.text;
    }
}

}  // namespace
