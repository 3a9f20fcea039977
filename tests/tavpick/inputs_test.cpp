// tavpick's inputs: SEG-2 files read through seg2sgy's plan give the very
// traces seg2sgy writes (read back from its SEG-Y output by the SEG-Y
// path), only the refusals about reading apply, and SEG-Y, SU, damaged
// files and the shared field recordings read as they should.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "seg2_writer.h"
#include "segy/segy_fields.h"
#include "tavpick/inputs.h"

namespace {

namespace fs = std::filesystem;
using harness::TempDir;
using namespace tavpick;

struct Loaded {
    bool planned = false;
    std::string err;
    InputPlan plan;
    std::vector<Gather> gathers;
    std::vector<GatherRead> reads;
};

Loaded load(const std::vector<std::string>& files, const seg2sgy::Options& seg2 = {}, bool su = false) {
    Loaded loaded;
    InputOptions options;
    options.files = files;
    options.su = su;
    options.seg2 = seg2;
    std::ostringstream err;
    loaded.planned = planInputs(options, loaded.plan, err);
    if (loaded.planned) {
        for (std::size_t g = 0; g < loaded.plan.gathers.size(); ++g) {
            Gather gather;
            loaded.reads.push_back(readGather(loaded.plan, g, gather, err));
            loaded.gathers.push_back(std::move(gather));
        }
    }
    loaded.err = err.str();
    return loaded;
}

std::vector<std::string> inDir(const TempDir& dir, const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back((dir / name).string());
    return paths;
}

// One shot file: channels 1..channels, int samples of a pattern per file
// and channel (channel 4 of file 2 all zeros), positions in feet or metres
// with two decimals, and the stations in the strings.
struct ShotFile {
    std::string name;
    int file = 1;  // the number in its name
    int channels = 4;
    std::uint32_t samples = 50;
    std::string interval = "0.00025";
    std::string delay = "0";
    int format = 2;
    bool feet = false;
    std::string date = "";  // ACQUISITION_DATE; empty: one by the file's number
    bool bigEndian = false;
};

double sampleValue(int file, int channel, std::uint32_t i) {
    if (file == 2 && channel == 4) return 0;
    return static_cast<double>((file * 37 + channel * 11) % 23) * 10 + static_cast<double>(i % 17) * 3 - 20 * channel;
}

std::string shotFile(const ShotFile& spec) {
    seg2w::FileSpec file;
    if (spec.feet) file.strings.push_back(seg2w::text("UNITS FEET"));
    const std::string date = !spec.date.empty() ? spec.date : spec.file == 1 ? "12/JAN/2024" : "13/02/2024";
    file.strings.push_back(seg2w::text("ACQUISITION_DATE " + date));
    for (int c = 1; c <= spec.channels; ++c) {
        std::vector<double> values;
        for (std::uint32_t i = 0; i < spec.samples; ++i) values.push_back(sampleValue(spec.file, c, i));
        char receiver[64], source[64];
        std::snprintf(receiver, sizeof receiver, "RECEIVER_LOCATION %.2f 0.50 %.2f", 4.25 * c, 100 + 0.75 * c);
        std::snprintf(source, sizeof source, "SOURCE_LOCATION %.2f 0.50 101.25", -10.5 + 30 * spec.file);
        file.traces.push_back(seg2w::makeTrace(
            spec.format, values,
            {seg2w::text("CHANNEL_NUMBER " + std::to_string(c)), seg2w::text("SAMPLE_INTERVAL " + spec.interval),
             seg2w::text("DELAY " + spec.delay), seg2w::text(receiver), seg2w::text(source),
             seg2w::text("SOURCE_STATION_NUMBER " + std::to_string(100 + spec.file)),
             seg2w::text("RECEIVER_STATION_NUMBER " + std::to_string(10 + c))}));
    }
    file.bigEndian = spec.bigEndian;
    return seg2w::buildSeg2(file);
}

// A survey as both programs are told it.
struct SurveyCase {
    std::string label;
    std::vector<ShotFile> files;
    std::string sources, receivers, corrections;  // table texts, empty for none
    std::vector<std::string> arguments;           // seg2sgy's, beside the tables
    std::function<void(seg2sgy::Options&)> options;
    bool perFile = false;  // seg2sgy converts each file on its own (counts or intervals differ)
    bool su = false;       // seg2sgy writes SU, read back with --su
};

void expectSameTrace(const TraceInfo& a, const TraceInfo& b, const std::string& where) {
    EXPECT_EQ(a.record, b.record) << where;
    EXPECT_EQ(a.channel, b.channel) << where;
    ASSERT_EQ(a.source.has_value(), b.source.has_value()) << where;
    ASSERT_EQ(a.receiver.has_value(), b.receiver.has_value()) << where;
    if (a.source) {
        EXPECT_EQ(a.source->x, b.source->x) << where;
        EXPECT_EQ(a.source->y, b.source->y) << where;
        EXPECT_EQ(a.source->z, b.source->z) << where;
    }
    if (a.receiver) {
        EXPECT_EQ(a.receiver->x, b.receiver->x) << where;
        EXPECT_EQ(a.receiver->y, b.receiver->y) << where;
        EXPECT_EQ(a.receiver->z, b.receiver->z) << where;
    }
    EXPECT_EQ(a.firstSample, b.firstSample) << where;
    EXPECT_EQ(a.interval, b.interval) << where;
    EXPECT_EQ(a.samples, b.samples) << where;
}

// The SEG-2 files read directly against seg2sgy's SEG-Y output read back:
// trace by trace the same. seg2sgy writes an all-zero trace dead.
void expectSameSurvey(const Loaded& seg2, const std::vector<const Loaded*>& segy, bool sourceStations,
                      const std::string& label) {
    std::vector<const TraceInfo*> segyTraces;
    std::vector<const std::vector<float>*> segySamples;
    for (const Loaded* loaded : segy)
        for (const Gather& gather : loaded->gathers)
            for (std::size_t t = 0; t < gather.traces.size(); ++t) {
                segyTraces.push_back(&gather.traces[t]);
                segySamples.push_back(&gather.samples[t]);
            }
    std::size_t n = 0;
    for (const Gather& gather : seg2.gathers) {
        for (std::size_t t = 0; t < gather.traces.size(); ++t, ++n) {
            ASSERT_LT(n, segyTraces.size()) << label;
            const TraceInfo& a = gather.traces[t];
            const TraceInfo& b = *segyTraces[n];
            const std::string where = label + ": trace " + std::to_string(n + 1);
            expectSameTrace(a, b, where);
            if (sourceStations) {
                EXPECT_EQ(a.sourceStation, b.sourceStation) << where;
            }
            EXPECT_EQ(a.dead == NoPick::ZEROS ? NoPick::DEAD : a.dead, b.dead) << where;
            ASSERT_EQ(gather.samples[t].size(), segySamples[n]->size()) << where;
            if (!gather.samples[t].empty()) {
                EXPECT_EQ(0, std::memcmp(gather.samples[t].data(), segySamples[n]->data(), 4 * gather.samples[t].size()))
                    << where;
            }
        }
    }
    EXPECT_EQ(n, segyTraces.size()) << label;
}

// Writes the case's files, converts them with the real seg2sgy, and reads
// both the SEG-2 files and the SEG-Y output; returns the SEG-2 reading.
Loaded runSurvey(const TempDir& dir, const SurveyCase& c) {
    std::vector<std::string> names;
    for (const ShotFile& file : c.files) {
        dir.write(file.name, shotFile(file));
        names.push_back(file.name);
    }
    std::vector<std::string> tables;
    seg2sgy::Options options;
    if (!c.sources.empty()) {
        dir.write("sources.txt", c.sources);
        tables.insert(tables.end(), {"--sources", "sources.txt"});
        options.sources = (dir / "sources.txt").string();
    }
    if (!c.receivers.empty()) {
        dir.write("receivers.txt", c.receivers);
        tables.insert(tables.end(), {"--receivers", "receivers.txt"});
        options.receivers = (dir / "receivers.txt").string();
    }
    if (!c.corrections.empty()) {
        dir.write("corrections.txt", c.corrections);
        tables.insert(tables.end(), {"--corrections", "corrections.txt"});
        options.corrections = (dir / "corrections.txt").string();
    }
    if (c.options) c.options(options);
    std::vector<std::vector<std::string>> runs;
    if (c.perFile) {
        for (const std::string& name : names) runs.push_back({name});
    } else {
        runs.push_back(names);
    }
    std::vector<Loaded> outputs;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        std::vector<std::string> arguments = tables;
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.insert(arguments.end(), runs[r].begin(), runs[r].end());
        const std::string out = "out" + std::to_string(r) + ".sgy";
        arguments.insert(arguments.end(), {"-q", "-o", out});
        const harness::RunResult run = harness::runProgram(SEG2SGY_EXE, dir.path, arguments);
        EXPECT_EQ(run.status, 0) << c.label << ": " << run.err;
        outputs.push_back(load(inDir(dir, {out}), {}, c.su));
        EXPECT_TRUE(outputs.back().planned) << c.label << ": " << outputs.back().err;
    }
    Loaded seg2 = load(inDir(dir, names), options);
    EXPECT_TRUE(seg2.planned) << c.label << ": " << seg2.err;
    std::vector<const Loaded*> segy;
    for (const Loaded& output : outputs) segy.push_back(&output);
    // Without --sources, both take the station seg2sgy writes into bytes 17-20.
    expectSameSurvey(seg2, segy, c.sources.empty(), c.label);
    if (!seg2.plan.units.empty()) {
        EXPECT_EQ(seg2.plan.units, outputs.front().plan.units) << c.label;
    }
    if (c.files.front().feet || c.label == "--units feet") {
        EXPECT_EQ(seg2.plan.units, "ft") << c.label;
    }
    return seg2;
}

