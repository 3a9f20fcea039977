#include "tavinfo/command_line.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

#include "platform/platform.h"
#include "segy/output_path.h"
#include "tavfile/option_scanner.h"
#include "tavinfo/header_listing.h"
#include "tavinfo/shot_plot.h"
#include "tavinfo/summary.h"

#ifndef TAVINFO_VERSION
// Stands in when the build passes no version, and --version then prints this word.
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
#if TAVINFO_PLOTS
    "Inspect, check and plot a TAV SEG-Y file written by seg2tav.\n"
#else
    "Inspect and check a TAV SEG-Y file written by seg2tav (this build has no plots).\n"
#endif
    "\n"
    "With no mode option, walk FILE record by record and print a summary: records,\n"
    "file numbers and SSNs, traces per shot, sample counts and intervals, trace\n"
    "kinds, float marks, last-trace flags and sample statistics.\n"
    "\n"
    "  --headers            list header words, one line per record\n"
    "    --words LIST       words to list, e.g. 2,6,58-60\n"
    "                       (default 2,6,8,14,15,58,59,88,92)\n"
    "    --records RANGE    records to list, e.g. 1-10, 5 or 5- (from 1)\n"
    "    --csv              comma-separated, with a header row\n"
#if TAVINFO_PLOTS
    "  --plot OUT.png       draw one shot record as a wiggle-trace PNG\n"
    "    --ssn S            the shot with source sequence number S\n"
    "                       (default: the first SSN in FILE)\n"
    "    --file N           the records of input file number N (word 6)\n"
    "    --normalize MODE   trace (default): each trace to its own peak;\n"
    "                       shot: all traces to the peak of the shot\n"
    "    --width W          picture width in pixels (default 1200)\n"
    "    --height H         picture height in pixels (default 800)\n"
#else
    "  --plot OUT.png       not in this build: it has no plots (they need cairo)\n"
#endif
    "  --help               show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "Exit status: 0 when FILE walks cleanly (an empty file included) and the\n"
    "output was written, 1 when FILE does not walk cleanly or cannot be read, or\n"
    "standard output or the picture cannot be written, 2 for a usage error or a\n"
    "picture that would overwrite FILE.\n"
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
    std::optional<std::string> records;
    bool csv = false;
    std::optional<std::string> ssn;
    std::optional<std::string> fileNumber;
    std::optional<std::string> normalize;
    std::optional<std::string> width;
    std::optional<std::string> height;
    std::vector<std::string> files;
};

// Carries the message up to runTavinfo, which adds the program name and the hint to --help. It
// does not derive from std::exception, so a handler for that type would let it pass.
struct UsageError {
    std::string text;
};

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    const std::vector<tavfile::OptionSpec> options = {
        {"--help", "-h", &line.help, nullptr},
        {"--version", nullptr, &line.version, nullptr},
        {"--headers", nullptr, &line.headers, nullptr},
        {"--csv", nullptr, &line.csv, nullptr},
        {"--plot", nullptr, nullptr, &line.plotPath},
        {"--words", nullptr, nullptr, &line.words},
        {"--records", nullptr, nullptr, &line.records},
        {"--ssn", nullptr, nullptr, &line.ssn},
        {"--file", nullptr, nullptr, &line.fileNumber},
        {"--normalize", nullptr, nullptr, &line.normalize},
        {"--width", nullptr, nullptr, &line.width},
        {"--height", nullptr, nullptr, &line.height},
    };
    std::string error;
    if (!tavfile::scanOptions(args, options, line.files, error)) throw UsageError{error};
    return line;
}

// A decimal integer from low to high, or a usage error naming the option.
[[maybe_unused]] int parseInteger(const std::string& text, const char* option, long low, long high) {
    std::string error;
    const auto value = tavfile::parseOptionInteger(text, option, low, high, error);
    if (!value) throw UsageError{error};
    // The cast keeps the value only while low and high themselves fit an int, which the callers
    // must see to.
    return static_cast<int>(*value);
}

void checkModeOptions(const CommandLine& line) {
    if (line.headers && line.plotPath) throw UsageError{"--headers and --plot cannot be combined"};
    if (!line.headers && (line.words || line.records || line.csv)) {
        throw UsageError{"--words, --records and --csv go with --headers"};
    }
    if (!line.plotPath && (line.ssn || line.fileNumber || line.normalize || line.width || line.height)) {
        throw UsageError{"--ssn, --file, --normalize, --width and --height go with --plot"};
    }
    if (line.ssn && line.fileNumber) throw UsageError{"--ssn and --file cannot be combined"};
    if (line.files.empty()) throw UsageError{"no FILE given"};
    if (line.files.size() > 1) throw UsageError{"one FILE only, got '" + line.files[1] + "' too"};
}

// Opens the file for the walk, or says why it cannot.
bool openInput(const std::string& path, std::ifstream& in, std::int64_t& size, std::ostream& err) {
    platform::FileStatus status;
    const bool known = !platform::pathStatus(path, status);
    // On some systems a directory opens like a file and fails only at the first read, so it is
    // turned away here with a clear message.
    if (known && status.type == platform::FileType::DIRECTORY) {
        err << "tavinfo: " << path << ": is a directory\n";
        return false;
    }
    in.open(path, std::ios::binary);
    if (!in) {
        err << "tavinfo: cannot open " << path << ": " << std::strerror(errno) << '\n';
        return false;
    }
    // -1 stands for a size that is not known, as with a pipe, a device or a path whose status
    // could not be had. openRecognized takes it as the sign not to read ahead.
    size = known && status.type == platform::FileType::REGULAR ? status.size : -1;
    return true;
}

