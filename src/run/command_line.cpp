#include "run/command_line.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/number_text.h"
#include "cli/option_scanner.h"
#include "cli/usage_error.h"
#include "core/run_settings.h"
#include "platform/platform.h"

namespace run {

namespace {

// Each enumerator doubles as an index: its value must equal the position of its row in OPTIONS,
// since Given and the error texts in checkValues look rows up by it. A new option goes at the same
// place in both lists.
enum class OptionId {
    PREFIX, EXTENSION, FIRST, LAST, OUTPUT, SSN, SAMPLING, FIRST_CHANNEL, CHANNELS, DELETE,
    KEYWORDS, QUIET, CHECK, HELP, VERSION,
};

struct OptionSpec {
    OptionId id;
    const char* name;
    const char* shortName;  // nullptr: none
    bool takesValue;
    bool isAnswer;  // replaces the dialogue
};

constexpr OptionSpec OPTIONS[] = {
    {OptionId::PREFIX, "--prefix", "-p", true, true},
    {OptionId::EXTENSION, "--extension", "-e", true, true},
    {OptionId::FIRST, "--first", nullptr, true, true},
    {OptionId::LAST, "--last", nullptr, true, true},
    {OptionId::OUTPUT, "--output", "-o", true, true},
    {OptionId::SSN, "--ssn", nullptr, true, true},
    {OptionId::SAMPLING, "--sampling", nullptr, true, true},
    {OptionId::FIRST_CHANNEL, "--first-channel", nullptr, true, true},
    {OptionId::CHANNELS, "--channels", nullptr, true, true},
    {OptionId::DELETE, "--delete", nullptr, false, true},
    {OptionId::KEYWORDS, "--keywords", "-k", true, false},
    {OptionId::QUIET, "--quiet", "-q", false, false},
    {OptionId::CHECK, "--check", nullptr, false, false},
    {OptionId::HELP, "--help", "-h", false, false},
    {OptionId::VERSION, "--version", nullptr, false, false},
};

constexpr std::size_t OPTION_COUNT = sizeof OPTIONS / sizeof OPTIONS[0];

std::string quoted(std::string_view value) { return "\"" + std::string(value) + "\""; }

// All digits after one optional sign, within the signed 16-bit range.
std::optional<std::string> numberError(std::string_view text, std::int16_t& value) {
    std::int64_t number = 0;
    switch (cli::readWholeNumber(text, -32768, 32767, number)) {
    case cli::WholeNumberFault::NOT_A_NUMBER: return quoted(text) + " is not a whole number";
    case cli::WholeNumberFault::OUT_OF_RANGE: return quoted(text) + " lies outside -32768 to 32767";
    case cli::WholeNumberFault::NONE: break;
    }
    value = static_cast<std::int16_t>(number);
    return std::nullopt;
}

struct Given {
    bool flags[OPTION_COUNT] = {};
    std::optional<std::string> values[OPTION_COUNT];
    bool anyAnswer = false;