const TraceInfo& traceOf(const Loaded& loaded, std::size_t gather, std::size_t trace) {
    return loaded.gathers.at(gather).traces.at(trace);
}

// --- the SEG-2 path against seg2sgy's SEG-Y ---------------------------------

TEST(TavpickInputs, Seg2ReadsAsSeg2sgyWritesIt) {
    const std::vector<ShotFile> two = {{"s1.dat", 1}, {"s2.dat", 2}};
    const std::string sources = "1 -5.5 0.5 99.5\n2 24.25 1.5 98.75\n105 60.5 0 97\n";
    const std::string receivers = "station x y z\n11 4 0 90.5\n12 8.5 0 91\n13 12.75 0 91.5\n14 17 0 92\n"
                                  "21 33.25 0 93\n";
    const std::string corrections = "1 shift -0.0025\n* kill 2\n1 flip 3\n2 source 105\n2 receiver 4 21\n";
    std::vector<SurveyCase> cases = {
        {"strings only", two, "", "", "", {}, nullptr},
        {"negative delay", {{"s1.dat", 1, 4, 50, "0.00025", "-0.0125"}, {"s2.dat", 2, 4, 50, "0.00025", "-0.0125"}},
         "", "", "", {}, nullptr},
        {"positive delay, standard", {{"s1.dat", 1, 4, 50, "0.00025", "0.004"}, {"s2.dat", 2, 4, 50, "0.00025", "0.004"}},
         "", "", "", {"--delay-as", "standard"},
         [](seg2sgy::Options& o) {
             o.delayAs = seg2sgy::DelayAs::STANDARD;
             o.delayAsGiven = true;
         }},
        {"positive delay, pretrigger",
         {{"s1.dat", 1, 4, 50, "0.00025", "0.004"}, {"s2.dat", 2, 4, 50, "0.00025", "0.004"}}, "", "", "",
         {"--delay-as", "pretrigger"},
         [](seg2sgy::Options& o) {
             o.delayAs = seg2sgy::DelayAs::PRETRIGGER;
             o.delayAsGiven = true;
         }},
        {"tables and corrections", two, sources, receivers, corrections, {"--sources-by", "file"},
         [](seg2sgy::Options& o) { o.sourcesBy = seg2sgy::SourcesBy::FILE_NUMBER; }},
        {"feet", {{"s1.dat", 1, 4, 50, "0.00025", "0", 2, true}, {"s2.dat", 2, 4, 50, "0.00025", "0", 2, true}}, "",
         "", "", {}, nullptr},
        {"tables by station and by channel", two, "101 -5.5 0.5 99.5\n102 24.25 1.5 98.75\n",
         "1 4 0 90.5\n2 8.5 0 91\n3 12.75 0 91.5\n4 17 0 92\n", "", {"--sources-by", "station", "--receivers-by", "channel"},
         [](seg2sgy::Options& o) {
             o.sourcesBy = seg2sgy::SourcesBy::STATION;
             o.receiversBy = seg2sgy::ReceiversBy::CHANNEL;
         }},
        {"big-endian files",
         {{"s1.dat", 1, 4, 50, "0.00025", "0", 1, false, "", true}, {"s2.dat", 2, 4, 50, "0.00025", "0", 4, false, "", true}},
         "", "", "", {}, nullptr},
        {"--units feet", two, "", "", "", {"--units", "feet"},
         [](seg2sgy::Options& o) { o.units = seg2sgy::UnitReading::FEET; }},
        {"16-bit integers, IBM floats", {{"s1.dat", 1, 4, 50, "0.00025", "0", 1}, {"s2.dat", 2, 4, 50, "0.00025", "0", 1}},
         "", "", "", {"--ibm"}, nullptr},
        {"20-bit and 32-bit floats", {{"s1.dat", 1, 4, 50, "0.00025", "0", 3}, {"s2.dat", 2, 4, 50, "0.00025", "0", 4}},
         "", "", "", {}, nullptr},
        {"Seismic Unix", {{"s1.dat", 1, 4, 50, "0.00025", "-0.012"}, {"s2.dat", 2, 4, 50, "0.00025", "-0.012"}}, "",
         "", "", {"--su"}, nullptr, false, true},
        {"rev 2 with trace header extensions", two, "", "", "", {"--rev", "2", "--extensions"}, nullptr},
        {"doubles in rev 2", {{"s1.dat", 1, 4, 50, "0.00025", "0", 5}, {"s2.dat", 2, 4, 50, "0.00025", "0", 5}}, "", "",
         "", {"--rev", "2"}, nullptr},
        {"counts and intervals differ", {{"s1.dat", 1, 4, 50, "0.00025"}, {"s2.dat", 2, 3, 80, "0.0005"}}, sources,
         receivers, "* flip 1\n", {"--sources-by", "file"},
         [](seg2sgy::Options& o) { o.sourcesBy = seg2sgy::SourcesBy::FILE_NUMBER; }, true},
    };
    for (const SurveyCase& c : cases) {
        TempDir dir;
        const Loaded seg2 = runSurvey(dir, c);
        ASSERT_TRUE(seg2.planned) << c.label;
        EXPECT_EQ(seg2.err, "") << c.label;
        ASSERT_EQ(seg2.gathers.size(), 2u) << c.label;
        for (GatherRead read : seg2.reads) EXPECT_EQ(read, GatherRead::OK) << c.label;
    }
}

