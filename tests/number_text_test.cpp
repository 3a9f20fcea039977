#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "cli/number_text.h"

TEST(ReadInteger16, ReadsDecimalAndWrapsAt16Bits) {
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"", 0},          {"abc", 0},       {"  \t42", 42},    {"-17", -17},     {"+8", 8},
        {"12ab", 12},     {"32767", 32767}, {"32768", -32768}, {"65536", 0},     {"-32769", 32767},
        {" 0014", 14},    {"- 5", 0},       {"4294967297", 1}, {"\r\n", 0},      {"59\r\n", 59},
    };
    for (const auto& c : cases) EXPECT_EQ(cli::readInteger16(c.text), c.expected) << '"' << c.text << '"';
}

TEST(ReadReal, FollowsTheDecimalGrammarOnly) {
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"12.5", 12.5},   {"  -2.7", -2.7},  {"1.5D2", 150.0},  {"2.5d1", 25.0},  {"1e3", 1000.0},
        {"+.5", 0.5},     {"5.", 5.0},       {"12.5m", 12.5},   {"0x10", 0.0},    {"inf", 0.0},
        {"nan", 0.0},     {"", 0.0},         {".", 0.0},        {"1e", 1.0},      {"1e+", 1.0},
        {"\r\n 3", 3.0},  {"7\r\n", 7.0},    {"-0", 0.0},       {"1e-400", 0.0},  {"0.000125", 0.000125},
    };
    for (const auto& c : cases) EXPECT_EQ(cli::readReal(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_TRUE(std::isinf(cli::readReal("1e400")));
    EXPECT_TRUE(std::isinf(cli::readReal("-1D999")));
    EXPECT_LT(cli::readReal("-1D999"), 0.0);
}

// Short numbers take a faster way than the digits-and-exponent rewrite; both
// must give the correctly rounded double, bit for bit, as from_chars does.
TEST(ReadReal, ShortNumbersRoundAsTheFullConversion) {
    std::mt19937_64 random(14);
    const char* const forms[] = {"%s", "-%s", "%se%d", "%sE-%d", "0.%s", "%s.%se%d", "%sD+%d"};
    for (int n = 0; n < 200000; ++n) {
        std::string digits = std::to_string(random() % 1000000000000000ULL);
        digits.resize(1 + random() % digits.size());
        const std::string more = std::to_string(random() % 100000);
        const int exponent = static_cast<int>(random() % 30);
        const char* form = forms[random() % std::size(forms)];
        char text[80];
        if (std::strcmp(form, "%s.%se%d") == 0)
            std::snprintf(text, sizeof text, form, digits.c_str(), more.c_str(), exponent);
        else
            std::snprintf(text, sizeof text, form, digits.c_str(), exponent);
        std::string plain(text);
        for (char& c : plain)
            if (c == 'D') c = 'e';
        double expected = 0.0;
        std::from_chars(plain.data(), plain.data() + plain.size(), expected);
        const double got = cli::readReal(text);
        std::uint64_t gotBits = 0, expectedBits = 0;
        std::memcpy(&gotBits, &got, 8);
        std::memcpy(&expectedBits, &expected, 8);
        ASSERT_EQ(gotBits, expectedBits) << text;
    }
}

// An option's whole number: the whole text, digits after one sign, within
// the range; far too large is out of range, not a wrap.
TEST(ReadWholeNumber, TheWholeTextWithinTheRange) {
    using cli::WholeNumberFault;
    const struct {
        const char* text;
        std::int64_t low, high;
        WholeNumberFault fault;
        std::int64_t value;
    } cases[] = {
        {"0", -5, 5, WholeNumberFault::NONE, 0},
        {"+5", -5, 5, WholeNumberFault::NONE, 5},
        {"-5", -5, 5, WholeNumberFault::NONE, -5},
        {"007", -10, 10, WholeNumberFault::NONE, 7},
        {"6", -5, 5, WholeNumberFault::OUT_OF_RANGE, 0},
        {"-6", -5, 5, WholeNumberFault::OUT_OF_RANGE, 0},
        {"-32768", -32768, 32767, WholeNumberFault::NONE, -32768},
        {"32768", -32768, 32767, WholeNumberFault::OUT_OF_RANGE, 0},
        {"9223372036854775808", -32768, 32767, WholeNumberFault::OUT_OF_RANGE, 0},
        {"-9223372036854775808", -32768, 32767, WholeNumberFault::OUT_OF_RANGE, 0},
        {"99999999999999999999999", -32768, 32767, WholeNumberFault::OUT_OF_RANGE, 0},
        {"-2147483648", -2147483647L - 1, 2147483647L, WholeNumberFault::NONE, -2147483647L - 1},
        {"4294967295", 0, 4294967295LL, WholeNumberFault::NONE, 4294967295LL},
        {"-9223372036854775808", INT64_MIN, INT64_MAX, WholeNumberFault::NONE, INT64_MIN},
        {"9223372036854775807", INT64_MIN, INT64_MAX, WholeNumberFault::NONE, INT64_MAX},
        {"9223372036854775808", INT64_MIN, INT64_MAX, WholeNumberFault::OUT_OF_RANGE, 0},
        {"", -5, 5, WholeNumberFault::NOT_A_NUMBER, 0},
        {"+", -5, 5, WholeNumberFault::NOT_A_NUMBER, 0},
        {"+-1", -5, 5, WholeNumberFault::NOT_A_NUMBER, 0},
        {" 1", -5, 5, WholeNumberFault::NOT_A_NUMBER, 0},
        {"1 ", -5, 5, WholeNumberFault::NOT_A_NUMBER, 0},
        {"1.", -5, 5, WholeNumberFault::NOT_A_NUMBER, 0},
        {"1.0", -5, 5, WholeNumberFault::NOT_A_NUMBER, 0},
        {".1", -5, 5, WholeNumberFault::NOT_A_NUMBER, 0},
        {"1e2", -500, 500, WholeNumberFault::NOT_A_NUMBER, 0},
        {"0x1", -5, 5, WholeNumberFault::NOT_A_NUMBER, 0},
    };
    for (const auto& c : cases) {
        std::int64_t value = 0;
        EXPECT_EQ(cli::readWholeNumber(c.text, c.low, c.high, value), c.fault) << '"' << c.text << '"';
        if (c.fault == WholeNumberFault::NONE) {
            EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        }
    }
}

// An option's real: digits with one optional point after one sign, no
// exponent, the whole text; the value as the C library's conversion gives it.
TEST(ReadPlainReal, DigitsWithAnOptionalFraction) {
    for (const char* good : {"0", "+1.5", "-2", "5.", ".5", "-.25", "0.001", "1000000", "3.14159265358979323846"}) {
        const auto value = cli::readPlainReal(good);
        ASSERT_TRUE(value) << good;
        EXPECT_EQ(*value, std::strtod(good, nullptr)) << good;
    }
    for (const char* bad : {"", "+", "-", ".", "1e1", "1.2.3", " 1", "1 ", "inf", "nan", "0x1", "+-1", "1,5"})
        EXPECT_FALSE(cli::readPlainReal(bad)) << '"' << bad << '"';
}

// A string's leading numbers: blanks between, one '+' allowed, then what
// std::from_chars reads; the position moves past each.
TEST(ReadLeadingReal, ReadsNumbersOneAfterAnother) {
    const std::string_view text = " 12.5\t+3e2 -7 x";
    std::size_t at = 0;
    double values[3] = {};
    for (double& value : values) ASSERT_TRUE(cli::readLeadingReal(text, at, value));
    EXPECT_EQ(values[0], 12.5);
    EXPECT_EQ(values[1], 300.0);
    EXPECT_EQ(values[2], -7.0);
    double rest = 0;
    EXPECT_FALSE(cli::readLeadingReal(text, at, rest));
    at = 0;
    EXPECT_FALSE(cli::readLeadingReal("  ", at, rest));
}

// Lists and ranges: digits only, no sign, at most the limit.
TEST(ReadDigits, DigitsUpToTheLimit) {
    EXPECT_EQ(cli::readDigits("0", 240), 0);
    EXPECT_EQ(cli::readDigits("0240", 240), 240);
    EXPECT_EQ(cli::readDigits("1000000000000", 1'000'000'000'000), 1'000'000'000'000);
    for (const char* bad : {"", "241", "+1", "-1", " 1", "1 ", "1.0", "99999999999999999999999"})
        EXPECT_FALSE(cli::readDigits(bad, 240)) << '"' << bad << '"';
}
