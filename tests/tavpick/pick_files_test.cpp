// The pick files written from made surveys (their exact bytes), read back
// and joined to the same traces, the shared surveys' files, malformed files,
// and the comparison and reciprocity figures.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>

#include "tavpick/pick_files.h"
#include "tavpick/pick_text.h"

namespace {

namespace fs = std::filesystem;
using namespace tavpick;

struct TraceSpec {
    std::optional<Point> source, receiver;
    std::optional<double> time;
    std::string sourceStation, receiverStation;
    double uncertainty;
    bool trusted;
    std::size_t file;

    TraceSpec(std::optional<Point> s, std::optional<Point> r, std::optional<double> t, std::string ss = "",
              std::string rs = "", double u = 0.0005, bool tr = true, std::size_t f = 0)
        : source(s), receiver(r), time(t), sourceStation(std::move(ss)), receiverStation(std::move(rs)),
          uncertainty(u), trusted(tr), file(f) {}
};

Survey surveyOf(const std::vector<TraceSpec>& specs, std::vector<std::string> files = {"shot.dat"}) {
    Survey survey;
    survey.files = std::move(files);
    survey.units = "m";
    std::vector<std::int64_t> channels(survey.files.size(), 0);
    for (const TraceSpec& spec : specs) {
        TraceInfo trace;
        trace.file = spec.file;
        trace.indexInFile = static_cast<std::size_t>(channels[spec.file]);
        trace.record = static_cast<std::int64_t>(spec.file) + 1;
        trace.channel = ++channels[spec.file];
        trace.source = spec.source;
        trace.receiver = spec.receiver;
        trace.sourceStation = spec.sourceStation;
        trace.receiverStation = spec.receiverStation;
        survey.traces.push_back(trace);
        TracePick pick;
        if (spec.time) pick = {Pick{*spec.time, spec.uncertainty, spec.trusted}, NoPick::NONE};
        survey.picks.push_back(pick);
    }
    return survey;
}

Point at(double x, double y = 0, double z = 0) { return Point{x, y, z}; }

struct Written {
    bool ok = false;
    std::string text, error, note;
};

Written written(const Survey& survey, PickFormat format, bool threeD = false) {
    Written w;
    std::ostringstream out;
    w.ok = writePicks(survey, format, WriteSettings{threeD}, out, w.error, w.note);
    w.text = out.str();
    return w;
}

// Two shots on a line at y 0: one at -2 (elevation 100.5), one at the third
// receiver, shared by both shots; the second shot's first trace unpicked.
Survey twoShots() {
    const Point shot1 = at(-2, 0, 100.5), shot2 = at(4, 0, 101);
    return surveyOf({{shot1, at(0, 0, 100), 0.01},
                     {shot1, at(2, 0, 100.5), 0.012},
                     {shot1, at(4, 0, 101), 0.014},
                     {shot2, at(0, 0, 100), std::nullopt, "", "", 0.0005, true, 1},
                     {shot2, at(2, 0, 100.5), 0.018, "", "", 0.0005, true, 1}},
                    {"a.dat", "b.dat"});
}

TEST(PickFilesWrite, SgtIn2dOnALocalLineNumbersPointsByXFrom1AndSharesTheSensors) {
    const Written w = written(twoShots(), PickFormat::SGT);
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_EQ(w.text,
              "4 # shot/geophone points\n#x y\n-2 100.5\n0 100\n2 100.5\n4 101\n"
              "4 # measurements\n#s g t err\n1 2 0.01 0.0005\n1 3 0.012 0.0005\n1 4 0.014 0.0005\n4 3 0.018 0.0005\n");
    EXPECT_EQ(w.note, "");
}

TEST(PickFilesWrite, SgtIn3dWritesXYZ) {
    const Written w = written(twoShots(), PickFormat::SGT, true);
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_EQ(w.text.substr(0, w.text.find("4 # measurements")),
              "4 # shot/geophone points\n#x y z\n-2 0 100.5\n0 0 100\n2 0 100.5\n4 0 101\n");
}

TEST(PickFilesWrite, SgtOnADiagonalLineMeasuresAlongItAndSaysSo) {
    // Receivers along (3, 4) per 5 m from (10, 20); the source 5 m before the first.
    std::vector<TraceSpec> specs;
    for (int k = 0; k < 3; ++k) specs.push_back({at(7, 16), at(10 + 3 * k, 20 + 4 * k, 2), 0.01 * (k + 1)});
    const Written w = written(surveyOf(specs), PickFormat::SGT);
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_EQ(w.text, "4 # shot/geophone points\n#x y\n-5 0\n0 2\n5 2\n10 2\n3 # measurements\n#s g t err\n"
                      "1 2 0.01 0.0005\n1 3 0.02 0.0005\n1 4 0.03 0.0005\n");
    EXPECT_EQ(w.note, "2-D x is the distance along the line from the first receiver (10 20) towards the last (16 28)");
}

TEST(PickFilesWrite, SgtMergesPositionsWithin1mmAndKeepsThoseFurtherApart) {
    const std::vector<TraceSpec> specs = {
        {at(0), at(10), 0.01},        {at(0.0009), at(10.0015), 0.011},  // the source merged, the receiver kept
        {at(20.0004), at(0), 0.012},  {at(20), at(0.0008), 0.013},        // 20 first met as 20.0004
    };
    const Written w = written(surveyOf(specs), PickFormat::SGT);
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_EQ(w.text, "4 # shot/geophone points\n#x y\n0 0\n10 0\n10.0015 0\n20.0004 0\n4 # measurements\n"
                      "#s g t err\n1 2 0.01 0.0005\n1 3 0.011 0.0005\n4 1 0.012 0.0005\n4 1 0.013 0.0005\n");
}

TEST(PickFilesWrite, SgtMeasuresTheMillimetreInFeetInASurveyInFeet) {
    // 0.003 ft is 0.91 mm, 0.005 ft 1.52 mm.
    Survey survey = surveyOf({{at(0), at(10), 0.01}, {at(0.003), at(10.005), 0.011}});
    survey.units = "ft";
    const Written w = written(survey, PickFormat::SGT);
    EXPECT_EQ(w.text.substr(0, w.text.find(" # measurements")), "3 # shot/geophone points\n#x y\n0 0\n10 0\n10.005 0\n2");
}

TEST(PickFilesWrite, SgtWithoutUncertaintiesLeavesTheErrColumnOut) {
    const Written w = written(surveyOf({{at(0), at(1), 0.01, "", "", 0}}), PickFormat::SGT);
    EXPECT_EQ(w.text, "2 # shot/geophone points\n#x y\n0 0\n1 0\n1 # measurements\n#s g t\n1 2 0.01\n");
}

TEST(PickFilesWrite, SgtRefusesAPickWithoutPositionsNamingHowManyAndTheFirst) {
    const Survey survey = surveyOf({{at(0), at(1), 0.01}, {std::nullopt, at(2), std::nullopt}, {at(0), std::nullopt, 0.02},
                                    {std::nullopt, at(3), 0.03}});
    const Written w = written(survey, PickFormat::SGT);
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.text, "");
    EXPECT_EQ(w.error, "2 picks lie on traces without a source or receiver position (the first: shot.dat record 1 "
                       "channel 3); the sgt form needs both");