// What the table and delay cases give, against the values themselves.
TEST(TavpickInputs, Seg2ValuesAreTheTablesAndCorrections) {
    TempDir dir;
    const SurveyCase c{"tables and corrections",
                       {{"s1.dat", 1, 4, 50, "0.00025", "-0.0125"}, {"s2.dat", 2, 4, 50, "0.00025", "-0.0125"}},
                       "1 -5.5 0.5 99.5\n2 24.25 1.5 98.75\n105 60.5 0 97\n",
                       "11 4 0 90.5\n12 8.5 0 91\n13 12.75 0 91.5\n14 17 0 92\n21 33.25 0 93\n",
                       "1 shift -0.0025\n* kill 2\n1 flip 3\n2 source 105\n2 receiver 4 21\n",
                       {"--sources-by", "file"},
                       [](seg2sgy::Options& o) { o.sourcesBy = seg2sgy::SourcesBy::FILE_NUMBER; }};
    const Loaded seg2 = runSurvey(dir, c);
    ASSERT_TRUE(seg2.planned) << seg2.err;
    EXPECT_EQ(seg2.err, "");
    const TraceInfo& first = traceOf(seg2, 0, 0);
    EXPECT_EQ(first.record, 1);
    EXPECT_EQ(first.channel, 1);
    EXPECT_EQ(first.sourceStation, "1");  // the file number matched the row
    EXPECT_EQ(first.receiverStation, "11");
    EXPECT_EQ(first.source->x, -5.5);
    EXPECT_EQ(first.source->z, 99.5);
    EXPECT_EQ(first.receiver->x, 4);
    EXPECT_EQ(first.receiver->z, 90.5);
    EXPECT_EQ(first.firstSample, -0.015);  // the delay and the shift
    EXPECT_EQ(first.interval, 0.00025);
    EXPECT_EQ(traceOf(seg2, 0, 1).dead, NoPick::DEAD);  // killed
    EXPECT_TRUE(seg2.gathers[0].samples[1].empty());
    const std::vector<float>& flipped = seg2.gathers[0].samples[2];
    ASSERT_EQ(flipped.size(), 50u);
    EXPECT_EQ(flipped[5], -static_cast<float>(sampleValue(1, 3, 5)));
    const TraceInfo& moved = traceOf(seg2, 1, 3);
    EXPECT_EQ(moved.sourceStation, "105");  // a source correction's row
    EXPECT_EQ(moved.source->x, 60.5);
    EXPECT_EQ(moved.receiverStation, "21");  // a receiver correction's row
    EXPECT_EQ(moved.receiver->x, 33.25);
    EXPECT_EQ(moved.firstSample, -0.0125);
    EXPECT_EQ(moved.dead, NoPick::ZEROS);
    EXPECT_EQ(seg2.plan.units, "");  // no UNITS string, no --units
    ASSERT_EQ(seg2.plan.checkLines.size(), 2u);
    EXPECT_EQ(seg2.plan.checkLines[1], (dir / "s2.dat").string() + ": SEG-2, 4 traces, 50 samples at 0.00025 s, no UNITS"
                                           " string; source from " + (dir / "sources.txt").string() +
                                           " by its correction (station 105); receivers from " +
                                           (dir / "receivers.txt").string() +
                                           " by RECEIVER_STATION_NUMBER, else CHANNEL_NUMBER; 3 corrections applied");
}

