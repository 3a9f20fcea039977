#include "keywords/descriptor_interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/console.h"
#include "harness.h"
#include "cli/letter_case.h"
#include "core/descriptor_string.h"
#include "keywords/keyword_table.h"
#include "keywords/text_fields.h"
#include "output/trace_header.h"

namespace {

struct Entry {
    std::string keyword;
    int code;
    int word;
    double factor;
};

keywords::KeywordTable tableOf(const std::vector<Entry>& entries) {
    keywords::KeywordTable table;
    for (const Entry& e : entries) {
        keywords::KeywordEntry& entry = table.entries[static_cast<std::size_t>(table.count++)];
        entry.keyword = e.keyword;
        entry.functionCode = static_cast<std::int16_t>(e.code);
        entry.headerWord = static_cast<std::int16_t>(e.word);
        entry.factors[0] = e.factor;
    }
    return table;
}

// Interprets one string against the table; returns what it printed.
std::string interpret(const keywords::KeywordTable& table, const std::string& bytes, output::TraceHeader& header) {
    harness::TextCapture capture;
    core::Console console;
    console.out = capture.stream;
    core::DescriptorString descriptor;
    descriptor.assign(bytes);
    keywords::interpretDescriptorString(descriptor, table, header, console);
    return capture.text();
}

// A header whose every word is 1000 + its number, so any write shows.
output::TraceHeader markedHeader() {
    output::TraceHeader header;
    for (int w = 1; w <= tav::HEADER_WORDS; ++w) output::setWord(header, w, static_cast<std::int16_t>(1000 + w));
    return header;
}

// The words of `header` that differ from markedHeader().
std::map<int, int> changedWords(const output::TraceHeader& header) {
    std::map<int, int> changed;
    for (int w = 1; w <= tav::HEADER_WORDS; ++w)
        if (output::word(header, w) != 1000 + w) changed[w] = output::word(header, w);
    return changed;
}

// An empty map means that no word of the whole header may change, and `printed` has to match
// exactly, line ends included.
struct Case {
    const char* text;
    std::map<int, int> changed;
    const char* printed;
};

void expectCases(const keywords::KeywordTable& table, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        output::TraceHeader header = markedHeader();
        const std::string printed = interpret(table, c.text, header);
        EXPECT_EQ(changedWords(header), c.changed) << '"' << c.text << '"';
        EXPECT_EQ(printed, c.printed) << '"' << c.text << '"';
    }
}

TEST(DescriptorInterpreter, FirstEntryWhoseKeywordBeginsTheStringIsTaken) {
    const keywords::KeywordTable table = tableOf({
        {"TRACE", keywords::KW_SCALED, 5, 1},
        {"TRACE_TYPE", keywords::KW_TRACE_TYPE, 15, 0},
        {"trace_sort", keywords::KW_SORT, 7, 0},
        {"DELAY", keywords::KW_SCALED, 55, 1000},
        {"DELAY", keywords::KW_SCALED, 56, 1},
        {"A[", keywords::KW_SCALED, 20, 1},
        {"\xC4X", keywords::KW_SCALED, 21, 1},
        {"NOTE", keywords::KW_IGNORE, 30, 1},
    });
    expectCases(table, {
        // TRACE swallows the longer keywords that come after it.
        {"TRACE_TYPE DEAD", {{5, 0}}, ""},
        {"TRACE_SORT 3", {{5, 3}}, ""},
        {"trace 7", {{5, 7}}, ""},
        // Duplicates: the first one wins.
        {"DELAY 2", {{55, 2000}}, ""},
        {"delay 2", {{55, 2000}}, ""},
        // Only A-Z fold: '[' is not '{', and other bytes equal only themselves.
        {"a[ 4", {{20, 4}}, ""},
        {"a{ 4", {}, "No match found for a{ 4\n"},
        {"\xE4X 4", {}, "No match found for \xE4X 4\n"},
        {"\xC4x 4", {{21, 4}}, ""},
        {" DELAY 2", {}, "No match found for  DELAY 2\n"},
        {"", {}, "No match found for \n"},
        {"DELA", {}, "No match found for DELA\n"},
        {"NOTE anything 1 2 3", {}, ""},
        {"NOTEBOOK 1", {}, ""},
    });
    // The text ends at its first zero byte.
    output::TraceHeader header = markedHeader();
    EXPECT_EQ(interpret(table, std::string("DELAY 3\0 4", 10), header), "");
    EXPECT_EQ(changedWords(header), (std::map<int, int>{{55, 3000}}));

    const keywords::KeywordTable reordered = tableOf({{"TRACE_TYPE", keywords::KW_TRACE_TYPE, 15, 0}, {"TRACE", keywords::KW_SCALED, 5, 1}});
    expectCases(reordered, {{"trace_type dead", {{15, 9}}, ""}, {"TRACE_SORT 3", {{5, 3}}, ""}});
}

