#include "seg2sgy/program.h"

#include <cerrno>
#include <cmath>
#include <optional>

#include "cli/option_scanner.h"
#include "cli/option_values.h"
#include "cli/output_check.h"
#include "cli/usage_error.h"
#include "seg2sgy/options.h"
#include "seg2sgy/plan.h"
#include "seg2sgy/survey_options.h"
#include "seg2sgy/wildcards.h"
#include "seg2sgy/write_pass.h"
#include "platform/platform.h"

namespace seg2sgy {

namespace {

const char* const USAGE_TEXT =
    "Usage: seg2sgy [OPTION]... FILE... -o OUT.sgy\n"
    "Convert SEG-2 files, in the order given, into one standard SEG-Y file with\n"
    "every header the recordings hold. OUT - writes to standard output.\n"
    "\n"
    "  -o OUT             the SEG-Y file to write\n"
    "  -q, --quiet        leave out the progress lines (warnings and refusals stay)\n"
    "  --rev 1|2          SEG-Y revision 1 (default) or 2.0: exact intervals and\n"
    "                     positions, traces beyond 65535 samples, 64-bit floats\n"
    "  --extensions       with --rev 2, a trace header extension after every trace\n"
    "                     header even where the run needs none\n"
    "  --float            32-bit IEEE floats (code 5) whatever the SEG-2 codes\n"
    "  --ibm              IBM floats (code 1)\n"
    "  --descale          multiply every sample by its DESCALING_FACTOR (floats)\n"
    "  --su               Seismic Unix: little-endian, no file headers\n"
    "  --units metres|feet  the unit of files without a UNITS string\n"
    "  --date-order dmy|mdy  how numeric dates such as 03/04/2024 are read\n"
    "  --sources FILE     source positions: rows NUMBER X [Y [Z]]\n"
    "  --receivers FILE   receiver positions: rows NUMBER X [Y [Z]]\n"
    "  --sources-by file|station  find a source row by the file's number or by\n"
    "                     SOURCE_STATION_NUMBER (default: the station, else the\n"
    "                     file)\n"
    "  --receivers-by channel|station  find a receiver row by CHANNEL_NUMBER or\n"
    "                     by RECEIVER_STATION_NUMBER (default: the station, else\n"
    "                     the channel)\n"
    "  --map FILE         more keywords into fields: KEYWORD BYTES [FACTOR] a line\n"
    "  --corrections FILE  trigger, station, dead and reversed-channel corrections:\n"
    "                     rows FILE shift|source|kill|flip|receiver VALUE...\n"
    "  --delay-as standard|pretrigger  a positive DELAY as recording begun after\n"
    "                     the shot (default) or as time recorded before it\n"
    "  --cdp-bin SIZE     number the CDPs by the midpoint's distance along the\n"
    "                     line from the first receiver to the last, in bins of SIZE\n"
    "  --pad              pad shorter traces with zeros to the longest\n"
    "  --stack            sum the consecutive files of one source trace by trace\n"
    "                     into one record (32-bit floats, --rev 2 64-bit)\n"
    "  --record-numbers name|order  field record numbers from the file names\n"
    "                     (default; else the position) or 1, 2, ... as given\n"
    "  --check            write nothing: show what each file holds and what would be\n"
    "                     written\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Everything is decided before OUT is touched; every refusal found is told, one\n"
    "line each, and nothing is written. OUT, when a regular file or missing, is\n"
    "written as a temporary file beside it and renamed into place once complete.\n"
    "\n"
    "Exit status: 0 when every sample was read, 3 when OUT was written but some\n"
    "samples are zeros in place of what could not be read, 1 when refused or\n"
    "failed (OUT as it was), 2 for a usage error.\n"
#if defined(_WIN32)
    "See the manual seg2sgy.txt beside seg2sgy.exe.\n";
#else
    "See the manual page seg2sgy(1).\n";
#endif

using cli::UsageError;

struct CommandLine {
    bool help = false, version = false, quiet = false, ibm = false, floats = false, su = false, pad = false, stack = false,
         descale = false, check = false, extensions = false;
    std::optional<std::string> out, revision, dateOrder, map, cdpBin, recordNumbers;
    SurveyOptionTexts survey;
    std::vector<std::string> files;
};

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    const std::vector<cli::OptionSpec> options = {
        {"--help", "-h", &line.help, nullptr},
        {"--version", nullptr, &line.version, nullptr},
        {"--quiet", "-q", &line.quiet, nullptr},
        {"--ibm", nullptr, &line.ibm, nullptr},
        {"--float", nullptr, &line.floats, nullptr},
        {"--su", nullptr, &line.su, nullptr},
        {"--pad", nullptr, &line.pad, nullptr},
        {"--stack", nullptr, &line.stack, nullptr},
        {"--descale", nullptr, &line.descale, nullptr},
        {"--check", nullptr, &line.check, nullptr},
        {"--extensions", nullptr, &line.extensions, nullptr},
        {"--record-numbers", nullptr, nullptr, &line.recordNumbers},
        {"-o", nullptr, nullptr, &line.out},
        {"--rev", nullptr, nullptr, &line.revision},
        {"--units", nullptr, nullptr, &line.survey.units},
        {"--date-order", nullptr, nullptr, &line.dateOrder},
        {"--sources", nullptr, nullptr, &line.survey.sources},
        {"--receivers", nullptr, nullptr, &line.survey.receivers},
        {"--sources-by", nullptr, nullptr, &line.survey.sourcesBy},
        {"--receivers-by", nullptr, nullptr, &line.survey.receiversBy},
        {"--map", nullptr, nullptr, &line.map},
        {"--corrections", nullptr, nullptr, &line.survey.corrections},
        {"--delay-as", nullptr, nullptr, &line.survey.delayAs},
        {"--cdp-bin", nullptr, nullptr, &line.cdpBin},
    };
    std::string error;
    if (!cli::scanOptions(args, options, line.files, error)) throw UsageError{error};
    return line;
}

// A bin is a positive length, finite as a double.
void readCdpBin(const std::string& text, Options& options) {
    const auto size = parseDecimal(text);
    const double bin = size ? toDouble(*size) : 0.0;
    if (!size || size->negative || !(bin > 0) || !std::isfinite(bin))
        throw UsageError{"--cdp-bin takes a bin size above 0, not '" + text + "'"};
    options.cdpBin = bin;
    options.cdpBinText = text;
}

Options optionsOf(const CommandLine& line) {
    Options options;
    options.quiet = line.quiet;
    options.ibm = line.ibm;
    options.floats = line.floats;
    options.su = line.su;
    options.pad = line.pad;
    options.descale = line.descale;
    options.check = line.check;
    options.extensions = line.extensions;
    options.stack = line.stack;
    if (line.recordNumbers) options.numbersInOrder = cli::wordChoice(*line.recordNumbers, "--record-numbers", {"name", "order"}) == 1;
    if (line.revision) options.revision = static_cast<int>(cli::wordChoice(*line.revision, "--rev", {"1", "2"})) + 1;
    // The survey's options in their pieces, so that of two wrong options
    // the same is told first as always.
    readUnits(line.survey, options);
    if (line.dateOrder) {
        options.dateOrder = cli::wordChoice(*line.dateOrder, "--date-order", {"dmy", "mdy"}) == 0 ? DateOrder::DMY : DateOrder::MDY;
    }
    readPositionFiles(line.survey, options);
    cli::needsFileName(line.map, "--map");
    options.map = line.map;
    readCorrectionsFile(line.survey, options);
    cli::needsFileName(line.out, "-o");
    readDelayAs(line.survey, options);
    if (line.cdpBin) readCdpBin(*line.cdpBin, options);
    readRowMatching(line.survey, options);
    if (line.ibm && line.floats) throw UsageError{"--ibm and --float do not go together"};
    if (line.su && (line.ibm || line.revision)) throw UsageError{"--ibm and --rev do not go with --su"};
    if (line.extensions && options.revision != 2) throw UsageError{"--extensions goes with --rev 2"};
    if (line.files.empty()) throw UsageError{"no FILE given"};
    if (!line.out && !line.check) throw UsageError{"no -o OUT given"};
    options.files = platform::WINDOWS ? expandWildcards(line.files) : line.files;
    options.out = line.out.value_or("");
    return options;
}

}  // namespace

