#include "tavpick/options.h"

#include <cmath>
#include <initializer_list>

#include "cli/number_text.h"
#include "cli/option_scanner.h"
#include "cli/option_values.h"
#include "cli/usage_error.h"
#include "platform/platform.h"
#include "seg2sgy/survey_options.h"
#include "seg2sgy/wildcards.h"
#include "tavpick/pictures.h"

namespace tavpick {

namespace {

const char* const USAGE_TEXT =
    "Usage: tavpick [OPTION]... FILE... [-o PICKS]\n"
    "Pick the first arrival on every trace of SEG-2, SEG-Y or SU shot records and\n"
    "write the picks, joined with their source and receiver positions, for the\n"
    "inversion codes. FILE is told by its contents. PICKS - writes to standard\n"
    "output.\n"
    "\n"
    "  -o PICKS           the picks to write (needed unless only --check,\n"
    "                     --compare or pictures are asked)\n"
    "  --format sgt|stations|csv  sgt: the unified data format of the inversion\n"
    "                     codes; stations: source station, receiver station, time,\n"
    "                     time - uncertainty, time + uncertainty; csv: a table of\n"
    "                     every trace (default: told by the extension .sgt or .csv)\n"
    "  --3d               sgt: points as x y z (default x y, y the elevation)\n"
    "  -q, --quiet        leave out the lines that tell what was done (warnings and\n"
    "                     refusals stay)\n"
    "  --su               read FILE as Seismic Unix (little-endian, no file headers)\n"
    "\n"
    "SEG-2 files are read as seg2sgy reads them:\n"
    "  --units metres|feet  the unit of files without a UNITS string\n"
    "  --sources FILE     source positions: rows NUMBER X [Y [Z]]\n"
    "  --receivers FILE   receiver positions: rows NUMBER X [Y [Z]]\n"
    "  --sources-by file|station  find a source row by the file's number or by\n"
    "                     SOURCE_STATION_NUMBER (default: the station, else the\n"
    "                     file)\n"
    "  --receivers-by channel|station  find a receiver row by CHANNEL_NUMBER or\n"
    "                     by RECEIVER_STATION_NUMBER (default: the station, else\n"
    "                     the channel)\n"
    "  --corrections FILE  trigger, station, dead and reversed-channel corrections:\n"
    "                     rows FILE shift|source|kill|flip|receiver VALUE...\n"
    "  --delay-as standard|pretrigger  a positive DELAY as recording begun after\n"
    "                     the shot (default) or as time recorded before it\n"
    "\n"
    "Picking (none is needed on an ordinary survey):\n"
    "  --window A,B       look for the first arrival from A to B milliseconds\n"
    "                     after the shot (default: the whole trace)\n"
    "  --max-velocity V   no arrival earlier than offset / V (V in the survey's\n"
    "                     units per second)\n"
    "  --min-offset D     no pick on traces nearer the source than D\n"
    "  --picks FILE       read these picks (sgt, stations or csv) instead of\n"
    "                     picking, joined to the traces by positions or stations\n"
    "\n"
    "Checks and pictures:\n"
    "  --compare FILE     compare the picks with those of FILE: per trace the\n"
    "                     difference, then the share within 1 ms and the median\n"
    "                     (on standard output)\n"
    "  --reciprocity MS   name every pair of swapped source and receiver whose\n"
    "                     times differ by more than MS milliseconds (default 2)\n"
#if TAVPICK_PICTURES
    "  --plot PNG         draw one shot gather with its picks (AGC on)\n"
    "    --record N       the gather of field record N (default: the first)\n"
    "  --traveltimes PNG  draw every shot's picks against receiver position\n"
#else
    "  --plot PNG, --traveltimes PNG  not in this build: it has no pictures\n"
    "                     (they need cairo)\n"
#endif
    "  --check            write nothing: show what each file holds, the settings\n"
    "                     and what would be written, and end with the run's status\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Traces left without a pick (dead, all zeros, unreadable, no arrival above\n"
    "the noise, ...) are counted with their reasons on one line. PICKS, when a\n"
    "regular file or missing, is written as a temporary file beside it and renamed\n"
    "into place once complete.\n"
    "\n"
    "Exit status: 0 when the picks were written, 3 when written but some input\n"
    "could not be read, 1 when refused or failed or not one pick was made (PICKS\n"
    "as it was), 2 for a usage error.\n"
#if defined(_WIN32)
    "See the manual tavpick.txt beside tavpick.exe.\n";
#else
    "See the manual page tavpick(1).\n";
#endif

using cli::UsageError;

struct CommandLine {
    bool help = false, version = false, threeD = false, su = false, check = false, quiet = false;
    std::optional<std::string> out, format;
    seg2sgy::SurveyOptionTexts survey;
    std::optional<std::string> window, maxVelocity, minOffset, picks, compare, reciprocity, plot, record, traveltimes;
    std::vector<std::string> files;
};

CommandLine scanCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    const std::vector<cli::OptionSpec> options = {
        {"--help", "-h", &line.help, nullptr},
        {"--version", nullptr, &line.version, nullptr},
        {"--quiet", "-q", &line.quiet, nullptr},
        {"--3d", nullptr, &line.threeD, nullptr},
        {"--su", nullptr, &line.su, nullptr},
        {"--check", nullptr, &line.check, nullptr},
        {"-o", nullptr, nullptr, &line.out},
        {"--format", nullptr, nullptr, &line.format},
        {"--units", nullptr, nullptr, &line.survey.units},
        {"--sources", nullptr, nullptr, &line.survey.sources},
        {"--receivers", nullptr, nullptr, &line.survey.receivers},
        {"--sources-by", nullptr, nullptr, &line.survey.sourcesBy},
        {"--receivers-by", nullptr, nullptr, &line.survey.receiversBy},
        {"--corrections", nullptr, nullptr, &line.survey.corrections},
        {"--delay-as", nullptr, nullptr, &line.survey.delayAs},
        {"--window", nullptr, nullptr, &line.window},
        {"--max-velocity", nullptr, nullptr, &line.maxVelocity},
        {"--min-offset", nullptr, nullptr, &line.minOffset},
        {"--picks", nullptr, nullptr, &line.picks},
        {"--compare", nullptr, nullptr, &line.compare},
        {"--reciprocity", nullptr, nullptr, &line.reciprocity},
        {"--plot", nullptr, nullptr, &line.plot},
        {"--record", nullptr, nullptr, &line.record},
        {"--traveltimes", nullptr, nullptr, &line.traveltimes},
    };
    std::string error;
    if (!cli::scanOptions(args, options, line.files, error)) throw UsageError{error};
    return line;
}

// A plain decimal (no exponent), finite, at least low (above it when
// strictly); what is wrong is told in the option's own words.
double readNumber(const std::string& text, double low, bool strictly, const std::string& wanted) {
    const std::optional<double> value = cli::readPlainReal(text);
    if (!value || !std::isfinite(*value) || *value < low || (strictly && *value == low))
        throw UsageError{wanted + ", not '" + text + "'"};
    return *value;
}

// --window A,B: milliseconds after the shot, as a geophysicist reads a
// record; PickerSettings holds seconds.
void readWindow(const std::string& text, PickerSettings& picker) {
    const std::size_t comma = text.find(',');
    const std::optional<double> start = cli::readPlainReal(text.substr(0, comma));
    const std::optional<double> end =
        comma == std::string::npos ? std::nullopt : cli::readPlainReal(text.substr(comma + 1));
    if (!start || !end || !std::isfinite(*end) || !(*start >= 0) || !(*start < *end))
        throw UsageError{"--window takes START,END in milliseconds after the shot, START from 0 and below END, not '" +
                         text + "'"};
    picker.windowStart = *start / 1000;
    picker.windowEnd = *end / 1000;
}

void readPickerOptions(const CommandLine& line, RunOptions& options) {
    if (line.picks && (line.window || line.maxVelocity || line.minOffset))
        throw UsageError{"--window, --max-velocity and --min-offset do not go with --picks: the picks are given"};
    if (line.window) readWindow(*line.window, options.picker);
    if (line.maxVelocity)
        options.picker.maxVelocity = readNumber(*line.maxVelocity, 0, true, "--max-velocity takes a velocity above 0");
    if (line.minOffset)
        options.picker.minOffset = readNumber(*line.minOffset, 0, false, "--min-offset takes a distance from 0");
    if (line.reciprocity)
        options.reciprocityLimit =
            readNumber(*line.reciprocity, 0, false, "--reciprocity takes milliseconds from 0") / 1000;
}

// The format asked, else told by PICKS's extension.
void readFormat(const CommandLine& line, RunOptions& options) {
    if (!line.out) {
        if (line.format) throw UsageError{"--format goes with -o PICKS"};
        if (line.threeD) throw UsageError{"--3d goes with -o PICKS"};
        return;
    }
    if (line.format) {
        const PickFormat formats[] = {PickFormat::SGT, PickFormat::STATIONS, PickFormat::CSV};
        options.format = formats[cli::wordChoice(*line.format, "--format", {"sgt", "stations", "csv"})];
    } else if (const std::optional<PickFormat> told = formatOfPath(*line.out)) {
        options.format = *told;
    } else {
        throw UsageError{"the name '" + *line.out +
                         "' does not tell the format (.sgt or .csv); give --format sgt, stations or csv"};
    }
    if (line.threeD && options.format != PickFormat::SGT) throw UsageError{"--3d goes with the sgt format"};
    options.write.threeD = line.threeD;
}

// Two outputs of one run, or an output that is an input, by name or as one
// file (links followed).
bool sameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    platform::FileStatus first, second;
    return !platform::pathStatus(a, first) && !platform::pathStatus(b, second) && first.type == second.type &&
           first.identity == second.identity;
}

