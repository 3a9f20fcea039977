#include "tav2segy/program.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "cli/option_scanner.h"
#include "cli/option_values.h"
#include "cli/output_check.h"
#include "cli/usage_error.h"
#include "tav2segy/segy_export.h"

namespace tav2segy {

namespace {

const char* const USAGE_TEXT =
    "Usage: tav2segy [OPTION]... IN.tav OUT\n"
    "Export a TAV SEG-Y file written by seg2tav as a standard SEG-Y revision 1\n"
    "file (big-endian, 3200-byte textual and 400-byte binary header, IEEE floats)\n"
    "or as a Seismic Unix file. OUT - writes to standard output.\n"
    "\n"
    "  --su               Seismic Unix: little-endian trace headers and samples,\n"
    "                     no file headers\n"
    "  --ibm              IBM floats (format code 1) instead of IEEE (code 5)\n"
    "  --ascii            textual header in ASCII instead of EBCDIC: outside\n"
    "                     revision 1, which has EBCDIC only (revision 2 allows it)\n"
    "  --units UNIT       metres (default) or feet: the unit of the coordinates,\n"
    "                     for the binary header's measurement system\n"
    "  --map FILE         the field map to use (default: the built-in map, the\n"
    "                     same as the installed tav2segy.map)\n"
    "  --pad              pad shorter traces with zeros to the longest\n"
    "  --ssn S            export only the records with source sequence number S\n"
    "  --file N           export only the records of input file number N (word 6)\n"
    "  --records RANGE    export only records RANGE, e.g. 1-10, 5 or 5- (from 1)\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "OUT, when a regular file or missing, is written as a temporary file beside\n"
    "it and renamed into place once complete; on a failure before the rename it\n"
    "stays as it was. An existing OUT that you may not write is refused.\n"
    "\n"
    "Exit status: 0 when OUT was written, 1 when IN does not walk cleanly, cannot\n"
    "be exported or OUT cannot be written, 2 for a usage error.\n"
#if defined(_WIN32)
    "See the manual tav2segy.txt beside tav2segy.exe.\n";
#else
    "See the manual page tav2segy(1).\n";
#endif

using cli::UsageError;

struct CommandLine {
    bool help = false, version = false, su = false, ibm = false, ascii = false, pad = false;
    std::optional<std::string> map, ssn, fileNumber, records, units;
    std::vector<std::string> files;
};

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    const std::vector<cli::OptionSpec> options = {
        {"--help", "-h", &line.help, nullptr},
        {"--version", nullptr, &line.version, nullptr},
        {"--su", nullptr, &line.su, nullptr},
        {"--ibm", nullptr, &line.ibm, nullptr},
        {"--ascii", nullptr, &line.ascii, nullptr},
        {"--pad", nullptr, &line.pad, nullptr},
        {"--map", nullptr, nullptr, &line.map},
        {"--ssn", nullptr, nullptr, &line.ssn},
        {"--file", nullptr, nullptr, &line.fileNumber},
        {"--records", nullptr, nullptr, &line.records},
        {"--units", nullptr, nullptr, &line.units},
    };
    std::string error;
    if (!cli::scanOptions(args, options, line.files, error)) throw UsageError{error};
    return line;
}

std::int16_t parseWordValue(const std::string& text, const char* option) {
    std::string error;
    const auto value = cli::parseOptionInteger(text, option, -32768, 32767, error);
    if (!value) throw UsageError{error};
    return static_cast<std::int16_t>(*value);
}

// Reads the map file; false with one line said when it cannot be used.
bool loadMap(const std::string& path, ExportOptions& options, std::ostream& err) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    if (file) text << file.rdbuf();
    if (!file || file.bad()) {
        err << "tav2segy: cannot read the map " << path << ": " << std::strerror(errno) << '\n';
        return false;
    }
    MapError error;
    auto map = parseFieldMap(text.str(), error);
    if (!map) {
        err << "tav2segy: " << path << ": line " << error.line << ": " << error.text << '\n';
        return false;
    }
    options.map = std::move(*map);
    options.mapName = path;
    return true;
}

