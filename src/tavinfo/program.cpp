#include "tavinfo/program.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>

#include "cli/number_text.h"
#include "cli/option_scanner.h"
#include "cli/output_check.h"
#include "cli/usage_error.h"
#include "platform/platform.h"
#include "segy/output_path.h"
#include "tavinfo/header_listing.h"
#include "tavinfo/input_kind.h"
#include "tavinfo/seg2_input.h"
#include "tavinfo/seg2_traces.h"
#include "tavinfo/segy_input.h"
#include "tavinfo/shot_plot.h"
#include "tavinfo/summary.h"
#include "tavinfo/tav_traces.h"

#ifndef TAVINFO_VERSION
#define TAVINFO_VERSION "unknown"
#endif
// The Windows build has no cairo, and so no plots.
#ifndef TAVINFO_PLOTS
#define TAVINFO_PLOTS 1
#endif

namespace tavinfo {

namespace {

const char* const USAGE_TEXT =
    "Usage: tavinfo [OPTION]... FILE\n"
    "       tavinfo SEG2FILE SEG2FILE...\n"
#if TAVINFO_PLOTS
    "Inspect, check and plot a SEG-2, TAV SEG-Y or SEG-Y file.\n"
#else
    "Inspect and check a SEG-2, TAV SEG-Y or SEG-Y file (this build has no plots).\n"
#endif
    "\n"
    "FILE is told by its contents: SEG-2 by its block id, TAV by the float mark\n"
    "of its first record, SEG-Y by its textual header and sample format code.\n"
    "With no mode option, print a summary: of a TAV file its records, file numbers\n"
    "and SSNs, traces per shot, sample counts and intervals, trace kinds, float\n"
    "marks, last-trace flags and sample statistics; of a SEG-Y file its textual\n"
    "and binary headers, trace counts and the walk's verdict; of a SEG-2 file its\n"
    "strings, traces and what was wrong. Several SEG-2 files: one line each.\n"
    "\n"
    "  --headers            list header values, one line per record or trace\n"
    "    --words LIST       TAV: words to list, e.g. 2,6,58-60\n"
    "                       (default 2,6,8,14,15,58,59,88,92)\n"
    "    --fields LIST      SEG-Y: trace fields by segyio name or bytes,\n"
    "                       e.g. FieldRecord,offset,SourceX,37-40\n"
    "    --records RANGE    records to list, e.g. 1-10, 5 or 5- (from 1)\n"
    "    --csv              comma-separated, with a header row\n"
    "    --raw              SEG-Y: the stored integers, before their scalars\n"
#if TAVINFO_PLOTS
    "  --plot OUT.png       draw one shot record as a wiggle-trace PNG\n"
    "    --ssn S            TAV: the shot with source sequence number S\n"
    "                       (default: the first SSN in FILE)\n"
    "    --file N           TAV: the records of input file number N (word 6)\n"
    "    --record N         SEG-Y: the traces of field record N (bytes 9-12)\n"
    "                       (default: the first field record in FILE)\n"
    "    --ensemble N       SEG-Y: the traces of ensemble N (bytes 21-24)\n"
    "    --normalize MODE   trace (default): each trace to its own peak;\n"
    "                       shot: all traces to the peak of the shot\n"
    "    --gain-power P     multiply by |time| in seconds to the power P (0 to 10)\n"
    "    --agc MS           divide by the RMS of a window of MS milliseconds\n"
    "    --clip K           clip at K times the trace's RMS\n"
    "    --fill             variable area: fill the positive lobes\n"
    "    --x AXIS           channel (default), or offset: traces where their\n"
    "                       offsets put them (the positions must be known)\n"
    "    --width W          picture width in pixels (default 1200)\n"
    "    --height H         picture height in pixels (default 800)\n"
#else
    "  --plot OUT.png       not in this build: it has no plots (they need cairo)\n"
#endif
    "  --qc                 trace quality: RMS, peak and clipped share per trace,\n"
    "                       then the dead, flat, clipped and reversed traces\n"
#if TAVINFO_PLOTS
    "                       (with --plot: marked in the picture)\n"
#endif
    "  --su                 read FILE as Seismic Unix (no file headers,\n"
    "                       little-endian), which its contents cannot tell\n"
    "  --help               show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "Exit status: 0 when FILE reads cleanly (an empty TAV file included; QC\n"
    "findings are no failure) and the output was written, 1 when FILE is of no\n"
    "known kind, does not read cleanly or cannot be read, or standard output or\n"
    "the picture cannot be written, 2 for a usage error or a picture that would\n"
    "overwrite FILE.\n"
#if defined(_WIN32)
    "See the manual tavinfo.txt beside tavinfo.exe.\n";
#else
    "See the manual page tavinfo(1).\n";
#endif

struct CommandLine {
    bool help = false;
    bool version = false;
    bool headers = false;
    std::optional<std::string> plotPath;
    std::optional<std::string> words;
    std::optional<std::string> fields;
    std::optional<std::string> record;
    std::optional<std::string> ensemble;
    bool su = false;
    std::optional<std::string> records;
    bool csv = false;
    bool raw = false;
    std::optional<std::string> ssn;
    std::optional<std::string> fileNumber;
    std::optional<std::string> normalize;
    std::optional<std::string> gainPower;
    std::optional<std::string> agc;
    std::optional<std::string> clip;
    bool fill = false;
    std::optional<std::string> axis;
    bool qc = false;
    std::optional<std::string> width;
    std::optional<std::string> height;
    std::vector<std::string> files;
};

using cli::UsageError;

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    const std::vector<cli::OptionSpec> options = {
        {"--help", "-h", &line.help, nullptr},
        {"--version", nullptr, &line.version, nullptr},
        {"--headers", nullptr, &line.headers, nullptr},
        {"--csv", nullptr, &line.csv, nullptr},
        {"--raw", nullptr, &line.raw, nullptr},
        {"--plot", nullptr, nullptr, &line.plotPath},
        {"--words", nullptr, nullptr, &line.words},
        {"--fields", nullptr, nullptr, &line.fields},
        {"--record", nullptr, nullptr, &line.record},
        {"--ensemble", nullptr, nullptr, &line.ensemble},
        {"--su", nullptr, &line.su, nullptr},
        {"--records", nullptr, nullptr, &line.records},
        {"--ssn", nullptr, nullptr, &line.ssn},
        {"--file", nullptr, nullptr, &line.fileNumber},
        {"--normalize", nullptr, nullptr, &line.normalize},
        {"--gain-power", nullptr, nullptr, &line.gainPower},
        {"--agc", nullptr, nullptr, &line.agc},
        {"--clip", nullptr, nullptr, &line.clip},
        {"--fill", nullptr, &line.fill, nullptr},
        {"--x", nullptr, nullptr, &line.axis},
        {"--qc", nullptr, &line.qc, nullptr},
        {"--width", nullptr, nullptr, &line.width},
        {"--height", nullptr, nullptr, &line.height},
    };
    std::string error;
    if (!cli::scanOptions(args, options, line.files, error)) throw UsageError{error};
    return line;
}

// A decimal integer from low to high, or a usage error naming the option.
[[maybe_unused]] int parseInteger(const std::string& text, const char* option, long low, long high) {
    std::string error;
    const auto value = cli::parseOptionInteger(text, option, low, high, error);
    if (!value) throw UsageError{error};
    return static_cast<int>(*value);
}

// A decimal number from low to high (cli::readPlainReal), or a usage error
// naming the option.
[[maybe_unused]] double parseReal(const std::string& text, const char* option, double low, double high) {
    const std::optional<double> value = cli::readPlainReal(text);
    if (!value || !(*value >= low && *value <= high)) {
        char range[64];
        std::snprintf(range, sizeof range, "%g to %g", low, high);
        throw UsageError{std::string(option) + " takes a number from " + range + ", not '" + text + "'"};
    }
    return *value;
}

void checkModeOptions(const CommandLine& line) {
    if (line.headers && line.plotPath) throw UsageError{"--headers and --plot cannot be combined"};
    if (line.headers && line.qc) throw UsageError{"--headers and --qc cannot be combined"};
    if (!line.headers && (line.words || line.fields || line.records || line.csv)) {
        throw UsageError{"--words, --fields, --records and --csv go with --headers"};
    }
    if (!line.headers && line.raw) throw UsageError{"--raw goes with --headers"};
    if (line.words && line.fields) throw UsageError{"--words and --fields cannot be combined"};
    if (!line.plotPath && (line.ssn || line.fileNumber || line.record || line.ensemble || line.normalize ||
                           line.width || line.height ||
                           line.gainPower || line.agc || line.clip || line.fill || line.axis)) {
        throw UsageError{"--ssn, --file, --record, --ensemble, --normalize, --gain-power, --agc, --clip, --fill, --x, "
                         "--width and --height go with --plot"};
    }
    if ((line.ssn ? 1 : 0) + (line.fileNumber ? 1 : 0) + (line.record ? 1 : 0) + (line.ensemble ? 1 : 0) > 1) {
        throw UsageError{"--ssn, --file, --record and --ensemble cannot be combined"};
    }
    if (line.files.empty()) throw UsageError{"no FILE given"};
    // Several files make the survey table of SEG-2 files.
    if (line.files.size() > 1 && (line.headers || line.plotPath || line.qc || line.su)) {
        throw UsageError{"one FILE only with --headers, --plot, --qc or --su, got '" + line.files[1] + "' too"};
    }
}

// Opens the file for the walk, or says why it cannot.
bool openInput(const std::string& path, std::ifstream& in, std::int64_t& size, std::ostream& err) {
    platform::FileStatus status;
    const bool known = !platform::pathStatus(path, status);
    if (known && status.type == platform::FileType::DIRECTORY) {
        err << "tavinfo: " << path << ": is a directory\n";
        return false;
    }
    in.open(path, std::ios::binary);
    if (!in) {
        err << "tavinfo: cannot open " << path << ": " << std::strerror(errno) << '\n';
        return false;
    }
    size = known && status.type == platform::FileType::REGULAR ? status.size : -1;
    return true;
}

struct OpenedInput {
    std::ifstream in;
    std::int64_t size = -1;
    InputKind kind = InputKind::TAV;
};

// Opens the file and tells what it is by its first bytes. A pipe or a device
// cannot be read twice, so it is taken for TAV, as it always was. An unknown
// file is refused naming it.
bool openRecognized(const std::string& path, OpenedInput& input, std::ostream& err, bool su = false) {
    if (!openInput(path, input.in, input.size, err)) return false;
    if (su) {
        input.kind = InputKind::SEGY;
        return true;
    }
    if (input.size < 0) return true;
    std::string head(RECOGNITION_BYTES, '\0');
    input.in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(input.in.gcount()));
    if (input.in.bad()) {
        err << "tavinfo: cannot read " << path << ": " << std::strerror(errno) << '\n';
        return false;
    }
    input.in.clear();
    input.in.seekg(0);
    const Recognition recognition = recognizeInput(head, input.size);
    input.kind = recognition.kind == InputKind::EMPTY ? InputKind::TAV : recognition.kind;
    if (input.kind == InputKind::UNKNOWN) {
        err << "tavinfo: " << path << ": " << recognition.reason << '\n';
        return false;
    }
    return true;
}

// Whether both paths name one existing file, symbolic links followed.
[[maybe_unused]] bool sameFile(const std::string& a, const std::string& b) {
    platform::FileStatus first, second;
    return !platform::pathStatus(a, first) && !platform::pathStatus(b, second) && first.identity == second.identity;
}

int reportFault(const tavfile::WalkResult& walk, const std::string& path, std::ostream& err) {
    if (walk.clean()) return EXIT_OK;
    err << "tavinfo: " << path << ": " << tavfile::describeFault(walk) << '\n';
    return EXIT_BAD_FILE;
}

int reportSegyFault(const SegyWalk& walk, const SegyLayout& layout, const std::string& path, std::ostream& err) {
    if (!walk.clean()) {
        err << "tavinfo: " << path << ": " << describeSegyFault(walk) << '\n';
        return EXIT_BAD_FILE;
    }
    if (walk.contradicts(layout)) {
        err << "tavinfo: " << path << ": the binary header says every trace holds " << layout.binarySamples
            << " samples at " << layout.binaryIntervalUs << " us, but not every trace does\n";
        return EXIT_BAD_FILE;
    }
    return EXIT_OK;
}

// The SEG-Y file opened, or EXIT_BAD_FILE said.
bool openSegyInput(const std::string& path, bool su, SegyFile& segy, std::ostream& err) {
    std::string error;
    if (openSegy(path, su, segy, error)) return true;
    err << "tavinfo: " << error << '\n';
    closeSegy(segy);
    return false;
}

struct SegyCloser {
    SegyFile& segy;
    ~SegyCloser() { closeSegy(segy); }
};

// A SEG-2 file described, or EXIT_BAD_FILE said.
bool describeSeg2(const std::string& path, Seg2Description& description, std::ostream& err) {
    std::string error;
    if (describeSeg2File(path, description, error)) return true;
    err << "tavinfo: " << error << '\n';
    return false;
}

// The checks of one SEG-2 file, or EXIT_BAD_FILE said.
bool checkSeg2(const std::string& path, std::vector<TraceQuality>& checked, std::ostream& err) {
    std::vector<Seg2LoadedTrace> loaded;
    std::string error;
    if (!loadSeg2Traces(path, loaded, error)) {
        err << "tavinfo: " << error << '\n';
        return false;
    }
    checked = checkSeg2Traces(loaded);
    return true;
}

// Several SEG-2 files: one line each. Each file that cannot be read says so
// and makes the status 1; the others are still listed.
int runSeg2Survey(const CommandLine& line, std::ostream& out, std::ostream& err) {
    std::vector<Seg2Description> descriptions;
    int status = EXIT_OK;
    std::vector<std::string> readable;
    for (const std::string& path : line.files) {
        OpenedInput input;
        if (!openRecognized(path, input, err)) {
            status = EXIT_BAD_FILE;
            continue;
        }
        if (input.kind != InputKind::SEG2) {
            throw UsageError{"several files are read only when all are SEG-2 files, and " + path + " is not"};
        }
        readable.push_back(path);
    }
    for (const std::string& path : readable) {
        Seg2Description description;
        if (!describeSeg2(path, description, err)) {
            status = EXIT_BAD_FILE;
            continue;
        }
        descriptions.push_back(std::move(description));
    }
    if (!descriptions.empty()) printSeg2Survey(out, descriptions);
    for (const auto& description : descriptions) printSeg2Warnings(err, description);
    return status;
}

int runSeg2(const CommandLine& line, std::ostream& out, std::ostream& err) {
    const std::string& path = line.files.front();
    if (line.words || line.fields) {
        throw UsageError{"--words and --fields go with TAV and SEG-Y files; a SEG-2 listing has a column per keyword"};
    }
    Seg2Description description;
    if (!describeSeg2(path, description, err)) return EXIT_BAD_FILE;
    int status = EXIT_OK;
    if (line.headers) {
        RecordRange range;
        if (line.records) {
            std::string error;
            const auto parsed = parseRecordRange(*line.records, error);
            if (!parsed) throw UsageError{error};
            range = *parsed;
        }
        listSeg2Traces(out, description, line.csv ? Seg2ListingStyle::CSV : Seg2ListingStyle::ALIGNED, range);
    } else if (line.qc) {
        std::vector<TraceQuality> checked;
        if (!checkSeg2(path, checked, err)) return EXIT_BAD_FILE;
        printQcTable(out, checked);
        printQcFindings(out, checked);
    } else {
        printSeg2Summary(out, description);
    }
    printSeg2Warnings(err, description);
    return status;
}

int runSummary(const CommandLine& line, std::ostream& out, std::ostream& err) {
    const std::string& path = line.files.front();
    OpenedInput input;
    if (!openRecognized(path, input, err, line.su)) return EXIT_BAD_FILE;
    if (input.kind == InputKind::SEG2) return runSeg2(line, out, err);
    if (input.kind == InputKind::SEGY) {
        SegyFile segy;
        SegyCloser closer{segy};
        if (!openSegyInput(path, line.su, segy, err)) return EXIT_BAD_FILE;
        const SegyWalk walk = summarizeSegy(out, segy, path);
        return reportSegyFault(walk, segy.layout, path, err);
    }
    TavSummary summary = summarizeTavFile(input.in);
    summary.fileBytes = input.size;
    printSummary(out, summary, path);
    return reportFault(summary.walk, path, err);
}

int runQc(const CommandLine& line, std::ostream& out, std::ostream& err) {
    const std::string& path = line.files.front();
    OpenedInput input;
    if (!openRecognized(path, input, err, line.su)) return EXIT_BAD_FILE;
    if (input.kind == InputKind::SEG2) return runSeg2(line, out, err);
    if (input.kind == InputKind::SEGY) {
        SegyFile segy;
        SegyCloser closer{segy};
        if (!openSegyInput(path, line.su, segy, err)) return EXIT_BAD_FILE;
        const SegyQc qc = checkSegy(segy);
        printQcTable(out, qc.traces);
        printQcFindings(out, qc.traces);
        if (!qc.error.empty()) {
            err << "tavinfo: " << path << ": " << qc.error << '\n';
            return EXIT_BAD_FILE;
        }
        return reportSegyFault(qc.walk, segy.layout, path, err);
    }
    const QcResult qc = checkTavFile(input.in);
    printQcTable(out, qc.traces);
    printQcFindings(out, qc.traces);
    return reportFault(qc.walk, path, err);
}

int runHeaders(const CommandLine& line, std::ostream& out, std::ostream& err) {
    std::string error;
    RecordRange range;
    if (line.records) {
        const auto parsed = parseRecordRange(*line.records, error);
        if (!parsed) throw UsageError{error};
        range = *parsed;
    }
    const std::string& path = line.files.front();
    OpenedInput input;
    if (!openRecognized(path, input, err, line.su)) return EXIT_BAD_FILE;
    if (input.kind == InputKind::SEG2) return runSeg2(line, out, err);
    if (input.kind == InputKind::SEGY) {
        if (line.words) throw UsageError{"--words names TAV header words; a SEG-Y file's fields go by --fields"};
        const auto fields = parseFieldList(line.fields.value_or(DEFAULT_SEGY_FIELDS), error);
        if (!fields) throw UsageError{error};
        SegyFile segy;
        SegyCloser closer{segy};
        if (!openSegyInput(path, line.su, segy, err)) return EXIT_BAD_FILE;
        const SegyListing listing = line.csv ? SegyListing::CSV : line.raw ? SegyListing::RAW : SegyListing::READABLE;
        const SegyWalk walk = listSegyHeaders(out, segy, *fields, range, listing);
        return reportSegyFault(walk, segy.layout, path, err);
    }
    if (line.fields) throw UsageError{"--fields names SEG-Y trace header fields; a TAV file's words go by --words"};
    std::vector<int> words = DEFAULT_LISTED_WORDS;
    if (line.words) {
        const auto parsed = parseWordList(*line.words, error);
        if (!parsed) throw UsageError{error};
        words = *parsed;
    }
    const tavfile::WalkResult walk = listHeaders(input.in, out, words, range, line.csv ? ListingStyle::CSV : ListingStyle::ALIGNED);
    return reportFault(walk, path, err);
}

#if TAVINFO_PLOTS
PlotOptions plotOptionsOf(const CommandLine& line) {
    PlotOptions options;
    if (line.normalize) {
        if (*line.normalize == "trace") options.normalization = Normalization::TRACE;
        else if (*line.normalize == "shot") options.normalization = Normalization::SHOT;
        else throw UsageError{"--normalize takes 'trace' or 'shot', not '" + *line.normalize + "'"};
    }
    if (line.gainPower) options.gains.timePower = parseReal(*line.gainPower, "--gain-power", 0, 10);
    if (line.agc) options.gains.agcWindowMs = parseReal(*line.agc, "--agc", 0.001, 1e6);
    if (line.clip) options.gains.clipFactor = parseReal(*line.clip, "--clip", 0.001, 1e6);
    options.fill = line.fill;
    if (line.axis) {
        if (*line.axis == "channel") options.axis = TraceAxis::CHANNEL;
        else if (*line.axis == "offset") options.axis = TraceAxis::OFFSET;
        else throw UsageError{"--x takes 'channel' or 'offset', not '" + *line.axis + "'"};
    }
    if (line.width) options.width = parseInteger(*line.width, "--width", MIN_PLOT_SIDE, MAX_PLOT_SIDE);
    if (line.height) options.height = parseInteger(*line.height, "--height", MIN_PLOT_SIDE, MAX_PLOT_SIDE);
    options.title = segy::baseNameOf(line.files.front());
    return options;
}

// What a plot gathered: the traces, their checks when asked, and how the
// gathering ended (status and line when it failed).
struct Gathered {
    ShotGather gather;
    std::vector<TraceQuality> checked;
    int status = EXIT_OK;
};

Gathered gatherTav(const CommandLine& line, OpenedInput& input, const PlotOptions& options, std::ostream& err) {
    const std::string& path = line.files.front();
    if (line.record || line.ensemble) throw UsageError{"--record and --ensemble choose the shot of a SEG-Y file"};
    ShotSelection selection;
    if (line.ssn) selection = {ShotChoice::SSN, static_cast<std::int16_t>(parseInteger(*line.ssn, "--ssn", -32768, 32767))};
    if (line.fileNumber) {
        selection = {ShotChoice::FILE_NUMBER,
                     static_cast<std::int16_t>(parseInteger(*line.fileNumber, "--file", -32768, 32767))};
    }
    Gathered result;
    if (line.qc) {
        result.checked = checkTavFile(input.in).traces;
        input.in.clear();
        input.in.seekg(0);
    }
    result.gather = collectShot(input.in, selection, options);
    result.status = reportFault(result.gather.walk, path, err);
    if (result.gather.traces.empty() && result.status == EXIT_OK) {
        err << "tavinfo: " << path << ": ";
        if (selection.choice == ShotChoice::SSN) err << "no records with SSN " << selection.value << '\n';
        else if (selection.choice == ShotChoice::FILE_NUMBER) err << "no records of file number " << selection.value << '\n';
        else err << "no records to plot\n";
        result.status = EXIT_BAD_FILE;
    }
    return result;
}

Gathered gatherSegy(const CommandLine& line, const PlotOptions& options, std::ostream& err) {
    const std::string& path = line.files.front();
    if (line.ssn || line.fileNumber) throw UsageError{"--ssn and --file choose the shot of a TAV file; SEG-Y has --record and --ensemble"};
    SegyShotKey key = SegyShotKey::FIRST_RECORD;
    std::int64_t value = 0;
    const long LIMIT = 2147483647;
    if (line.record) key = SegyShotKey::FIELD_RECORD, value = parseInteger(*line.record, "--record", -LIMIT - 1, LIMIT);
    if (line.ensemble) key = SegyShotKey::ENSEMBLE, value = parseInteger(*line.ensemble, "--ensemble", -LIMIT - 1, LIMIT);
    Gathered result;
    SegyFile segy;
    SegyCloser closer{segy};
    if (!openSegyInput(path, line.su, segy, err)) {
        result.status = EXIT_BAD_FILE;
        return result;
    }
    if (line.qc) {
        const SegyQc qc = checkSegy(segy);
        result.checked = qc.traces;
    }
    std::string error;
    SegyWalk walk;
    result.gather = collectSegyShot(segy, key, value, options, walk, error);
    const ShotGather& gather = result.gather;
    if (!error.empty()) {
        err << "tavinfo: " << path << ": " << error << '\n';
        result.status = EXIT_BAD_FILE;
        return result;
    }
    result.status = reportSegyFault(walk, segy.layout, path, err);
    if (gather.traces.empty() && result.status == EXIT_OK) {
        err << "tavinfo: " << path << ": " << (key == SegyShotKey::FIRST_RECORD ? "no traces to plot" : "no traces of " + gather.shotName)
            << '\n';
        result.status = EXIT_BAD_FILE;
    }
    return result;
}

Gathered gatherSeg2(const CommandLine& line, const PlotOptions& options, std::ostream& err) {
    const std::string& path = line.files.front();
    if (line.ssn || line.fileNumber || line.record || line.ensemble) {
        throw UsageError{"a SEG-2 file is one shot: --ssn, --file, --record and --ensemble do not go with it"};
    }
    Gathered result;
    Seg2Description description;
    std::vector<Seg2LoadedTrace> loaded;
    std::string error;
    if (!describeSeg2(path, description, err)) {
        result.status = EXIT_BAD_FILE;
        return result;
    }
    printSeg2Warnings(err, description);
    if (!loadSeg2Traces(path, loaded, error)) {
        err << "tavinfo: " << error << '\n';
        result.status = EXIT_BAD_FILE;
        return result;
    }
    if (line.qc) result.checked = checkSeg2Traces(loaded);
    result.gather = collectSeg2Shot(loaded, segy::baseNameOf(path), options);
    if (result.gather.traces.empty()) {
        err << "tavinfo: " << path << ": no traces to plot\n";
        result.status = EXIT_BAD_FILE;
    }
    return result;
}

int runPlot(const CommandLine& line, std::ostream& out, std::ostream& err) {
    const PlotOptions options = plotOptionsOf(line);
    const std::string& path = line.files.front();
    if (sameFile(path, *line.plotPath)) {
        err << "tavinfo: the picture " << *line.plotPath << " would overwrite the input file " << path << '\n';
        return EXIT_USAGE;
    }
    OpenedInput input;
    if (!openRecognized(path, input, err, line.su)) return EXIT_BAD_FILE;
    Gathered gathered = input.kind == InputKind::SEGY   ? gatherSegy(line, options, err)
                        : input.kind == InputKind::SEG2 ? gatherSeg2(line, options, err)
                                                        : gatherTav(line, input, options, err);
    ShotGather& gather = gathered.gather;
    // A file that stops part way still plots the shot found before the fault.
    if (gather.traces.empty()) return gathered.status;
    if (options.axis == TraceAxis::OFFSET &&
        std::any_of(gather.traces.begin(), gather.traces.end(), [](const PlotTrace& t) { return !t.offset; })) {
        err << "tavinfo: " << path << ": --x offset needs the positions of every trace, and " << gather.shotName
            << " lacks them\n";
        return EXIT_BAD_FILE;
    }
    if (line.qc) {
        const std::vector<TraceQuality> shot = markFindings(gather, gathered.checked);
        printQcTable(out, shot);
        printQcFindings(out, shot);
    }
    std::string error;
    if (!plotShot(gather, options, *line.plotPath, error)) {
        err << "tavinfo: " << error << '\n';
        return EXIT_BAD_FILE;
    }
    out << "Wrote " << *line.plotPath << " (" << options.width << " x " << options.height << "): "
        << gather.traces.size() << (gather.traces.size() == 1 ? " trace" : " traces") << " of " << gather.shotName
        << '\n';
    return gathered.status;
}
#endif

int runMode(const CommandLine& line, std::ostream& out, std::ostream& err) {
    errno = 0;  // so that a failed write below is the one reported
    if (line.help) {
        out << USAGE_TEXT;
        return EXIT_OK;
    }
    if (line.version) {
        out << "tavinfo (seg2tav) " << TAVINFO_VERSION << '\n';
        return EXIT_OK;
    }
    if (line.plotPath && !TAVINFO_PLOTS) {
        err << "tavinfo: this build has no plots: --plot needs cairo, which it was built without\n";
        return EXIT_USAGE;
    }
    checkModeOptions(line);
    if (line.headers) return runHeaders(line, out, err);
#if TAVINFO_PLOTS
    if (line.plotPath) return runPlot(line, out, err);
#endif
    if (line.files.size() > 1) return runSeg2Survey(line, out, err);
    if (line.qc) return runQc(line, out, err);
    return runSummary(line, out, err);
}

}  // namespace

int runTavinfo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        const CommandLine line = parseCommandLine(args);
        return cli::outputChecked(runMode(line, out, err), EXIT_BAD_FILE, "tavinfo", out, err);
    } catch (const UsageError& usage) {
        err << cli::usageErrorLine("tavinfo", usage.text) << "\n";
        return EXIT_USAGE;
    }
}

}  // namespace tavinfo