    // A position that is not finite is as good as none: refused here, empty in the CSV form.
    const Survey notFinite = surveyOf({{at(std::nan("")), at(1), 0.01}});
    EXPECT_EQ(written(notFinite, PickFormat::SGT).error, "1 pick lies on traces without a source or receiver position "
                                                         "(the first: shot.dat record 1 channel 1); the sgt form needs both");
    const std::string csv = written(notFinite, PickFormat::CSV).text;
    EXPECT_EQ(csv.substr(csv.find('\n') + 1), "shot.dat,1,1,,,,1,0,0,,0.01,0.0005,1,,\n");
}

TEST(PickFilesWrite, StationsColumnsAndTheirRefusal) {
    Survey survey = surveyOf({{at(0), at(1), 0.0625, "101", "1", 0.0078125}, {at(0), at(2), std::nullopt, "101", "2"},
                              {at(0), at(3), 0.02, "101", "3", 0}});
    Written w = written(survey, PickFormat::STATIONS);
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_EQ(w.text, "101 1 0.0625 0.0546875 0.0703125\n101 3 0.02 0.02 0.02\n");

    survey.traces[1].receiverStation.clear();  // unpicked: no matter
    survey.traces[2].receiverStation.clear();
    w = written(survey, PickFormat::STATIONS);
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.text, "");
    EXPECT_EQ(w.error, "1 pick lies on traces without both stations (the first: shot.dat record 1 channel 3, no "
                       "receiver station); the stations form needs a source and a receiver station");
}