// Whether both paths name one existing file, symbolic links followed.
[[maybe_unused]] bool sameFile(const std::string& a, const std::string& b) {
    platform::FileStatus first, second;
    // Comparing identities instead of names matches "a" with "./a" or with a link to it. A path
    // that cannot be looked up, such as a picture not yet written, gives false.
    return !platform::pathStatus(a, first) && !platform::pathStatus(b, second) && first.identity == second.identity;
}

// The summary, QC and listing modes call this after printing, so what was found before the fault
// is still shown.
int reportFault(const WalkResult& walk, const std::string& path, std::ostream& err) {
    if (walk.clean()) return EXIT_OK;
    err << "tavinfo: " << path << ": " << describeFault(walk) << '\n';
    return EXIT_BAD_FILE;
}

int runSummary(const std::string& path, std::ostream& out, std::ostream& err) {
    std::ifstream in;
    std::int64_t size = -1;
    if (!openInput(path, in, size, err)) return EXIT_BAD_FILE;
    TavSummary summary = summarizeTavFile(in);
    summary.fileBytes = size;
    printSummary(out, summary, path);
    return reportFault(summary.walk, path, err);
}

int runHeaders(const CommandLine& line, std::ostream& out, std::ostream& err) {
    std::string error;
    std::vector<int> words = DEFAULT_LISTED_WORDS;
    if (line.words) {
        const auto parsed = parseWordList(*line.words, error);
        if (!parsed) throw UsageError{error};
        words = *parsed;
    }
    RecordRange range;
    if (line.records) {
        const auto parsed = parseRecordRange(*line.records, error);
        if (!parsed) throw UsageError{error};
        range = *parsed;
    }
    const std::string& path = line.files.front();
    std::ifstream in;
    std::int64_t size = -1;
    if (!openInput(path, in, size, err)) return EXIT_BAD_FILE;
    const WalkResult walk = listHeaders(in, out, words, range, line.csv ? ListingStyle::CSV : ListingStyle::ALIGNED);
    return reportFault(walk, path, err);
}

#if TAVINFO_PLOTS
int runPlot(const CommandLine& line, std::ostream& out, std::ostream& err) {
    ShotSelection selection;
    if (line.ssn) selection = {ShotChoice::SSN, static_cast<std::int16_t>(parseInteger(*line.ssn, "--ssn", -32768, 32767))};
    if (line.fileNumber) {
        selection = {ShotChoice::FILE_NUMBER,
                     static_cast<std::int16_t>(parseInteger(*line.fileNumber, "--file", -32768, 32767))};
    }
    PlotOptions options;
    if (line.normalize) {
        if (*line.normalize == "trace") options.normalization = Normalization::TRACE;
        else if (*line.normalize == "shot") options.normalization = Normalization::SHOT;
        else throw UsageError{"--normalize takes 'trace' or 'shot', not '" + *line.normalize + "'"};
    }
    if (line.width) options.width = parseInteger(*line.width, "--width", MIN_PLOT_SIDE, MAX_PLOT_SIDE);
    if (line.height) options.height = parseInteger(*line.height, "--height", MIN_PLOT_SIDE, MAX_PLOT_SIDE);

    const std::string& path = line.files.front();
    if (sameFile(path, *line.plotPath)) {
        err << "tavinfo: the picture " << *line.plotPath << " would overwrite the input file " << path << '\n';
        return EXIT_USAGE;
    }
    options.title = segy::baseNameOf(path);
    std::ifstream in;
    std::int64_t size = -1;
    if (!openInput(path, in, size, err)) return EXIT_BAD_FILE;
    const ShotGather gather = collectShot(in, selection, options);
    if (gather.traces.empty()) {
        if (!gather.walk.clean()) return reportFault(gather.walk, path, err);
        err << "tavinfo: " << path << ": ";
        if (selection.choice == ShotChoice::SSN) err << "no records with SSN " << selection.value << '\n';
        else if (selection.choice == ShotChoice::FILE_NUMBER) err << "no records of file number " << selection.value << '\n';
        else err << "no records to plot\n";
        return EXIT_BAD_FILE;
    }
    std::string error;
    if (!plotShot(gather, options, *line.plotPath, error)) {
        err << "tavinfo: " << error << '\n';
        return EXIT_BAD_FILE;
    }
    out << "Wrote " << *line.plotPath << " (" << options.width << " x " << options.height << "): "
        << gather.traces.size() << (gather.traces.size() == 1 ? " trace" : " traces") << " of SSN "
        << gather.traces.front().ssn << '\n';
    return reportFault(gather.walk, path, err);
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
    return runSummary(line.files.front(), out, err);
}

// Status 0 promises the asked output was written, so a full disk or a closed
// pipe on standard output is a failure too.
int outputChecked(int status, std::ostream& out, std::ostream& err) {
    // Buffered text may not have met the full disk or closed pipe yet; flushing brings such a
    // failure out while the status can still change.
    out.flush();
    if (out) return status;
    // Taken before the message is written, because writing to err may itself change errno. It
    // stays 0 when no call gave a reason, and the message then ends without one.
    const int reason = errno;
    err << "tavinfo: cannot write standard output";
    if (reason != 0) err << ": " << std::strerror(reason);
    err << '\n';
    return EXIT_BAD_FILE;
}

}  // namespace

// The words in args must not include the program name, which would be taken for a FILE. A
// UsageError may come late, after the input was opened, and goes straight to the handler without
// passing outputChecked.
int runTavinfo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        const CommandLine line = parseCommandLine(args);
        return outputChecked(runMode(line, out, err), out, err);
    } catch (const UsageError& usage) {
        err << "tavinfo: " << usage.text << "\nTry 'tavinfo --help' for more information.\n";
        return EXIT_USAGE;
    }
}

}  // namespace tavinfo
