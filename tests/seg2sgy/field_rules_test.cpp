// The rules that turn the strings' texts into field values.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <optional>
#include <tuple>
#include <string>
#include <vector>

#include "seg2sgy/decimal.h"
#include "seg2sgy/field_rules.h"
#include "seg2sgy/geometry.h"
#include "seg2sgy/keyword_map.h"
#include "seg2sgy/wildcards.h"

namespace {

using namespace seg2sgy;

// Uses EXPECT because the ASSERT macros return without a value and cannot stand in a function that
// returns one. After a failed parse the default Decimal lets the test carry on.
Decimal number(const char* text) {
    const auto value = parseDecimal(text);
    EXPECT_TRUE(value) << text;
    return value.value_or(Decimal{});
}

TEST(Decimal, ReadsTheFormsRecordersWriteAndRefusesTheRest) {
    // An empty plain means parseDecimal must refuse the text. Otherwise it is the normalised form,
    // with the exponent resolved and trailing zeros, a plus sign and the minus of -0 dropped. The
    // whole text must be a number: 12abc is not read as 12.
    const struct {
        const char* text;
        std::optional<std::string> plain;
    } cases[] = {
        {"62.5", "62.5"}, {"0.", "0"}, {"-1.5e1", "-15"}, {".5", "0.5"}, {"+7", "7"}, {"-0.010", "-0.01"},
        {"0.0000625", "0.0000625"}, {"1200", "1200"}, {"1.2E-3", "0.0012"}, {"-0", "0"},
        {"", std::nullopt}, {"-", std::nullopt}, {".", std::nullopt}, {"1e", std::nullopt}, {"12abc", std::nullopt},
        {"1 2", std::nullopt}, {"0x10", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto value = parseDecimal(c.text);
        ASSERT_EQ(value.has_value(), c.plain.has_value()) << c.text;
        if (value) {
            EXPECT_EQ(decimalText(*value), *c.plain) << c.text;
        }
    }
}

TEST(Decimal, RoundsHalvesAwayFromZeroOnTheDigitsWritten) {
    // The value is multiplied by 10^powers before rounding, so 1.00005 at 4 is 10000.5 and becomes
    // 10001. The limit applies to the rounded magnitude: 2147483647.5 would become 2147483648 and
    // gives nothing, while -2147483647.4 rounds back inside.
    const struct {
        const char* text;
        int powers;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"62.5", 0, 63}, {"-62.5", 0, -63}, {"62.49999", 0, 62}, {"0.5", 0, 1}, {"0.49", 0, 0}, {"0.004", 0, 0},
        {"1.00005", 4, 10001},  // binary doubles would lose the half here
        {"-1.50", 1, -15}, {"0.0005", 4, 5}, {"2147483647", 0, 2147483647}, {"2147483647.5", 0, std::nullopt},
        {"-2147483647.4", 0, -2147483647}, {"1e30", 0, std::nullopt}, {"1e-30", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(roundedAt(number(c.text), c.powers, 2147483647), c.expected) << c.text << " at " << c.powers;
    }
}

TEST(Decimal, MultipliesAndComparesExactly) {
    EXPECT_EQ(decimalText(multiplied(number("1.25"), number("-0.4"))), "-0.5");
    EXPECT_EQ(decimalText(multiplied(number("99999"), number("99999"))), "9999800001");
    EXPECT_LT(compareDecimals(number("-2"), number("-1.5")), 0);
    EXPECT_GT(compareDecimals(number("10"), number("9.99")), 0);
    EXPECT_EQ(compareDecimals(number("10.0"), number("1e1")), 0);
    // Positions count from 0, and a run of separators, such as the comma and blanks before x,
    // counts once. A word that is not a number and a position past the end both give nothing.
    EXPECT_EQ(numberAt("12.5  -3;4,  x", 1), number("-3"));
    EXPECT_EQ(numberAt("12.5  -3;4,  x", 2), number("4"));
    EXPECT_FALSE(numberAt("12.5  -3;4,  x", 3));
    EXPECT_FALSE(numberAt("12.5", 1));
}

TEST(Scalars, TheFirstFactorThatHoldsEveryValueExactly) {
    // One scalar serves all values of a case. A negative one divides the stored integer and a
    // positive one multiplies it: -1.50 and 2 at -10 are stored as -15 and 20. When no scalar is
    // exact within the limit, the finest that fits is taken and exact is false: 500000.1234 would
    // need 5000001234 at -10000, so -1000 is chosen.
    const struct {
        std::vector<const char*> values;
        std::int64_t limit;
        int scalar;
        bool exact;
    } cases[] = {
        {{"15", "-3", "0"}, 2147483647, 1, true},
        {{"-1.50", "2"}, 2147483647, -10, true},          // written with two decimals, held by one
        {{"0.25", "1.5"}, 2147483647, -100, true},
        {{"0.0005"}, 32767, -10000, true},
        {{"-10"}, 32767, 1, true},                         // DELAY -0.010 s in ms
        {{"0.5"}, 32767, -10, true},                       // DELAY 0.0005 s in ms
        {{"3276.75"}, 32767, 1, false},                    // a 16-bit field: at -10 it would pass 32767
        {{"500000.1234"}, 2147483647, -1000, false},       // -10000 would pass 32 bits
        {{"0.00001"}, 2147483647, -10000, false},          // five decimals: the nearest at -10000
        {{"5000000.25"}, 2147483647, -100, true},
        {{"21474836.48"}, 2147483647, -10, false},         // -100 would pass 32 bits by one
        {{"3000000000"}, 2147483647, 10, true},            // past 32 bits at 1: multiplied
        {{}, 2147483647, 1, true},
    };
    for (const auto& c : cases) {
        std::vector<Decimal> values;
        for (const char* text : c.values) values.push_back(number(text));
        const ScalarChoice choice = chooseScalar(values, c.limit);
        EXPECT_EQ(choice.scalar, c.scalar) << (c.values.empty() ? "none" : c.values[0]);
        EXPECT_EQ(choice.exact, c.exact) << (c.values.empty() ? "none" : c.values[0]);
    }
}

TEST(TransductionConstant, ExactToTheDigitsWrittenAndRoundedPastNine) {
    // The factor is mantissa * 10^exponent, with at most nine mantissa digits and no trailing
    // zeros. 0.1234567895 rounds to 123456790 * 10^-9 and shrinks to 12345679 * 10^-8. 9.999999999
    // carries through all its digits to 10, stored as 1 * 10^1.
    const struct {
        const char* factor;
        std::int32_t mantissa;
        std::int16_t exponent;
    } cases[] = {
        {"0.00016985", 16985, -8}, {"2.5", 25, -1}, {"1200", 12, 2}, {"0.1234567894", 123456789, -9},
        {"0.1234567895", 12345679, -8}, {"-3", -3, 0}, {"0", 0, 0}, {"9.999999999", 1, 1},
    };
    for (const auto& c : cases) {
        const auto constant = transductionConstant(number(c.factor));
        ASSERT_TRUE(constant) << c.factor;
        EXPECT_EQ(constant->mantissa, c.mantissa) << c.factor;
        EXPECT_EQ(constant->exponent, c.exponent) << c.factor;
    }
}

TEST(Dates, EveryFormAndItsDayOfYear) {
    // Month names and year-first dates settle their own order, so they resolve with UNKNOWN.
    // Otherwise two numbers up to 12 need the caller's order, unless they are equal as in 05/05.
    // An order that would make 25 the month gives no date; the parts are not swapped to rescue it.
    const struct {
        const char* text;
        DateOrder order;
        std::optional<std::array<int, 3>> date;  // year, month, day
    } cases[] = {
        {"12/JAN/2024", DateOrder::UNKNOWN, std::array{2024, 1, 12}},
        {"5/february/2024", DateOrder::UNKNOWN, std::array{2024, 2, 5}},
        {"10/Jul/18", DateOrder::UNKNOWN, std::array{2018, 7, 10}},
        {"10/Jul/70", DateOrder::UNKNOWN, std::array{1970, 7, 10}},
        {"2022-03-22", DateOrder::UNKNOWN, std::array{2022, 3, 22}},
        {"2022/03/22", DateOrder::UNKNOWN, std::array{2022, 3, 22}},
        {"  07/01/2013 ", DateOrder::DMY, std::array{2013, 1, 7}},
        {"07/01/2013", DateOrder::MDY, std::array{2013, 7, 1}},
        {"07/01/2013", DateOrder::UNKNOWN, std::nullopt},  // the run must tell
        {"05/05/2013", DateOrder::UNKNOWN, std::array{2013, 5, 5}},
        {"25/12/2026", DateOrder::MDY, std::nullopt},
        {"29/FEB/2023", DateOrder::UNKNOWN, std::nullopt},
        {"29/FEB/2024", DateOrder::UNKNOWN, std::array{2024, 2, 29}},
        {"2024-13-01", DateOrder::UNKNOWN, std::nullopt},
        {"12/JANX/2024", DateOrder::UNKNOWN, std::nullopt},
        {"yesterday", DateOrder::UNKNOWN, std::nullopt},
        {"12/1/2024/1", DateOrder::DMY, std::nullopt},
    };
    for (const auto& c : cases) {
        const DateText text = readDate(c.text);
        // A refusal from either step counts the same, so the table does not tell whether readDate
        // or resolveDate turned a text down.
        const auto date = text.valid ? resolveDate(text, c.order) : std::nullopt;
        ASSERT_EQ(date.has_value(), c.date.has_value()) << c.text;
        if (!date) continue;
        EXPECT_EQ(date->year, (*c.date)[0]) << c.text;
        EXPECT_EQ(date->month, (*c.date)[1]) << c.text;
        EXPECT_EQ(date->day, (*c.date)[2]) << c.text;
    }
    // shows() reports the order one text proves by itself: 25 can only be a day, so the day comes
    // first. That order can then be passed to resolveDate for texts like 07/01/2013.
    EXPECT_EQ(readDate("25/12/2026").shows(), DateOrder::DMY);
    EXPECT_EQ(readDate("12/25/2026").shows(), DateOrder::MDY);
    EXPECT_EQ(readDate("12/11/2026").shows(), DateOrder::UNKNOWN);
    EXPECT_EQ(dayOfYear({2024, 12, 31}), 366);
    EXPECT_EQ(dayOfYear({2023, 12, 31}), 365);
    EXPECT_EQ(dayOfYear({2018, 7, 10}), 191);
}

TEST(Times, WholeSecondsAndTheFractionApart) {
    // Outer blanks are dropped and the hour may have one digit, but 9:5:07 below shows that the
    // minute needs two. Ten fraction digits come back as whole nanoseconds.
    const auto time = readTime("  9:05:07.1234567891 ");
    ASSERT_TRUE(time);
    EXPECT_EQ(time->hour, 9);
    EXPECT_EQ(time->minute, 5);
    EXPECT_EQ(time->second, 7);
    EXPECT_EQ(time->nanoseconds, 123456789);
    for (const char* bad : {"9:5:07", "24:00:00", "12:60:00", "12:00", "12:00:00.", "12h00m", "", "12:00:00 x"})
        EXPECT_FALSE(readTime(bad)) << bad;
}

TEST(Words, UnitsTraceTypesAndSortsIgnoringCaseAndBlanks) {
    EXPECT_EQ(readUnits("meters").kind, UnitReading::METRES);
    EXPECT_EQ(readUnits("M").kind, UnitReading::METRES);
    EXPECT_EQ(readUnits("Feet").kind, UnitReading::FEET);
    EXPECT_EQ(readUnits("FT").kind, UnitReading::FEET);
    EXPECT_EQ(readUnits("CENTIMETERS").kind, UnitReading::CENTIMETRES);
    EXPECT_EQ(readUnits("INCHES").system(), 2);
    // NONE is a text that was understood, UNKNOWN one that was not, so callers can tell them
    // apart.
    EXPECT_EQ(readUnits("NONE").kind, UnitReading::NONE);
    EXPECT_EQ(readUnits("furlongs").kind, UnitReading::UNKNOWN);
    const auto test = readTraceType("TEST DATA");
    ASSERT_TRUE(test);
    EXPECT_EQ(test->identification, 1);
    EXPECT_EQ(test->dataUse, 2);
    EXPECT_EQ(readTraceType("uphole")->identification, 5);
    EXPECT_EQ(readTraceType("DEAD")->identification, 2);
    EXPECT_FALSE(readTraceType("NOISE"));
    EXPECT_EQ(readTraceSort("AS ACQUIRED"), 1);
    EXPECT_EQ(readTraceSort("common_receiver"), 6);
    EXPECT_EQ(readTraceSort("CDP_STACK"), 4);
    EXPECT_FALSE(readTraceSort("SHUFFLED"));
}

TEST(FileNumber, TheLastRunOfDigitsBeforeTheExtension) {
    // Leading zeros do not change the base, and the 2 of seg2 is passed over because it belongs to
    // the extension.
    EXPECT_EQ(numberInFileName("dir/Rec_00011.seg2"), 11);
    EXPECT_EQ(numberInFileName("C:\\data\\shot7b.dat"), 7);
    EXPECT_EQ(numberInFileName("line2/1001.sg2"), 1001);
    // Digits in a directory name do not count, so the result is empty and not 2024.
    EXPECT_EQ(numberInFileName("2024/shot.dat"), std::nullopt);
    EXPECT_EQ(numberInFileName("x99999999999.dat"), std::nullopt);
}

TEST(StationTables, HeadingsSeparatorsAndComments) {
    GeometryError error;
    const auto table = parseStationTable("station\tx\ty\tz\n"
                                         "1\t100.5\t200\t3.25   # surveyed\n"
                                         "\n"
                                         "2, 101.5, 201\n"
                                         "3;-1.5e1\r\n"
                                         "4.0 0. 1 2\n",
                                         error);
    ASSERT_TRUE(table) << error.text;
    ASSERT_EQ(table->rows.size(), 4u);
    const StationRow* first = table->find(number("1"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(decimalText(first->position.x), "100.5");
    EXPECT_EQ(decimalText(first->position.z), "3.25");
    EXPECT_EQ(decimalText(table->find(number("2"))->position.z), "0");
    EXPECT_EQ(decimalText(table->find(number("3"))->position.x), "-15");
    EXPECT_EQ(table->find(number("4"))->line, 6);  // 4.0 and 4 are one station
    EXPECT_EQ(table->find(number("5")), nullptr);

    const struct {
        const char* text;
        int line;
        const char* says;
    } bad[] = {
        {"1 10\n2 20\n1 30\n", 3, "station 1 is given twice, also on line 1"},
        {"1 10\n2 x\n", 2, "'x' is not a number"},
        {"# only a comment\nNUMBER X\n", 0, "holds no station rows"},
        {"1 10\n7\n", 2, "this one has 1 value"},
        {"1 1 2 3 4\n", 1, "this one has 5 values"},
    };
    for (const auto& c : bad) {
        GeometryError why;
        EXPECT_FALSE(parseStationTable(c.text, why)) << c.text;
        EXPECT_EQ(why.line, c.line) << c.text;
        EXPECT_NE(why.text.find(c.says), std::string::npos) << why.text;
    }
}

TEST(KeywordMaps, EntriesCheckedAgainstTheFieldTable) {
    KeywordMapError error;
    const auto map = parseKeywordMap("# mine\nRECEIVER_LINE_NUMBER 189-192\nSKEW 193 1000000\n", 1, false, error);
    ASSERT_TRUE(map) << error.text;
    ASSERT_EQ(map->entries.size(), 2u);
    EXPECT_EQ(map->entries[0].field.start, 189);
    EXPECT_EQ(map->entries[1].field.width, 4);
    EXPECT_EQ(decimalText(map->entries[1].factor), "1000000");
    EXPECT_NE(map->find("receiver_line_number"), nullptr);

    const struct {
        const char* text;
        bool su;
        const char* says;
    } bad[] = {
        {"X 190\n", false, "not a field"},
        {"X 189-190\n", false, "not a field"},
        {"X 115\n", false, "the program's own"},
        {"X 5-8\n", false, "the program's own"},
        {"X 197\n", true, "Seismic Unix"},
        {"X 189 y\n", false, "not a number"},
        {"X 189\nx 193\n", false, "mapped twice"},
        {"X\n", false, "KEYWORD BYTES [FACTOR]"},
    };
    for (const auto& c : bad) {
        KeywordMapError why;
        EXPECT_FALSE(parseKeywordMap(c.text, 1, c.su, why)) << c.text;
        EXPECT_NE(why.text.find(c.says), std::string::npos) << c.text << ": " << why.text;
    }
}

TEST(Wildcards, ExpandedSortedByNameAsAShellWould) {
    // The whole name must match, which is why a*b refuses abc. Letter case is ignored, ? stands
    // for exactly one character, and a leading dot must be written in the pattern. A star may
    // match nothing: in abxbc the first can take no characters and the second xb.
    for (const auto& [pattern, name, matches] : std::vector<std::tuple<const char*, const char*, bool>>{
             {"*.dat", "Rec_1.DAT", true}, {"Rec_?.dat", "Rec_12.dat", false}, {"*1*", "a1b", true},
             {"*.dat", ".hidden.dat", false}, {".*", ".hidden", true}, {"a*b*c", "abxbc", true}, {"a*b", "abc", false}}) {
        EXPECT_EQ(matchesWildcard(pattern, name), matches) << pattern << " " << name;
    }
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("seg2sgy-wildcards-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(dir);
    // Each temporary stream closes at the end of its statement, so the files are complete before
    // the directory is searched.
    for (const char* name : {"s10.dat", "s2.dat", "s1.dat", "notes.txt"}) std::ofstream(dir / name) << "x";
    const std::string prefix = dir.string() + "/";
    const std::vector<std::string> expanded = expandWildcards({prefix + "s*.dat", "-", prefix + "none*.dat", prefix + "notes.txt"});
    // Arguments keep their order and only the matches of one pattern are sorted, as text, which
    // puts s10 before s2. A dash, a pattern without matches and a plain name pass through
    // unchanged.
    EXPECT_EQ(expanded, (std::vector<std::string>{prefix + "s1.dat", prefix + "s10.dat", prefix + "s2.dat", "-",
                                                  prefix + "none*.dat", prefix + "notes.txt"}));
    fs::remove_all(dir);
}

}  // namespace