TEST(PickFilesWrite, CsvHasEveryTraceQuotesFileNamesAndLeavesNoPickEmpty) {
    Survey survey = surveyOf({{at(0, 0, 1), at(3, 4, 2), 0.01, "7", "8", 0.001, false},
                              {std::nullopt, at(6, 8), std::nullopt, "7", ""}},
                             {"a, \"b\".dat"});
    const Written w = written(survey, PickFormat::CSV);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.text,
              "file,record,channel,source_x,source_y,source_z,receiver_x,receiver_y,receiver_z,offset,time,"
              "uncertainty,trusted,source_station,receiver_station\n"
              "\"a, \"\"b\"\".dat\",1,1,0,0,1,3,4,2,5,0.01,0.001,0,7,8\n"
              "\"a, \"\"b\"\".dat\",1,2,,,,6,8,0,,,,,7,\n");
}

TEST(PickFilesWrite, NumbersReadBackExactlyAndMillisecondsHaveThreeDecimals) {
    const std::vector<std::pair<double, std::string>> numbers = {
        {20.0, "20"}, {0.054426, "0.054426"}, {-4.5, "-4.5"}, {-0.0, "0"}, {1e-7, "0.0000001"},
        {1e21, "1000000000000000000000"}, {0.1 + 0.2, "0.30000000000000004"}, {566245.876, "566245.876"},
        {-std::numeric_limits<double>::infinity(), "-inf"}, {std::nan(""), "nan"}};
    for (const auto& [value, text] : numbers) EXPECT_EQ(numberText(value), text);
    for (const double value : {0.1 + 0.2, 1e-300, 1.7976931348623157e308, -5e-324, 12345.678901234567})
        EXPECT_EQ(readFinite(numberText(value)), value) << numberText(value);
    EXPECT_EQ(lengthText(4.999999999999999), "5");
    EXPECT_EQ(lengthText(566245.8760000001), "566245.876");
    EXPECT_EQ(lengthText(0.0000004), "0");
    EXPECT_EQ(lengthText(1e300), numberText(1e300));
    EXPECT_EQ(timeText(0.00341940977460114), "0.00341941");
    EXPECT_EQ(timeText(0.054426), "0.054426");
    EXPECT_EQ(timeText(-0.0000000001), "0");
    EXPECT_EQ(millisecondsText(0.0123456), "12.346");
    EXPECT_EQ(millisecondsText(-1e-7), "0.000");
    EXPECT_EQ(millisecondsText(-0.0004), "-0.400");
}

TEST(PickFilesWrite, FormatOfPath) {
    EXPECT_EQ(formatOfPath("out/picks.sgt"), PickFormat::SGT);
    EXPECT_EQ(formatOfPath("PICKS.CSV"), PickFormat::CSV);
    EXPECT_EQ(formatOfPath("picks.txt"), std::nullopt);
    EXPECT_EQ(formatOfPath("dir.sgt/picks"), std::nullopt);
    EXPECT_EQ(formatOfPath("sgt"), std::nullopt);
}

std::vector<GivenPick> readOk(const std::string& text, const std::string& path = "given") {
    std::vector<GivenPick> picks;
    std::string error;
    EXPECT_TRUE(readPicks(path, text, picks, error)) << error;
    return picks;
}

std::string readError(const std::string& text) {
    std::vector<GivenPick> picks;
    std::string error;
    EXPECT_FALSE(readPicks("given", text, picks, error)) << text;
    EXPECT_TRUE(picks.empty());
    return error;
}

// Each form written, read back and joined to the survey it came from gives
// the same picks to the same traces.
void expectRoundTrip(const Survey& survey, PickFormat format, bool threeD, bool keepsTrust) {
    const Written w = written(survey, format, threeD);
    ASSERT_TRUE(w.ok) << w.error;
    const std::vector<GivenPick> given = readOk(w.text);
    Survey joined = survey;
    EXPECT_TRUE(joinPicks(joined, given).empty());
    ASSERT_EQ(joined.picks.size(), survey.picks.size());
    for (std::size_t i = 0; i < survey.picks.size(); ++i) {
        SCOPED_TRACE("trace " + std::to_string(i));
        ASSERT_EQ(joined.picks[i].pick.has_value(), survey.picks[i].pick.has_value());
        if (!survey.picks[i].pick) {
            EXPECT_EQ(joined.picks[i].reason, NoPick::NOT_GIVEN);
            continue;
        }
        EXPECT_EQ(joined.picks[i].reason, NoPick::NONE);
        EXPECT_EQ(joined.picks[i].pick->time, survey.picks[i].pick->time);
        EXPECT_NEAR(joined.picks[i].pick->uncertainty, survey.picks[i].pick->uncertainty, 1e-15);
        if (keepsTrust) {
            EXPECT_EQ(joined.picks[i].pick->trusted, survey.picks[i].pick->trusted);
        }
    }
}

