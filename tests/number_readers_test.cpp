#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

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