TEST(TavpickInputs, Seg2StationsAndPositionsFromTheStrings) {
    TempDir dir;
    dir.write("s7.dat", shotFile({"s7.dat", 7, 3, 20, "0.0005", "0.002", 2, true}));
    seg2sgy::Options options;
    options.delayAs = seg2sgy::DelayAs::STANDARD;
    options.delayAsGiven = true;
    const Loaded seg2 = load(inDir(dir, {"s7.dat"}), options);
    ASSERT_TRUE(seg2.planned) << seg2.err;
    const TraceInfo& trace = traceOf(seg2, 0, 2);
    EXPECT_EQ(trace.record, 7);
    EXPECT_EQ(trace.sourceStation, "107");
    EXPECT_EQ(trace.receiverStation, "13");
    EXPECT_EQ(trace.source->x, 199.5);
    EXPECT_EQ(trace.receiver->x, 12.75);
    EXPECT_EQ(trace.receiver->y, 0.5);
    EXPECT_EQ(trace.receiver->z, 102.25);
    EXPECT_EQ(trace.firstSample, 0.002);
    EXPECT_EQ(trace.interval, 0.0005);
    EXPECT_EQ(trace.samples, 20u);
    EXPECT_EQ(seg2.plan.units, "ft");
    EXPECT_EQ(seg2.err, "");
    // Without --delay-as the plan says how it took the positive DELAY, as tavpick.
    const Loaded told = load(inDir(dir, {"s7.dat"}));
    EXPECT_EQ(told.err, "tavpick: DELAY is +0.002 s in 3 traces, the first " + (dir / "s7.dat").string() +
                            " trace 1: recording began 0.002 s after the shot; if the shot lies inside the record (a"
                            " pre-trigger), give --delay-as pretrigger\n");
    ASSERT_EQ(seg2.plan.checkLines.size(), 1u);
    EXPECT_NE(seg2.plan.checkLines[0].find("SEG-2, 3 traces, 20 samples at 0.0005 s, feet"), std::string::npos)
        << seg2.plan.checkLines[0];
}

// A rev 2 little-endian SEG-Y file of 16-bit samples under every scalar:
// three traces, the first two of field record 11, the third of 12.
std::string madeSegy(std::int64_t interval) {
    namespace t = segy::trace_field;
    namespace b = segy::binary_field;
    const auto little = segy::ByteOrder::LITTLE;
    std::string bytes(segy::FILE_HEADER_BYTES, '\0');
    bytes[0] = 'C';
    auto* binary = reinterpret_cast<unsigned char*>(bytes.data()) + segy::TEXT_HEADER_BYTES;
    segy::store(binary, b::FORMAT_CODE, 3, little);
    segy::store(binary, b::SAMPLE_COUNT, 4, little);
    segy::store(binary, b::SAMPLE_INTERVAL, interval, little);
    segy::store(binary, b::MEASUREMENT_SYSTEM, 2, little);
    segy::store(binary, b::BYTE_ORDER_CONSTANT, segy::BYTE_ORDER_VALUE, little);
    segy::store(binary, b::MAJOR_REVISION, 2, little);
    for (int trace = 0; trace < 3; ++trace) {
        std::string header(segy::TRACE_HEADER_BYTES, '\0');
        auto* h = reinterpret_cast<unsigned char*>(header.data());
        segy::store(h, t::FIELD_RECORD, trace < 2 ? 11 : 12, little);
        segy::store(h, t::TRACE_NUMBER, trace + 1, little);
        segy::store(h, t::ENERGY_SOURCE_POINT, trace < 2 ? 5 : 0, little);
        segy::store(h, t::IDENTIFICATION, trace == 1 ? 2 : 1, little);
        segy::store(h, t::COORDINATE_SCALAR, -100, little);
        segy::store(h, t::ELEVATION_SCALAR, 10, little);
        segy::store(h, t::TIME_SCALAR, -10, little);
        segy::store(h, t::SOURCE_X, -1025, little);
        segy::store(h, t::GROUP_X, 400 * (trace + 1), little);
        segy::store(h, t::GROUP_Y, 3, little);
        segy::store(h, t::GROUP_ELEVATION, 12, little);
        segy::store(h, t::DELAY, -125, little);
        segy::store(h, t::SAMPLE_COUNT, 4, little);
        segy::store(h, t::SAMPLE_INTERVAL, interval, little);
        bytes += header;
        for (int i = 0; i < 4; ++i) {
            const std::int16_t value = static_cast<std::int16_t>(trace == 2 ? 0 : (i - 2) * 1000);
            bytes.push_back(static_cast<char>(value & 0xFF));
            bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
        }
    }
    return bytes;
}