// Every file the run reads, by the names given.
std::vector<std::string> inputNames(const CommandLine& line, const RunOptions& options) {
    std::vector<std::string> inputs = options.inputs.files;
    for (const auto* given : {&line.survey.sources, &line.survey.receivers, &line.survey.corrections, &line.picks, &line.compare})
        if (*given) inputs.push_back(**given);
    return inputs;
}

// No output replaces an input or another output; told before anything is
// read. The output target looks again as PICKS is opened (links resolved).
void checkOutputs(const CommandLine& line, const RunOptions& options) {
    if (!line.plot && line.record) throw UsageError{"--record goes with --plot"};
    if ((line.plot || line.traveltimes) && !picturesBuilt())
        throw UsageError{"this build has no pictures: --plot and --traveltimes need cairo, which it was built without"};
    cli::needsFileName(line.plot, "--plot");
    cli::needsFileName(line.traveltimes, "--traveltimes");
    const std::optional<std::string> picks = line.out && *line.out != "-" ? line.out : std::nullopt;
    const struct {
        const char* option;
        const std::optional<std::string>& path;
    } outputs[] = {{"-o", picks}, {"--plot", line.plot}, {"--traveltimes", line.traveltimes}};
    const std::vector<std::string> inputs = inputNames(line, options);
    for (const auto& output : outputs) {
        if (!output.path) continue;
        for (const std::string& input : inputs)
            if (sameFile(*output.path, input))
                throw UsageError{std::string(output.option) + " " + *output.path + " is also an input"};
        if (&output.path != &picks && picks && sameFile(*output.path, *picks))
            throw UsageError{std::string(output.option) + " and -o name the same file " + *output.path};
    }
    if (line.plot && line.traveltimes && sameFile(*line.plot, *line.traveltimes))
        throw UsageError{"--plot and --traveltimes name the same file " + *line.plot};
}