TEST(DescriptorInterpreter, EmptyTableMatchesNothing) {
    expectCases(keywords::KeywordTable{}, {
        {"BAD TRACE DESCRIPTOR", {}, "No match found for BAD TRACE DESCRIPTOR\n"},
        {"SAMPLE_INTERVAL 0.001", {}, "No match found for SAMPLE_INTERVAL 0.001\n"},
    });
}

TEST(DescriptorInterpreter, NoMatchLineIsBoundedInLengthAndInNumber) {
    const std::string shown(200, 'L');
    expectCases(keywords::KeywordTable{}, {
        {shown.c_str(), {}, ("No match found for " + shown + "\n").c_str()},
        {(shown + "M").c_str(), {}, ("No match found for " + shown + "... (201 bytes)\n").c_str()},
    });
    output::TraceHeader header = markedHeader();
    EXPECT_EQ(interpret(keywords::KeywordTable{}, std::string(150, 'Z') + '\0' + std::string(100, 'Z'), header),
              "No match found for " + std::string(150, 'Z') + "\n")
        << "the text ends at its first zero byte";

    // One console over many strings: the first 1000 lines, then only a count.
    harness::TextCapture capture;
    core::Console console;
    console.out = capture.stream;
    core::DescriptorString descriptor;
    for (int i = 1; i <= 1005; ++i) {
        descriptor.assign("UNMATCHED " + std::to_string(i));
        keywords::interpretDescriptorString(descriptor, keywords::KeywordTable{}, header, console);
    }
    const std::string printed = capture.text();
    EXPECT_EQ(console.unmatchedStrings, 1005);
    EXPECT_NE(printed.find("No match found for UNMATCHED 1000\n"), std::string::npos);
    EXPECT_EQ(printed.find("UNMATCHED 1001"), std::string::npos);
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1000);
}

TEST(DescriptorInterpreter, ScaledValueIsTruncatedAfterAnExtendedProduct) {
    const struct {
        const char* value;
        double factor;
        int expected;
    } cases[] = {
        {"0.3", 10, 2},       {"0.6", 10, 5},         {"0.7", 10, 6},          {"12.5", 10, 125},
        {"12.5m", 10, 125},   {"-2.7", 1, -2},        {"32768", 1, -32768},    {"65535", 1, -1},
        {"-32769", 1, 32767}, {"12345", 0, 0},        {"0.000007", 1e6, 6},    {"0.000007", 1000000.001, 7},
        {"abc", 5, 0},        {"1.5D2", 1, 150},      {"1e10", 1, -7168},      {"-0.999", 1000, -998},
        // Up to and including -2^63 the truncated value fits a signed 64-bit integer.
        {"9223372036854774784", 1, -1024},
        {"-9223372036854775808", 1, 0},
    };
    for (const auto& c : cases) {
        const keywords::KeywordTable table = tableOf({{"V", keywords::KW_SCALED, 40, c.factor}});
        output::TraceHeader header = markedHeader();
        EXPECT_EQ(interpret(table, std::string("V ") + c.value, header), "");
        EXPECT_EQ(changedWords(header), (std::map<int, int>{{40, c.expected}})) << c.value << " x " << c.factor;
    }
}