// --- refusals ----------------------------------------------------------------

// seg2sgy's refusals about reading still refuse, each in one line of tavpick's.
TEST(TavpickInputs, RefusalsAboutReadingApply) {
    struct Case {
        std::string label;
        std::function<void(const TempDir&, std::vector<std::string>&, seg2sgy::Options&)> make;
        std::string lines;  // with DIR/ for the folder; empty: lines of tavpick's holding part
        std::string part = "";
    };
    const std::vector<Case> cases = {
        {"no kind",
         [](const TempDir& dir, std::vector<std::string>& files, seg2sgy::Options&) {
             dir.write("x.txt", "hello, this is text");
             files = {"x.txt"};
         },
         "tavpick: DIR/x.txt: not a SEG-2 or SEG-Y file (no SEG-2 block id, no SEG-Y textual header with a sample "
         "format it reads); --su reads a Seismic Unix file\n"},
        {"empty",
         [](const TempDir& dir, std::vector<std::string>& files, seg2sgy::Options&) {
             dir.write("e.dat", "");
             files = {"e.dat"};
         },
         "tavpick: DIR/e.dat: is empty\n"},
        {"missing",
         [](const TempDir&, std::vector<std::string>& files, seg2sgy::Options&) { files = {"gone.dat"}; },
         "tavpick: cannot open DIR/gone.dat: No such file or directory\n"},
        {"bad station file",
         [](const TempDir& dir, std::vector<std::string>& files, seg2sgy::Options& o) {
             dir.write("r.txt", "11 4 0\n12 x 0\n");
             o.receivers = (dir / "r.txt").string();
             files = {"s1.dat"};
         },
         "tavpick: DIR/r.txt: line 2: 'x' is not a number\n"},
        {"missing station row",
         [](const TempDir& dir, std::vector<std::string>& files, seg2sgy::Options& o) {
             dir.write("r.txt", "11 4 0\n12 8 0\n14 9 0\n");
             o.receivers = (dir / "r.txt").string();
             files = {"s1.dat"};
         },
         "tavpick: receiver station 13 (by its RECEIVER_STATION_NUMBER) has no row in DIR/r.txt: DIR/s1.dat trace 3\n"},
        {"bad correction",
         [](const TempDir& dir, std::vector<std::string>& files, seg2sgy::Options& o) {
             dir.write("c.txt", "1 move 3\n");
             o.corrections = (dir / "c.txt").string();
             files = {"s1.dat"};
         },
         "tavpick: DIR/c.txt: line 1: 'move' is no correction (shift, source, kill, flip or receiver)\n"},
        {"unread units",
         [](const TempDir& dir, std::vector<std::string>& files, seg2sgy::Options&) {
             seg2w::FileSpec spec;
             spec.strings = {seg2w::text("UNITS FURLONGS")};
             spec.traces = {seg2w::makeTrace(2, {1, 2, 3}, {seg2w::text("SAMPLE_INTERVAL 0.001")})};
             dir.write("u1.dat", seg2w::buildSeg2(spec));
             files = {"u1.dat"};
         },
         "tavpick: DIR/u1.dat: UNITS 'FURLONGS' is no unit this program knows\n"},
        {"given twice",
         [](const TempDir&, std::vector<std::string>& files, seg2sgy::Options&) { files = {"s1.dat", "s1.dat"}; },
         "tavpick: DIR/s1.dat is the same file as DIR/s1.dat, given before it\n"},
        {"damaged sample count",
         [](const TempDir& dir, std::vector<std::string>& files, seg2sgy::Options&) {
             seg2w::FileSpec spec;
             spec.traces = {seg2w::makeTrace(2, {1, 2, 3}, {seg2w::text("SAMPLE_INTERVAL 0.001")})};
             spec.traces[0].sampleCount = 100000000;
             dir.write("p1.dat", seg2w::buildSeg2(spec));
             files = {"p1.dat"};
         },
         "", "trace 1 gives 100000000 samples, far more than the file's"},
        {"SEG-Y given twice",
         [](const TempDir& dir, std::vector<std::string>& files, seg2sgy::Options&) {
             dir.write("line.sgy", madeSegy(500));
             fs::create_hard_link(dir / "line.sgy", dir / "link.sgy");
             files = {"line.sgy", "link.sgy"};
         },
         "tavpick: DIR/link.sgy is the same file as DIR/line.sgy, given before it\n"},
        {"SEG-Y without an interval",
         [](const TempDir& dir, std::vector<std::string>& files, seg2sgy::Options&) {
             dir.write("z.sgy", madeSegy(0));
             files = {"z.sgy"};
         },
         "tavpick: DIR/z.sgy: trace 1 at byte offset 3600: no sample interval (bytes 117-118 and the binary header's"
         " are 0)\n"},
        {"metres and feet",
         [](const TempDir& dir, std::vector<std::string>& files, seg2sgy::Options&) {
             dir.write("f2.dat", shotFile({"f2.dat", 2, 4, 50, "0.00025", "0", 2, true}));
             seg2w::FileSpec spec;
             spec.strings = {seg2w::text("UNITS METERS")};
             spec.traces = {seg2w::makeTrace(2, {1, 2, 3}, {seg2w::text("SAMPLE_INTERVAL 0.001")})};
             dir.write("m3.dat", seg2w::buildSeg2(spec));
             files = {"f2.dat", "m3.dat"};
         },
         "tavpick: DIR/m3.dat: its units (METRES) are not those of DIR/f2.dat; the picks have one unit of length\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("s1.dat", shotFile({"s1.dat", 1}));
        std::vector<std::string> files;
        seg2sgy::Options options;
        c.make(dir, files, options);
        const Loaded loaded = load(inDir(dir, files), options);
        EXPECT_FALSE(loaded.planned) << c.label;
        std::string lines = c.lines;
        for (std::size_t at; (at = lines.find("DIR/")) != std::string::npos;)
            lines.replace(at, 4, dir.path.string() + "/");
        if (lines.empty()) {
            // Whatever the reader says of it, in lines of tavpick's.
            EXPECT_EQ(loaded.err.rfind("tavpick: ", 0), 0u) << c.label << ": " << loaded.err;
            EXPECT_EQ(loaded.err.find("seg2sgy"), std::string::npos) << c.label << ": " << loaded.err;
            EXPECT_NE(loaded.err.find(c.part), std::string::npos) << c.label << ": " << loaded.err;
        } else {
            EXPECT_EQ(loaded.err, lines) << c.label;
        }
    }
}

// What only a SEG-Y file needs refuses nothing: differing counts,
// intervals and dates, two files of one record number.
TEST(TavpickInputs, RefusalsOfOneSegyFileAreLeftOut) {
    TempDir dir;
    fs::create_directory(dir / "a");
    fs::create_directory(dir / "b");
    dir.write("a/s1.dat", shotFile({"s1.dat", 1, 4, 50, "0.00025", "0", 2, false, "02/13/2024"}));
    dir.write("b/s1.dat", shotFile({"s1.dat", 2, 3, 70, "0.0005", "0", 4, false, "13/02/2024"}));
    dir.write("s3.dat", shotFile({"s3.dat", 3, 2, 40000, "0.000125", "0", 5, false, "not a date"}));
    // Each of these refuses a conversion into one SEG-Y file.
    const harness::RunResult run = harness::runProgram(SEG2SGY_EXE, dir.path, {"--check", "a/s1.dat", "b/s1.dat", "s3.dat"});
    EXPECT_EQ(run.status, 1);
    for (const char* refusal : {"both have field record number 1", "has SAMPLE_INTERVAL 0.0005", "has 70 samples",
                                "ACQUISITION_DATE '13/02/2024' disagrees", "ACQUISITION_DATE 'not a date' is no date",
                                "has 40000 samples; SEG-Y rev 1 holds at most 32767"})
        EXPECT_NE(run.err.find(refusal), std::string::npos) << refusal << "\n" << run.err;
    const Loaded loaded = load(inDir(dir, {"a/s1.dat", "b/s1.dat", "s3.dat"}));
    ASSERT_TRUE(loaded.planned) << loaded.err;
    EXPECT_EQ(loaded.err, "");
    ASSERT_EQ(loaded.gathers.size(), 3u);
    EXPECT_EQ(traceOf(loaded, 0, 0).record, 1);
    EXPECT_EQ(traceOf(loaded, 1, 0).record, 1);
    EXPECT_EQ(traceOf(loaded, 1, 2).samples, 70u);
    EXPECT_EQ(traceOf(loaded, 1, 2).interval, 0.0005);
    EXPECT_EQ(traceOf(loaded, 2, 1).samples, 40000u);
    EXPECT_EQ(traceOf(loaded, 2, 1).interval, 0.000125);
    EXPECT_EQ(loaded.gathers[2].samples[1][39999], static_cast<float>(sampleValue(3, 2, 39999)));
    // 64-bit floats alone, which SEG-Y rev 1 cannot hold.
    const harness::RunResult doubles = harness::runProgram(SEG2SGY_EXE, dir.path, {"--check", "s3.dat"});
    EXPECT_NE(doubles.err.find("holds 64-bit floats"), std::string::npos) << doubles.err;
    const Loaded alone = load(inDir(dir, {"s3.dat"}));
    EXPECT_TRUE(alone.planned) << alone.err;
    EXPECT_EQ(alone.err, "");
}

// --- SEG-Y and SU ------------------------------------------------------------

// The made SEG-Y file: its scalars, byte order and two gathers.
TEST(TavpickInputs, SegyScalarsByteOrderAndGathers) {
    const std::string bytes = madeSegy(500);
    TempDir dir;
    dir.write("line.sgy", bytes);
    const Loaded loaded = load(inDir(dir, {"line.sgy"}));
    ASSERT_TRUE(loaded.planned) << loaded.err;
    EXPECT_EQ(loaded.err, "");
    EXPECT_EQ(loaded.plan.units, "ft");
    ASSERT_EQ(loaded.gathers.size(), 2u);
    EXPECT_EQ(loaded.plan.gathers[1].firstTrace, 2u);
    const TraceInfo& first = traceOf(loaded, 0, 0);
    EXPECT_EQ(first.record, 11);
    EXPECT_EQ(first.channel, 1);
    EXPECT_EQ(first.sourceStation, "5");
    EXPECT_EQ(first.receiverStation, "");
    EXPECT_EQ(first.source->x, -10.25);
    EXPECT_EQ(first.receiver->x, 4);
    EXPECT_EQ(first.receiver->y, 0.03);
    EXPECT_EQ(first.receiver->z, 120);
    EXPECT_EQ(first.firstSample, -0.0125);
    EXPECT_EQ(first.interval, 0.0005);
    EXPECT_EQ(loaded.gathers[0].samples[0], (std::vector<float>{-2000, -1000, 0, 1000}));
    EXPECT_EQ(traceOf(loaded, 0, 1).dead, NoPick::DEAD);
    EXPECT_EQ(traceOf(loaded, 1, 0).dead, NoPick::ZEROS);
    EXPECT_EQ(traceOf(loaded, 1, 0).sourceStation, "");
    EXPECT_EQ(traceOf(loaded, 1, 0).indexInFile, 2u);
    ASSERT_EQ(loaded.plan.checkLines.size(), 1u);
    EXPECT_EQ(loaded.plan.checkLines[0], (dir / "line.sgy").string() +
                                             ": SEG-Y rev 2, little-endian, format 3, 3 traces in 2 gathers, 4 samples"
                                             " at 500 us, feet; positions from the trace headers; source stations from bytes 17-20");
}

TEST(TavpickInputs, SuIsReadWithSu) {
    namespace t = segy::trace_field;
    const auto little = segy::ByteOrder::LITTLE;
    std::string bytes;
    for (int trace = 0; trace < 2; ++trace) {
        std::string header(segy::TRACE_HEADER_BYTES, '\0');
        auto* h = reinterpret_cast<unsigned char*>(header.data());
        segy::store(h, t::FIELD_RECORD, 3, little);
        segy::store(h, t::TRACE_NUMBER, trace + 1, little);
        segy::store(h, t::GROUP_X, 10 * trace, little);
        segy::store(h, t::DELAY, -4, little);
        segy::store(h, t::SAMPLE_COUNT, 3, little);
        segy::store(h, t::SAMPLE_INTERVAL, 1000, little);
        bytes += header;
        for (const float value : {0.5f, -1.25f, static_cast<float>(trace)}) {
            char raw[4];
            std::memcpy(raw, &value, 4);  // the hosts these tests run on are little-endian
            bytes.append(raw, 4);
        }
    }
    TempDir dir;
    dir.write("shot.su", bytes);
    const Loaded refused = load(inDir(dir, {"shot.su"}));
    EXPECT_FALSE(refused.planned);
    EXPECT_NE(refused.err.find("--su reads a Seismic Unix file"), std::string::npos) << refused.err;
    seg2sgy::Options options;
    options.units = seg2sgy::UnitReading::METRES;
    const Loaded loaded = load(inDir(dir, {"shot.su"}), options, true);
    ASSERT_TRUE(loaded.planned) << loaded.err;
    EXPECT_EQ(loaded.plan.kinds[0], InputKind::SU);
    EXPECT_EQ(loaded.plan.units, "m");
    ASSERT_EQ(loaded.gathers.size(), 1u);
    const TraceInfo& second = traceOf(loaded, 0, 1);
    EXPECT_EQ(second.record, 3);
    EXPECT_EQ(second.channel, 2);
    EXPECT_EQ(second.receiver->x, 10);
    EXPECT_EQ(second.firstSample, -0.004);
    EXPECT_EQ(second.interval, 0.001);
    EXPECT_EQ(loaded.gathers[0].samples[1], (std::vector<float>{0.5f, -1.25f, 1.0f}));
}

// --- damage ------------------------------------------------------------------

// A SEG-2 file cut inside its last trace's samples, and seg2sgy's SEG-Y of
// the whole file cut the same way: that trace unreadable, told once.
TEST(TavpickInputs, ACutTraceIsUnreadable) {
    TempDir dir;
    std::string whole = shotFile({"s1.dat", 1, 4, 50, "0.00025"});
    dir.write("s1.dat", whole);
    const harness::RunResult run = harness::runProgram(SEG2SGY_EXE, dir.path, {"-q", "s1.dat", "-o", "out.sgy"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string segy = dir.read("out.sgy");
    dir.write("s1.dat", whole.substr(0, whole.size() - 40));
    dir.write("out.sgy", segy.substr(0, segy.size() - 40));
    for (const std::string& name : {std::string("s1.dat"), std::string("out.sgy")}) {
        const Loaded loaded = load(inDir(dir, {name}));
        ASSERT_TRUE(loaded.planned) << loaded.err;
        ASSERT_EQ(loaded.reads.size(), 1u);
        EXPECT_EQ(loaded.reads[0], GatherRead::DAMAGED) << name;
        ASSERT_EQ(loaded.gathers[0].traces.size(), 4u) << name;
        EXPECT_EQ(traceOf(loaded, 0, 3).dead, NoPick::UNREADABLE) << name;
        EXPECT_TRUE(loaded.gathers[0].samples[3].empty()) << name;
        EXPECT_EQ(traceOf(loaded, 0, 2).dead, NoPick::NONE) << name;
        const std::string path = (dir / name).string();
        EXPECT_EQ(loaded.err, name == "s1.dat"
                                  ? "tavpick: " + path + ": trace 4: 10 of its 50 samples cannot be read: the file ends inside them\n"
                                  : "tavpick: " + path + ": trace 4: its samples cannot be read: the file ends inside them\n")
            << name;
    }
}

// A pointer to no trace block: told by the plan as a warning of tavpick's,
// and that trace unreadable.
TEST(TavpickInputs, APointerToNoTraceBlock) {
    TempDir dir;
    seg2w::FileSpec spec;
    for (int c = 1; c <= 3; ++c)
        spec.traces.push_back(seg2w::makeTrace(2, {1, 2, 3, 4}, {seg2w::text("SAMPLE_INTERVAL 0.001"),
                                                                 seg2w::text("CHANNEL_NUMBER " + std::to_string(c))}));
    std::vector<std::uint32_t> pointers = seg2w::traceOffsets(spec);
    pointers[1] += 8;  // into the block's head
    spec.pointers = pointers;
    dir.write("b1.dat", seg2w::buildSeg2(spec));
    const Loaded loaded = load(inDir(dir, {"b1.dat"}));
    ASSERT_TRUE(loaded.planned) << loaded.err;
    EXPECT_EQ(loaded.err.rfind("tavpick: warning: " + (dir / "b1.dat").string() + ": trace 2: ", 0), 0u) << loaded.err;
    EXPECT_EQ(loaded.err.find("seg2sgy"), std::string::npos) << loaded.err;
    ASSERT_EQ(loaded.reads.size(), 1u);
    EXPECT_EQ(loaded.reads[0], GatherRead::DAMAGED);
    EXPECT_EQ(traceOf(loaded, 0, 0).dead, NoPick::NONE);
    EXPECT_EQ(traceOf(loaded, 0, 1).dead, NoPick::UNREADABLE);
    EXPECT_EQ(traceOf(loaded, 0, 2).dead, NoPick::NONE);
    EXPECT_EQ(loaded.gathers[0].samples[2], (std::vector<float>{1, 2, 3, 4}));
}

// A SEG-Y file cut inside a trace header: the traces before it are read,
// and the gather they end says the file was damaged.
TEST(TavpickInputs, ASegyFileCutInsideAHeader) {
    TempDir dir;
    const std::size_t cutAt = segy::FILE_HEADER_BYTES + 2 * (segy::TRACE_HEADER_BYTES + 8) + 100;
    dir.write("cut.sgy", madeSegy(500).substr(0, cutAt));
    const Loaded loaded = load(inDir(dir, {"cut.sgy"}));
    ASSERT_TRUE(loaded.planned) << loaded.err;
    EXPECT_TRUE(loaded.plan.damaged);
    ASSERT_EQ(loaded.gathers.size(), 1u);
    EXPECT_EQ(loaded.gathers[0].traces.size(), 2u);
    EXPECT_EQ(loaded.reads[0], GatherRead::DAMAGED);
    EXPECT_EQ(loaded.err, "tavpick: " + (dir / "cut.sgy").string() +
                              ": trace 3 at byte offset 4096: the file ends inside its trace header; its traces from"
                              " there on are left out\n");
}

// A file gone between the plan and the read fails its gather, told.
TEST(TavpickInputs, AFileGoneFailsItsGather) {
    TempDir dir;
    dir.write("s1.dat", shotFile({"s1.dat", 1}));
    InputOptions options;
    options.files = inDir(dir, {"s1.dat"});
    InputPlan plan;
    std::ostringstream err;
    ASSERT_TRUE(planInputs(options, plan, err)) << err.str();
    fs::remove(dir / "s1.dat");
    Gather gather;
    EXPECT_EQ(readGather(plan, 0, gather, err), GatherRead::FAILED);
    EXPECT_EQ(err.str(), "tavpick: cannot open " + options.files[0] + ": No such file or directory\n");
}

// --- the shared field recordings ---------------------------------------------

TEST(TavpickInputs, SharedPicksSurvey) {
    const fs::path folder = fs::path(SEG2TAV_SOURCE_DIR) / ".." / "shared" / "picks" / "example01";
    if (!fs::exists(folder / "2001.dat")) GTEST_SKIP() << "no shared recordings at " << folder.string();
    std::vector<std::string> files;
    for (int f = 2001; f <= 2005; ++f) files.push_back((folder / (std::to_string(f) + ".dat")).string());
    const Loaded loaded = load(files);
    ASSERT_TRUE(loaded.planned) << loaded.err;
    ASSERT_EQ(loaded.gathers.size(), 5u);
    const Gather& first = loaded.gathers[0];
    ASSERT_EQ(first.traces.size(), 24u);
    for (std::size_t t = 0; t < 24; ++t) {
        const TraceInfo& trace = first.traces[t];
        ASSERT_TRUE(trace.source && trace.receiver);
        EXPECT_EQ(trace.source->x, -20);
        EXPECT_EQ(trace.receiver->x, 4.0 * static_cast<double>(t));
        EXPECT_EQ(trace.interval, 0.000125);
        EXPECT_EQ(trace.samples, 16000u);
        EXPECT_EQ(trace.firstSample, 0);
        EXPECT_EQ(trace.record, 2001);
        EXPECT_EQ(first.samples[t].size(), trace.dead == NoPick::NONE ? 16000u : 0u);
    }
    for (GatherRead read : loaded.reads) EXPECT_EQ(read, GatherRead::OK);
}

TEST(TavpickInputs, SharedFieldRecordingsRead) {
    const fs::path folder = fs::path(SEG2TAV_SOURCE_DIR) / ".." / "shared" / "real-seg2";
    if (!fs::exists(folder)) GTEST_SKIP() << "no shared recordings at " << folder.string();
    std::size_t read = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".md") continue;
        const Loaded loaded = load({entry.path().string()});
        ASSERT_TRUE(loaded.planned) << loaded.err;
        EXPECT_EQ(loaded.err.find("seg2sgy"), std::string::npos) << loaded.err;
        ++read;
        for (const Gather& gather : loaded.gathers) {
            EXPECT_FALSE(gather.traces.empty()) << entry.path().string();
            for (std::size_t t = 0; t < gather.traces.size(); ++t) {
                const TraceInfo& trace = gather.traces[t];
                EXPECT_GT(trace.interval, 0) << entry.path().string();
                EXPECT_EQ(gather.samples[t].size(), trace.dead == NoPick::NONE ? trace.samples : 0u)
                    << entry.path().string();
            }
        }
    }
    EXPECT_EQ(read, 3u);
}

}  // namespace