Survey stationedSurvey(bool diagonal) {
    std::vector<TraceSpec> specs;
    for (int shot = 0; shot < 3; ++shot)
        for (int r = 0; r < 6; ++r) {
            const double sx = 2.5 * shot * 2 - 1.25, rx = 2.5 * r;
            TraceSpec spec{diagonal ? at(100 + 0.6 * sx, 200 + 0.8 * sx, 3) : at(sx, 0, 3),
                           diagonal ? at(100 + 0.6 * rx, 200 + 0.8 * rx, 3.1 * r) : at(rx, 0, 3.1 * r),
                           std::round(1e6 * (0.001 * std::abs(rx - sx) / 0.7 + 1e-7 * r)) / 1e6,
                           std::to_string(shot + 1),
                           std::to_string(10 + r),
                           0.0001 * (r + 1),
                           r % 2 == 0};
            if ((shot + r) % 5 == 4) spec.time.reset();
            specs.push_back(spec);
        }
    return surveyOf(specs);
}

TEST(PickFilesRoundTrip, EveryFormReadBackJoinsTheSamePicksToTheSameTraces) {
    for (const bool diagonal : {false, true}) {
        SCOPED_TRACE(diagonal ? "diagonal line" : "local line");
        const Survey survey = stationedSurvey(diagonal);
        expectRoundTrip(survey, PickFormat::SGT, false, false);
        expectRoundTrip(survey, PickFormat::SGT, true, false);
        expectRoundTrip(survey, PickFormat::STATIONS, false, false);
        expectRoundTrip(survey, PickFormat::CSV, false, true);
    }
}

TEST(PickFilesRoundTrip, CsvWithoutPositionsJoinsByStations) {
    Survey survey = stationedSurvey(false);
    for (TraceInfo& trace : survey.traces) trace.source.reset(), trace.receiver.reset();
    expectRoundTrip(survey, PickFormat::CSV, false, true);
}

TEST(PickFilesJoin, PicksThatJoinNoTraceAreReturnedAndARepeatedShotGetsThePickTwice) {
    Survey survey = surveyOf({{at(0), at(10), std::nullopt, "1", "10"}, {at(0), at(20), std::nullopt, "1", "20"},
                              {at(0), at(10), std::nullopt, "1", "10"}});
    const std::vector<GivenPick> given = readOk("3 # points\n#x y\n0 0\n10 0\n30 0\n2 # measurements\n#s g t\n"
                                                "1 2 0.011\n1 3 0.03\n", "p.sgt");
    const std::vector<GivenPick> left = joinPicks(survey, given);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].where, "p.sgt line 9");
    ASSERT_TRUE(survey.picks[0].pick && survey.picks[2].pick);
    EXPECT_EQ(survey.picks[0].pick->time, 0.011);
    EXPECT_EQ(survey.picks[2].pick->time, 0.011);
    EXPECT_EQ(survey.picks[1].reason, NoPick::NOT_GIVEN);

    const std::vector<GivenPick> byStations = readOk("1 10 0.5 0.4 0.6\n1.0 20 0.7 0.7 0.7\n2 10 1 1 1\n");
    const std::vector<GivenPick> unjoined = joinPicks(survey, byStations);
    ASSERT_EQ(unjoined.size(), 1u);
    EXPECT_EQ(unjoined[0].where, "given line 3");
    ASSERT_TRUE(survey.picks[1].pick);
    EXPECT_EQ(survey.picks[1].pick->time, 0.7);
    EXPECT_NEAR(survey.picks[0].pick->uncertainty, 0.1, 1e-12);
}