// Seismic Unix keeps its own fields (d1, f1, d2, f2, ungpow, ...) in bytes
// 181-240: a map given for SU must not write there.
bool suKeepsItsOwnFields(const ExportOptions& options, std::ostream& err) {
    for (const FieldEntry& entry : options.map.entries) {
        if (entry.field.start >= segy::SU_OWN_FIRST_BYTE) {
            err << "tav2segy: " << options.mapName << ": line " << entry.line << ": bytes " << entry.field.start << "-"
                << entry.field.last() << " (" << entry.field.name
                << ") hold Seismic Unix's own fields with --su; map that word elsewhere\n";
            return false;
        }
    }
    return true;
}

void leaveOutSuOwnFields(FieldMap& map) {
    std::erase_if(map.entries, [](const FieldEntry& entry) { return entry.field.start >= segy::SU_OWN_FIRST_BYTE; });
}

// The options checked and read into options, but the map.
void readOptions(const CommandLine& line, ExportOptions& options) {
    if (line.su && (line.ascii || line.ibm)) throw UsageError{"--ascii and --ibm do not go with --su"};
    if (line.su && line.units) throw UsageError{"--units does not go with --su: SU has no binary header"};
    if (line.units) cli::wordChoice(*line.units, "--units", {"metres", "feet"});
    if (line.ssn && line.fileNumber) throw UsageError{"--ssn and --file cannot be combined"};
    if (line.files.size() < 2) throw UsageError{line.files.empty() ? "no IN and OUT given" : "no OUT given"};
    if (line.files.size() > 2) throw UsageError{"one IN and one OUT only, got '" + line.files[2] + "' too"};
    options.format = line.su ? OutputFormat::SU : OutputFormat::SEGY;
    options.ibm = line.ibm;
    options.ascii = line.ascii;
    options.pad = line.pad;
    if (line.units == "feet") options.units = LengthUnit::FEET;
    if (line.ssn) options.ssn = parseWordValue(*line.ssn, "--ssn");
    if (line.fileNumber) options.fileNumber = parseWordValue(*line.fileNumber, "--file");
    if (line.records) {
        std::string error;
        options.records = tavfile::parseRecordRange(*line.records, error);
        if (!options.records) throw UsageError{error};
    }
    cli::needsFileName(line.map, "--map");
}

// The map given or the built-in one, fitted to the format; the exit status
// when it cannot be used, said on err.
std::optional<int> readMap(const CommandLine& line, ExportOptions& options, std::ostream& err) {
    if (line.map) {
        if (!loadMap(*line.map, options, err)) return EXIT_BAD_FILE;
    } else {
        MapError error;
        auto map = parseFieldMap(defaultMapText(), error);
        if (!map) {
            err << "tav2segy: the built-in map, line " << error.line << ": " << error.text << '\n';
            return EXIT_BAD_FILE;
        }
        options.map = std::move(*map);
    }
    if (options.format == OutputFormat::SU) {
        if (line.map && !suKeepsItsOwnFields(options, err)) return EXIT_USAGE;
        if (!line.map) leaveOutSuOwnFields(options.map);
    }
    return std::nullopt;
}

}  // namespace

int runTav2segy(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    ExportOptions options;
    try {
        const CommandLine line = parseCommandLine(args);
        if (line.help || line.version) {
            errno = 0;
            if (line.help) out << USAGE_TEXT;
            else out << "tav2segy (seg2tav) " << SEG2TAV_VERSION << '\n';
            return cli::outputChecked(EXIT_OK, EXIT_BAD_FILE, "tav2segy", out, err);
        }
        readOptions(line, options);
        if (const auto failed = readMap(line, options, err)) return *failed;
        return exportTavFile(line.files[0], line.files[1], options, err);
    } catch (const UsageError& usage) {
        err << cli::usageErrorLine("tav2segy", usage.text) << "\n";
        return EXIT_USAGE;
    }
}

}  // namespace tav2segy