TEST(DescriptorInterpreter, ProductWithoutAnIntegerValueWritesNothing) {
    const struct {
        const char* value;
        double factor;
    } cases[] = {
        {"1e400", 1},                 // infinite value
        {"5", HUGE_VAL},              // infinite factor
        {"0", HUGE_VAL},              // not a number
        {"9223372036854775808", 1},   // 2^63
        {"-9223372036854777856", 1},  // below -2^63
        {"1e300", 1e300},             // finite in extended precision, far beyond 64 bits
    };
    for (const auto& c : cases) {
        const keywords::KeywordTable table = tableOf({{"V", keywords::KW_SCALED, 40, c.factor}, {"T", keywords::KW_TRIPLE, 50, 1}});
        output::TraceHeader header = markedHeader();
        EXPECT_EQ(interpret(table, std::string("V ") + c.value, header), "");
        EXPECT_EQ(changedWords(header), (std::map<int, int>{})) << c.value << " x " << c.factor;
    }
    // In a triple, only the word of the value without a result stays.
    const keywords::KeywordTable table = tableOf({{"T", keywords::KW_TRIPLE, 50, 1}});
    output::TraceHeader header = markedHeader();
    EXPECT_EQ(interpret(table, "T 3 1e400 4", header), "");
    EXPECT_EQ(changedWords(header), (std::map<int, int>{{50, 3}, {52, 4}}));
}

TEST(DescriptorInterpreter, ValuesAreCutAtBlanksOnly) {
    const keywords::KeywordTable table = tableOf({{"DELAY", keywords::KW_SCALED, 55, 1}, {"LOC", keywords::KW_TRIPLE, 93, 10}});
    expectCases(table, {
        {"DELAY    7", {{55, 7}}, ""},
        {"DELAY 7 8", {{55, 7}}, ""},
        {"DELAY\t7", {}, ""},  // one token: no value
        {"DELAY 7\t8", {{55, 7}}, ""},
        {"DELAY", {}, ""},
        {"DELAY ", {}, ""},
        {"DELAY x", {{55, 0}}, ""},
        {"DELAYED 7", {{55, 7}}, ""},
        {"LOC 1.5 -2.5", {{93, 15}, {94, -25}}, ""},
        {"LOC 1 2 3 4", {{93, 10}, {94, 20}, {95, 30}}, ""},
        {"LOC   1   2  ", {{93, 10}, {94, 20}}, ""},
        {"LOC", {}, ""},
    });
}

TEST(DescriptorInterpreter, WordsOutsideTheHeaderAreNeverWritten) {
    const keywords::KeywordTable table = tableOf({
        {"T119", keywords::KW_TRIPLE, 119, 1},
        {"T0", keywords::KW_TRIPLE, 0, 1},
        {"TM1", keywords::KW_TRIPLE, -1, 1},
        {"S121", keywords::KW_SCALED, 121, 1},
        {"S0", keywords::KW_SCALED, 0, 1},
        {"Y0", keywords::KW_TRACE_TYPE, 0, 0},
        {"R121", keywords::KW_SORT, 121, 0},
        {"R120", keywords::KW_SORT, 120, 0},
    });
    expectCases(table, {
        {"T119 1 2 3", {{119, 1}, {120, 2}}, ""},
        {"T0 1 2 3", {{1, 2}, {2, 3}}, ""},
        {"TM1 1 2 3", {{1, 3}}, ""},
        {"S121 5", {}, ""},
        {"S0 5", {}, ""},
        {"Y0 DEAD", {}, ""},
        {"R121 AS", {}, "RAW DATA\n"},
        {"R121 COMMON OFFSET", {{3, 19}}, "WARNING MAY BE UNPROCESSABLE-COMMON OFFSET\n"},
        {"R120 AS", {{120, 0}}, "RAW DATA\n"},
    });
}

TEST(DescriptorInterpreter, TraceTypeNames) {
    const keywords::KeywordTable table = tableOf({{"TRACE_TYPE", keywords::KW_TRACE_TYPE, 15, 0}});
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"TRACE_TYPE SEISMIC_DATA", 1}, {"TRACE_TYPE SEISMIC", 1},   {"TRACE_TYPE TEST DATA", 3},
        {"TRACE_TYPE TEST_DATA", 1},    {"TRACE_TYPE RADAR_DATA", 1}, {"TRACE_TYPE radar", 3},
        {"TRACE_TYPE UPHOLE", 3},       {"TRACE_TYPE DEAD", 9},       {"TRACE_TYPE  Dead", 9},
        {"TRACE_TYPE DEADLY", 1},       {"TRACE_TYPE DEA", 1},        {"TRACE_TYPE", 1},
        {"TRACE_TYPE\tDEAD", 1},        {"TRACE_TYPE 9", 1},
    };
    for (const auto& c : cases) {
        output::TraceHeader header = markedHeader();
        EXPECT_EQ(interpret(table, c.text, header), "") << c.text;
        EXPECT_EQ(changedWords(header), (std::map<int, int>{{15, c.expected}})) << c.text;
    }
}