int runSeg2sgy(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options options;
    try {
        const CommandLine line = parseCommandLine(args);
        if (line.help || line.version) {
            errno = 0;
            if (line.help) out << USAGE_TEXT;
            else out << "seg2sgy (seg2tav) " << SEG2TAV_VERSION << '\n';
            return cli::outputChecked(EXIT_OK, EXIT_REFUSED, "seg2sgy", out, err);
        }
        options = optionsOf(line);
    } catch (const UsageError& usage) {
        err << cli::usageErrorLine("seg2sgy", usage.text) << "\n";
        return EXIT_USAGE;
    }
    RunPlan plan;
    const bool planned = planRun(options, plan, err);
    if (options.check) {
        errno = 0;
        printCheck(plan, out);
        const int printed = cli::outputChecked(EXIT_OK, EXIT_REFUSED, "seg2sgy", out, err);
        if (printed != EXIT_OK) return printed;
        if (!planned) return EXIT_REFUSED;
        return plan.damaged ? EXIT_DAMAGED : EXIT_OK;
    }
    if (!planned) return EXIT_REFUSED;
    if (platform::pendingStopRequest() != platform::StopRequest::NONE) platform::endByStopRequest(platform::pendingStopRequest());
    return writeRun(plan, err);
}

}  // namespace seg2sgy