RunOptions optionsOf(const CommandLine& line) {
    RunOptions options;
    // seg2sgy's --su and --check are of its output: the SEG-2 files are
    // planned as for a run writing SEG-Y, whatever tavpick is asked.
    seg2sgy::readSurveyOptions(line.survey, options.inputs.seg2);
    readPickerOptions(line, options);
    cli::needsFileName(line.out, "-o");
    cli::needsFileName(line.picks, "--picks");
    cli::needsFileName(line.compare, "--compare");
    readFormat(line, options);
    if (line.record) {
        std::string error;
        const std::optional<long> record = cli::parseOptionInteger(*line.record, "--record", 0, 2147483647, error);
        if (!record) throw UsageError{error};
        options.record = *record;
    }
    if (line.files.empty()) throw UsageError{"no FILE given"};
    if (!line.out && !line.check && !line.compare && !line.plot && !line.traveltimes)
        throw UsageError{"no -o PICKS given"};
    if (line.compare && line.out && *line.out == "-" && !line.check)
        throw UsageError{"--compare and -o - both write standard output"};
    options.inputs.files = platform::WINDOWS ? seg2sgy::expandWildcards(line.files) : line.files;
    options.inputs.su = line.su;
    options.inputs.seg2.files = options.inputs.files;
    checkOutputs(line, options);
    options.out = line.out;
    options.givenPicks = line.picks;
    options.compare = line.compare;
    options.plot = line.plot;
    options.traveltimes = line.traveltimes;
    options.check = line.check;
    options.quiet = line.quiet;
    return options;
}

}  // namespace

CommandAnswer readCommandLine(const std::vector<std::string>& args) {
    const CommandLine line = scanCommandLine(args);
    CommandAnswer answer;
    if (line.help) answer.answer = Answer::HELP;
    else if (line.version) answer.answer = Answer::VERSION;
    else answer.options = optionsOf(line);
    return answer;
}

const char* helpText() { return USAGE_TEXT; }

const char* formatName(PickFormat format) {
    switch (format) {
        case PickFormat::SGT: return "sgt";
        case PickFormat::STATIONS: return "stations";
        case PickFormat::CSV: return "csv";
    }
    return "sgt";
}

}  // namespace tavpick