TEST(DescriptorInterpreter, TraceSortClasses) {
    const keywords::KeywordTable table = tableOf({{"TRACE_SORT", keywords::KW_SORT, 100, 0}});
    expectCases(table, {
        {"TRACE_SORT AS ACQUIRED", {{100, 0}}, "RAW DATA\n"},
        {"TRACE_SORT as", {{100, 0}}, "RAW DATA\n"},
        {"TRACE_SORT AS_ACQUIRED", {}, ""},
        {"TRACE_SORT ASA", {}, ""},
        {"TRACE_SORT", {}, ""},
        {"TRACE_SORT CDP GATHER", {{100, 1}}, "WARNING MAY BE UNPROCESSABLE-CDP GATHER\n"},
        {"TRACE_SORT cdp  stack extra", {{100, 2}}, "WARNING MAY BE UNPROCESSABLE-CDP STACK\n"},
        {"TRACE_SORT COMMON OFFSET", {{100, 3}, {3, 19}}, "WARNING MAY BE UNPROCESSABLE-COMMON OFFSET\n"},
        {"TRACE_SORT Common Receiver", {{100, 3}, {3, 86}}, "WARNING MAY BE UNPROCESSABLE-COMMON RECEIVER\n"},
        {"TRACE_SORT COMMON SOURCE", {{100, 3}, {3, 87}}, "WARNING MAY BE UNPROCESSABLE-COMMON SOURCE\n"},
        {"TRACE_SORT COMMON_SOURCE", {}, ""},
        {"TRACE_SORT CDP", {}, ""},
        {"TRACE_SORT CDP GATHERS", {}, ""},
        {"TRACE_SORT COMMON\tSOURCE", {}, ""},
        {"TRACE_SORT GATHER CDP", {}, ""},
    });
}

TEST(DescriptorInterpreter, IgnoreAndUnknownFunctionsWriteNothing) {
    const keywords::KeywordTable table = tableOf({
        {"QUIET", keywords::KW_IGNORE, 40, 1},
        {"ODD", 5, 40, 1},
        {"NEGATIVE", -1, 40, 1},
    });
    expectCases(table, {
        {"QUIET 5", {}, ""},
        {"ODD 5", {}, "Function not found.\n"},
        {"NEGATIVE", {}, "Function not found.\n"},
    });
}

}  // namespace

// The word-at-a-time compare against the byte-by-byte rule: case folded for
// A to Z only (not for '@', '[', '`', '{' nor bytes above 0x7F whose low
// seven bits are letters), at every length and offset of a difference.
TEST(KeywordMatching, WordCompareFoldsAsTheByteRule) {
    const auto byteRule = [](std::string_view text, std::string_view prefix) {
        if (text.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (cli::lowerAscii(text[i]) != cli::lowerAscii(prefix[i])) return false;
        return true;
    };
    const std::string alphabet("AZaz@[`{\xC1\xE1\xDA\xFA\x80\xFF\x01 _0\0", 19);
    std::mt19937 random(14);
    for (int n = 0; n < 300000; ++n) {
        std::string prefix(random() % 24, ' ');
        for (char& c : prefix) c = alphabet[random() % alphabet.size()];
        std::string text = prefix + std::string(random() % 4, 'x');
        // Changed bytes, or the same letters in the other case.
        for (int k = static_cast<int>(random() % 3); k > 0 && !text.empty(); --k) {
            char& c = text[random() % text.size()];
            c = random() % 2 ? alphabet[random() % alphabet.size()] : static_cast<char>(c ^ 0x20);
        }
        if (random() % 8 == 0) text.resize(random() % (text.size() + 1));
        ASSERT_EQ(cli::beginsWithIgnoringCase(text, prefix), byteRule(text, prefix)) << n;
    }
}