TEST(PickFilesRead, TheFormsWithCrlfByteOrderMarkBlankLinesAndComments) {
    const std::vector<GivenPick> sgt =
        readOk("\xEF\xBB\xBF# made by hand\r\n2 # points\r\n#x y\r\n\r\n0 1.5\r\n# the far one\r\n4 2 # here\r\n"
               "1 # measurements\r\n#s g t err\r\n2 1 0.25 0.001\r\n\r\n");
    ASSERT_EQ(sgt.size(), 1u);
    EXPECT_TRUE(sgt[0].alongLine);
    EXPECT_EQ(sgt[0].source->x, 4);
    EXPECT_EQ(sgt[0].source->z, 2);
    EXPECT_EQ(sgt[0].receiver->z, 1.5);
    EXPECT_EQ(sgt[0].pick.uncertainty, 0.001);

    // Columns in the headings' order, a column it names but tavpick does not know ignored.
    const std::vector<GivenPick> reordered =
        readOk("2\n#z y x\n1 2 3\n4 5 6\n1\n#t valid g s err\n0.5 1 1 2 0.25\n");
    ASSERT_EQ(reordered.size(), 1u);
    EXPECT_FALSE(reordered[0].alongLine);
    EXPECT_EQ(reordered[0].source->x, 6);
    EXPECT_EQ(reordered[0].source->z, 4);
    EXPECT_EQ(reordered[0].receiver->y, 2);
    EXPECT_EQ(reordered[0].pick.time, 0.5);
    EXPECT_EQ(reordered[0].pick.uncertainty, 0.25);

    const std::vector<GivenPick> noHeadings = readOk("2\n0 0 0\n1 2 3\n1\n2 1 0.5\n");
    ASSERT_EQ(noHeadings.size(), 1u);
    EXPECT_FALSE(noHeadings[0].alongLine);
    EXPECT_EQ(noHeadings[0].source->y, 2);

    const std::vector<GivenPick> csv = readOk("\xEF\xBB\xBFTime,receiver_y,Source_X,source_y,RECEIVER_X,note\r\n"
                                              "0.1,2,3,4,5,\"a\r\nb\"\r\n\r\n,1,1,1,1,x\r\n");
    ASSERT_EQ(csv.size(), 1u);
    EXPECT_EQ(csv[0].receiver->y, 2);
    EXPECT_TRUE(csv[0].pick.trusted);
    EXPECT_EQ(csv[0].where, "given line 2");

    const std::vector<GivenPick> stations = readOk("# s r t lo hi\r\n\r\n5 6 0.1 0.09 0.11 # one\r\n");
    ASSERT_EQ(stations.size(), 1u);
    EXPECT_EQ(stations[0].sourceStation, "5");
}

TEST(PickFilesRead, MalformedInputsNameTheLine) {
    const std::string sgtHead = "2 # points\n#x y\n0 0\n1 0\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "given: empty, not a pick file"},
        {"\n  \n", "given: empty, not a pick file"},
        {"hello\n", "given: line 1: not a pick file (neither an sgt count of points, a CSV heading with time, nor "
                    "five numbers of the stations form)"},
        {std::string("\x00\xff\x01\n", 4), "given: line 1: not a pick file (neither an sgt count of points, a CSV heading with time, "
                           "nor five numbers of the stations form)"},
        {"999999999 # points\n0 0\n", "given: line 1: 999999999 points, but only 1 line follows"},
        {"99999999999999999999\n", "given: line 1: not a count of points"},
        {"3 # points\n0 0\n1 0\n\n\n", "given: line 5: the file ends after 2 of the 3 points"},
        {"2\n0 0\n1 x\n", "given: line 3: \"x\" is not a finite number"},
        {"2\n0 0\n1 nan\n", "given: line 3: \"nan\" is not a finite number"},
        {"2\n0 0\n1 inf\n", "given: line 3: \"inf\" is not a finite number"},
        {"2\n0 0\n1 1e999\n", "given: line 3: \"1e999\" is not a finite number"},
        {"2\n0 0\n1\n", "given: line 3: 1 number where a point has 2"},
        {"2\n0 0 0 0\n1 1\n", "given: line 2: a point has at most 3 coordinates (x y z)"},
        {sgtHead, "given: line 4: the file ends before the count of measurements"},
        {sgtHead + "5 # measurements\n1 2 0.1\n", "given: line 5: 5 measurements, but only 1 line follows"},
        {sgtHead + "2 # measurements\n1 2 0.1\n\n\n", "given: line 8: the file ends after 1 of the 2 measurements"},
        {sgtHead + "1\n0 2 0.1\n", "given: line 6: point index \"0\" is not between 1 and 2"},
        {sgtHead + "1\n1 3 0.1\n", "given: line 6: point index \"3\" is not between 1 and 2"},
        {sgtHead + "1\n1 -2 0.1\n", "given: line 6: point index \"-2\" is not between 1 and 2"},
        {sgtHead + "1\n1 2\n", "given: line 6: a measurement is s g t or s g t err"},
        {sgtHead + "1\n#s g t err\n1 2 0.1\n", "given: line 7: 3 words where a measurement has 4"},
        {sgtHead + "1\n1 2 -inf\n", "given: line 6: time \"-inf\" is not a finite number"},
        {sgtHead + "1\n1 2 0.1 -1\n", "given: line 6: uncertainty \"-1\" is not a finite number of 0 or more"},
        {sgtHead + "1\n1 2 0.1\n1 2 0.2\n", "given: line 7: a line after the 1 measurements"},
        {"1 2 0.1 0.09 0.11\n1 2 0.1 0.09\n", "given: line 2: 4 words where the stations form has 5"},
        {"1 2 0.1 0.09 0.11\r\n1 2 nan 0.09 0.11\r\n", "given: line 2: \"nan\" is not a finite number"},
        {"1 2 0.1 0.11 0.09\n", "given: line 1: the time lies outside its bounds (time, time - uncertainty, time + "
                                "uncertainty)"},
        {"time,x\n1,2\n", "given: line 1: the heading needs time and source_x, source_y, receiver_x, receiver_y or "
                          "source_station, receiver_station"},
        {"time,source_station,receiver_station\n1,2\n", "given: line 2: 2 fields where the heading has 3"},
        {"time,source_station,receiver_station\n\"1,2,3\n", "given: line 2: a quoted field opened on line 2 never "
                                                            "closes"},
        {"time,source_station,receiver_station\n1\"x,2,3\n", "given: line 2: a quote inside a field that is not "
                                                             "quoted"},
        {"time,source_station,receiver_station\n\"1\"x,2,3\n", "given: line 2: text after a quoted field's closing "
                                                               "quote"},
        {"time,source_station,receiver_station\n1e400,2,3\n", "given: line 2: time \"1e400\" is not a finite number"},
        {"time,trusted,source_station,receiver_station\n1,yes,2,3\n", "given: line 2: trusted is neither 1 nor 0"},
    };
    for (const auto& [text, error] : cases) EXPECT_EQ(readError(text), error) << text;
}