    bool has(OptionId id) const { return flags[index(id)] || values[index(id)]; }
    std::string_view value(OptionId id) const {
        const auto& given = values[index(id)];
        return given ? platform::withoutPastedQuotes(*given) : std::string_view();
    }
    static std::size_t index(OptionId id) { return static_cast<std::size_t>(id); }
};

// The scanner's fault in seg2tav's words.
std::string faultText(const cli::ScanResult& scan) {
    switch (scan.fault) {
    case cli::ScanFault::NONE: return {};
    case cli::ScanFault::UNKNOWN_OPTION: return "unknown option " + scan.name;
    case cli::ScanFault::UNEXPECTED_WORD:
        return "unexpected argument " + quoted(scan.word) + " (every value follows its option)";
    case cli::ScanFault::GIVEN_TWICE: return std::string(scan.option->name) + ": given twice";
    case cli::ScanFault::NEEDS_VALUE: return std::string(scan.option->name) + ": a value is needed";
    case cli::ScanFault::TAKES_NO_VALUE: return std::string(scan.option->name) + ": takes no value";
    }
    return {};
}

std::string failure(OptionId id, const std::string& reason) {
    return std::string(OPTIONS[Given::index(id)].name) + ": " + reason;
}

// The numbers, --first and --last into first and last; empty when all pass.
std::string checkNumbers(const Given& given, core::RunSettings& settings, std::int16_t& first, std::int16_t& last) {
    struct NumberOption {
        OptionId id;
        std::int16_t* field;
    };
    const NumberOption numbers[] = {
        {OptionId::FIRST, &first},
        {OptionId::LAST, &last},
        {OptionId::SSN, &settings.startSsn},
        {OptionId::SAMPLING, &settings.resampleFactor},
        {OptionId::FIRST_CHANNEL, &settings.firstChannel},
        {OptionId::CHANNELS, &settings.channelCount},
    };
    if (given.anyAnswer) settings.startSsn = 1;  // the default when no --ssn comes
    for (const NumberOption& number : numbers) {
        if (!given.has(number.id)) continue;
        if (const auto error = numberError(given.value(number.id), *number.field)) return failure(number.id, *error);
    }
    if (given.has(OptionId::SAMPLING) && settings.resampleFactor != 1 && settings.resampleFactor != 2 &&
        settings.resampleFactor != 4)
        return failure(OptionId::SAMPLING, quoted(given.value(OptionId::SAMPLING)) + " is not 1, 2 or 4");
    return {};
}

std::string checkExtension(const Given& given, core::RunSettings& settings) {
    if (!given.has(OptionId::EXTENSION)) return {};
    const std::string_view extension = given.value(OptionId::EXTENSION);
    if (extension.size() > 4)
        return failure(OptionId::EXTENSION, quoted(extension) + " has more than 4 characters with its period");
    if (!extension.empty() && extension[0] != '.')
        return failure(OptionId::EXTENSION, quoted(extension) + " does not begin with a period");
    settings.extension = std::string(extension);
    return {};
}

// --first and --last go together, as wide as each other, ascending.
std::string checkFileNumbers(const Given& given, core::RunSettings& settings, std::int16_t first, std::int16_t last) {
    if (given.has(OptionId::FIRST) != given.has(OptionId::LAST)) {
        return given.has(OptionId::FIRST) ? failure(OptionId::LAST, "needed with --first")
                                          : failure(OptionId::FIRST, "needed with --last");
    }
    if (!given.has(OptionId::FIRST)) return {};
    const std::string_view firstText = given.value(OptionId::FIRST);
    const std::string_view lastText = given.value(OptionId::LAST);
    if (firstText.size() != lastText.size())
        return failure(OptionId::LAST, quoted(lastText) + " is not as wide as --first " + quoted(firstText) +
                                           " (write the leading zeros)");
    if (last < first)
        return failure(OptionId::LAST, quoted(lastText) + " is below --first " + quoted(firstText) +
                                           " (numbers ascend)");
    settings.startText = std::string(firstText);
    settings.endText = std::string(lastText);
    settings.startNumber = first;
    settings.endNumber = last;
    return {};
}

// The prefix, the output and the keyword file.
std::string checkNames(const Given& given, core::RunSettings& settings) {
    if (given.has(OptionId::PREFIX)) settings.prefix = std::string(given.value(OptionId::PREFIX));
    else if (given.anyAnswer) return failure(OptionId::PREFIX, "needed when the answers are given as options");

    if (given.has(OptionId::OUTPUT)) {
        if (given.value(OptionId::OUTPUT).empty()) return failure(OptionId::OUTPUT, "an empty file name");
        settings.outputName = std::string(given.value(OptionId::OUTPUT));
    } else if (given.anyAnswer && !given.has(OptionId::CHECK)) {
        return failure(OptionId::OUTPUT, "needed when the answers are given as options (except with --check)");
    }

    if (given.has(OptionId::KEYWORDS)) {
        if (given.value(OptionId::KEYWORDS).empty()) return failure(OptionId::KEYWORDS, "an empty file name");
        settings.keywordFile = std::string(given.value(OptionId::KEYWORDS));
    }
    return {};
}

// The checks of the values in their order, each naming its option; empty
// when all pass.
std::string checkValues(const Given& given, core::RunSettings& settings) {
    std::int16_t first = 0;
    std::int16_t last = 0;
    std::string error = checkNumbers(given, settings, first, last);
    if (error.empty()) error = checkExtension(given, settings);
    if (error.empty()) error = checkFileNumbers(given, settings, first, last);
    if (error.empty()) error = checkNames(given, settings);
    if (!error.empty()) return error;
    if (given.has(OptionId::DELETE)) settings.deleteAnswer = "y";
    settings.quiet = given.has(OptionId::QUIET);
    settings.check = given.has(OptionId::CHECK);
    settings.answersFromOptions = given.anyAnswer;
    return {};
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv, core::RunSettings& settings) {
    CommandLine result;
    const auto usageError = [&result](const std::string& line) {
        result.action = CommandLineAction::USAGE_ERROR;
        result.error = cli::usageErrorLine("seg2tav", line);
        return result;
    };
    Given given;
    std::vector<cli::OptionSpec> specs;
    for (const OptionSpec& option : OPTIONS) {
        const std::size_t index = Given::index(option.id);
        const bool atOnce = option.id == OptionId::HELP || option.id == OptionId::VERSION;
        specs.push_back({option.name, option.shortName, option.takesValue ? nullptr : &given.flags[index],
                         option.takesValue ? &given.values[index] : nullptr, atOnce});
    }
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    std::vector<std::string> operands;  // none: every word is an option or its value
    const cli::ScanResult scan = cli::scanOptions(args, specs, operands, cli::ScanMode::OPTIONS_ONLY);
    if (scan.fault != cli::ScanFault::NONE) return usageError(faultText(scan));
    if (scan.option != nullptr) {
        const bool help = scan.option == &specs[Given::index(OptionId::HELP)];
        result.action = help ? CommandLineAction::HELP : CommandLineAction::VERSION;
        return result;
    }
    for (const OptionSpec& option : OPTIONS) given.anyAnswer = given.anyAnswer || (option.isAnswer && given.has(option.id));
    const std::string error = checkValues(given, settings);
    if (!error.empty()) return usageError(error);
    return result;
}

const char* usageText() {
    return "Usage: seg2tav [--keywords FILE] [--quiet] [--check]\n"
           "       seg2tav --prefix P [--extension E] [--first N --last N] --output FILE\n"
           "               [--ssn N] [--sampling 1|2|4] [--first-channel N] [--channels N]\n"
           "               [--delete] [--keywords FILE] [--quiet] [--check]\n"
           "Converts a numbered series of SEG-2 files (SEG00001.DAT, SEG00002.DAT, ...)\n"
           "into one TAV SEG-Y file of 32-bit float records, appended to the file named.\n"
           "Without answer options it asks, one line each, for the PREFIX, the EXTENSION,\n"
           "the STARTING and ENDING numbers (with their leading zeros), a confirmation,\n"
           "the output file, the starting source sequence number, the resampling\n"
           "(1, 2 or 4), a first channel number and a channel count (0: as recorded) and\n"
           "whether to delete the inputs (y/n). Answers may be piped in: seg2tav < answers\n"
           "Answer options replace the whole dialogue:\n"
           "  -p, --prefix P        first part of every input name (required, may be \"\")\n"
           "  -e, --extension E     last part, with its period, at most 4 characters\n"
           "      --first N         first file number, written with its leading zeros\n"
           "      --last N          last file number, as wide as --first, not below it;\n"
           "                        with neither, one file: P + E\n"
           "  -o, --output FILE     the TAV file to append to (required but with --check)\n"
           "      --ssn N           source sequence number of the first file (1)\n"
           "      --sampling 1|2|4  keep every sample, every 2nd or every 4th (1)\n"
           "      --first-channel N number the channels from N (0: as recorded)\n"
           "      --channels N      channel count in header word 2 (0: as recorded)\n"
           "      --delete          delete each input once it is converted in full\n"
           "Numbers: digits with an optional sign, -32768 to 32767.\n"
           "With the dialogue or the answer options:\n"
           "  -k, --keywords FILE   use exactly this keyword file, no search\n"
           "  -q, --quiet           leave out the per-trace progress (trace-N-)\n"
           "      --check           read and interpret every file but write and delete\n"
           "                        nothing; end with the descriptor keywords met\n"
           "  -h, --help            this text;  --version  the version\n"
           "The keyword file tavKEYWO.RD is otherwise looked for in the current directory,\n"
           "then in each directory of PATH (the exact name first, then other letter cases),\n"
#if defined(_WIN32)
           "and last beside seg2tav.exe, where the zip puts the example one; a file\n"
           "found there is named in a line.\n"
#else
           "and last where the installed program keeps the example one; a file found\n"
           "there is named in a line.\n"
#endif
           "Exit status: 0 a complete run; 3 a complete run in which reads failed (those\n"
           "files were kept, their missing samples are 0: run them again); 1 bad input\n"
           "data, a failed write, no keyword file, an output file that cannot be opened,\n"
           "answers that end early, or a run that opened none of its files (an output\n"
           "file the run made and wrote no record into is removed); 255 a bad trace\n"
           "pointer, a bad string length in a file descriptor block, or memory short;\n"
           "2 a usage error (one line on standard error).\n"
#if defined(_WIN32)
           "See the manual seg2tav.txt beside seg2tav.exe.\n";
#else
           "See the manual page seg2tav(1).\n";
#endif
}

}  // namespace run