TEST(PickFilesRead, AnyBytesGiveAnAnswerNeverACrash) {
    // Every prefix of a good file of each form, and bytes of every value.
    Survey survey = stationedSurvey(true);
    for (const PickFormat format : {PickFormat::SGT, PickFormat::STATIONS, PickFormat::CSV}) {
        const std::string text = written(survey, format).text;
        for (std::size_t n = 0; n <= text.size(); ++n) {
            std::vector<GivenPick> picks;
            std::string error;
            if (!readPicks("given", text.substr(0, n), picks, error)) {
                EXPECT_NE(error, "");
            }
        }
    }
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    for (const std::string& text : {bytes, "2\n" + bytes, "time,source_station,receiver_station\n" + bytes}) {
        std::vector<GivenPick> picks;
        std::string error;
        EXPECT_FALSE(readPicks("given", text, picks, error));
    }
}

TEST(PickFilesRead, MutatedFilesReadOrFailWithALineAndWhatReadsJoinsAndWritesAgain) {
    // Bytes changed, dropped and doubled in good files of each form; under the
    // sanitizers this is where an index past the end or a bad cast would show.
    const Survey survey = stationedSurvey(true);
    std::mt19937 random(35);
    const std::string alphabet = "0123456789 .-+e#,\"\r\nxyzsgt\t\xEF\xBB\xBF";
    for (const PickFormat format : {PickFormat::SGT, PickFormat::STATIONS, PickFormat::CSV}) {
        const std::string good = written(survey, format).text;
        for (int round = 0; round < 3000; ++round) {
            std::string text = good;
            for (int change = 0; change < 1 + static_cast<int>(random() % 4); ++change) {
                const std::size_t at = random() % (text.size() + 1);
                const char c = alphabet[random() % alphabet.size()];
                switch (random() % 3) {
                case 0: if (at < text.size()) text[at] = c; break;
                case 1: if (at < text.size()) text.erase(at, 1 + random() % 8); break;
                default: text.insert(at, 1 + random() % 3, c); break;
                }
            }
            std::vector<GivenPick> picks;
            std::string error;
            if (!readPicks("given", text, picks, error)) {
                EXPECT_EQ(error.rfind("given: ", 0), 0u) << error;
                continue;
            }
            Survey joined = survey;
            joinPicks(joined, picks);
            for (const PickFormat again : {PickFormat::SGT, PickFormat::STATIONS, PickFormat::CSV}) written(joined, again);
        }
    }
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PickFilesShared, ThePersonsFilesReadAndJoinTracesMadeFromTheirOwnGeometry) {
    const fs::path folder = fs::path(SEG2TAV_SOURCE_DIR) / ".." / "shared" / "picks";
    if (!fs::exists(folder)) GTEST_SKIP() << "the shared picks are not at " << folder;
    for (const auto& [name, count] : {std::pair<std::string, std::size_t>{"example01/field_example_01.sgt", 120},
                                      {"example02/field_example_02.sgt", 207}}) {
        SCOPED_TRACE(name);
        const std::vector<GivenPick> given = readOk(slurp(folder / name), name);
        ASSERT_EQ(given.size(), count);
        // A trace per pick, from the points the file names, and one more no pick joins.
        std::vector<TraceSpec> specs;
        for (const GivenPick& pick : given) specs.push_back({at(pick.source->x), at(pick.receiver->x), std::nullopt});
        specs.push_back({at(-1000), at(1000), std::nullopt});
        Survey survey = surveyOf(specs);
        EXPECT_TRUE(joinPicks(survey, given).empty());
        for (std::size_t i = 0; i < given.size(); ++i) {
            ASSERT_TRUE(survey.picks[i].pick) << i;
            EXPECT_EQ(survey.picks[i].pick->time, given[i].pick.time);
        }
        EXPECT_EQ(survey.picks.back().reason, NoPick::NOT_GIVEN);
    }
}

TEST(PickFilesShared, Example01KnowsItsShotsAndTimes) {
    const fs::path file = fs::path(SEG2TAV_SOURCE_DIR) / ".." / "shared" / "picks" / "example01" / "field_example_01.sgt";
    if (!fs::exists(file)) GTEST_SKIP() << "the shared picks are not at " << file;
    const std::vector<GivenPick> given = readOk(slurp(file));
    ASSERT_FALSE(given.empty());
    EXPECT_EQ(given[0].source->x, -20);
    EXPECT_EQ(given[0].receiver->x, 0);
    EXPECT_EQ(given[0].pick.time, 0.054426);
    EXPECT_EQ(given[0].pick.uncertainty, 0);
}

Survey timed(const std::vector<std::optional<double>>& times) {
    std::vector<TraceSpec> specs;
    for (std::size_t i = 0; i < times.size(); ++i) specs.push_back({at(0), at(static_cast<double>(i + 1)), times[i]});
    return surveyOf(specs);
}

TEST(PickFilesCompare, ShareWithin1msMedianAndLargest) {
    struct Case {
        std::vector<std::optional<double>> made, other;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{0.010, 0.020, 0.030}, {0.0105, 0.0225, 0.029}, "tavpick: compared 3 picks: 66.7 % within 1 ms, median "
                                                         "difference 1.000 ms, largest 2.500 ms; 0 only here, 0 only in other.sgt"},
        {{0.010, 0.020, 0.030, 0.040, std::nullopt, 0.05}, {0.0102, 0.0196, 0.030, 0.043, 0.1, std::nullopt},
         "tavpick: compared 4 picks: 75.0 % within 1 ms, median difference 0.300 ms, largest 3.000 ms; 1 only here, "
         "1 only in other.sgt"},
        {{0.055}, {0.054}, "tavpick: compared 1 pick: 100.0 % within 1 ms, median difference 1.000 ms, largest "
                           "1.000 ms; 0 only here, 0 only in other.sgt"},
        {{std::nullopt, 0.1}, {0.1, std::nullopt}, "tavpick: compared 0 picks; 1 only here, 1 only in other.sgt"},
    };
    for (const Case& c : cases) {
        std::ostringstream perTrace, line;
        const Comparison comparison = comparePicks(timed(c.made), timed(c.other), perTrace);
        printComparison(comparison, "other.sgt", line);
        EXPECT_EQ(line.str(), c.line + "\n");
    }
    std::ostringstream perTrace;
    comparePicks(timed({0.0101, std::nullopt, 0.02}), timed({0.0105, 0.01, 0.01}), perTrace);
    EXPECT_EQ(perTrace.str(),
              "tavpick: shot.dat record 1 channel 1: made 10.100 ms, other 10.500 ms, difference -0.400 ms\n"
              "tavpick: shot.dat record 1 channel 3: made 20.000 ms, other 10.000 ms, difference 10.000 ms\n");
}

// Shots at receivers 0, 3 and 5 of a 2 m line of six receivers, each shot
// heard by all six, a trace's time its offset over 500 m/s plus a skew.
Survey reciprocalShots(double skew, bool dropSwapped) {
    std::vector<TraceSpec> specs;
    std::size_t file = 0;
    for (const int shot : {0, 3, 5}) {
        for (int r = 0; r < 6; ++r) {
            const double sx = 2.0 * shot + (shot == 5 ? 0.05 : 0), rx = 2.0 * r;  // 5 cm: within 5 % of 2 m
            std::optional<double> time = std::abs(rx - sx) / 500 + (shot == 3 ? skew : 0);
            if (dropSwapped && r > shot) time.reset();
            specs.push_back({at(sx), at(rx), time, "", "", 0.0005, true, file});
        }
        ++file;
    }
    return surveyOf(specs, {"s0.dat", "s3.dat", "s5.dat"});
}

TEST(PickFilesReciprocity, SwappedPairsFoundOnMadeShots) {
    const Survey survey = reciprocalShots(0.003, false);
    const Reciprocity reciprocity = checkReciprocity(survey);
    // The pairs: shots 0-3 (traces 3 and 6), 0-5 (5 and 12), 3-5 (11 and 15).
    ASSERT_EQ(reciprocity.pairs.size(), 3u);
    EXPECT_EQ(reciprocity.pairs[0].a, 3u);
    EXPECT_EQ(reciprocity.pairs[0].b, 6u);
    EXPECT_NEAR(reciprocity.pairs[0].difference, -0.003, 1e-12);
    EXPECT_EQ(reciprocity.pairs[1].a, 5u);
    EXPECT_EQ(reciprocity.pairs[1].b, 12u);
    EXPECT_NEAR(reciprocity.pairs[1].difference, -0.0001, 1e-12);
    EXPECT_EQ(reciprocity.pairs[2].a, 11u);
    EXPECT_EQ(reciprocity.pairs[2].b, 15u);
    EXPECT_NEAR(reciprocity.pairs[2].difference, 0.0029, 1e-12);
    std::ostringstream out;
    printReciprocity(survey, reciprocity, 0.002, out);
    EXPECT_EQ(out.str(),
              "tavpick: reciprocity: 3 swapped pairs, median difference 2.900 ms, largest 3.000 ms, 2 over 2.000 ms\n"
              "tavpick: reciprocity: s0.dat record 1 channel 4 and s3.dat record 2 channel 1 differ by 3.000 ms\n"
              "tavpick: reciprocity: s3.dat record 2 channel 6 and s5.dat record 3 channel 4 differ by 2.900 ms\n");
}

TEST(PickFilesReciprocity, ASurveyWithoutSwappedPairsSaysSo) {
    for (const Survey& survey : {reciprocalShots(0, true), timed({0.01, 0.02}), Survey{}}) {
        const Reciprocity reciprocity = checkReciprocity(survey);
        EXPECT_TRUE(reciprocity.pairs.empty());
        std::ostringstream out;
        printReciprocity(survey, reciprocity, 0.002, out);
        EXPECT_EQ(out.str(), "tavpick: reciprocity: no pair of picked traces with source and receiver swapped\n");
    }
}

TEST(PickFilesReciprocity, PositionsFurtherThan5PercentOfTheSpacingAreNoPair) {
    Survey survey = reciprocalShots(0, false);
    for (TraceInfo& trace : survey.traces)
        if (trace.file == 2) trace.source->x = 10.11;  // 11 cm off receiver 5, spacing 2 m
    EXPECT_EQ(checkReciprocity(survey).pairs.size(), 1u);
}

TEST(PickFilesReciprocity, ARollAlongSurveyOf300ShotsOf60TracesPairsEveryRepeat) {
    // Shots at each of the 60 receivers in turn, five rounds: every two
    // distinct shot places give 5 x 5 swapped pairs, each 0.5 ms apart.
    std::vector<TraceSpec> specs;
    std::vector<std::string> files;
    for (int shot = 0; shot < 300; ++shot) {
        files.push_back("s" + std::to_string(shot) + ".dat");
        const int place = shot % 60;
        for (int r = 0; r < 60; ++r)
            specs.push_back({at(2.0 * place), at(2.0 * r), 0.001 * std::abs(r - place) + (place < r ? 0.0005 : 0),
                             "", "", 0.0005, true, static_cast<std::size_t>(shot)});
    }
    const Survey survey = surveyOf(specs, files);
    const Reciprocity reciprocity = checkReciprocity(survey);
    EXPECT_EQ(reciprocity.pairs.size(), 60u * 59u / 2u * 25u);
    EXPECT_NEAR(reciprocity.median, 0.0005, 1e-12);
    EXPECT_NEAR(reciprocity.largest, 0.0005, 1e-12);
}

}  // namespace
