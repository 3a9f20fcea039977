#include "run/command_line.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "core/run_settings.h"
#include "platform/platform.h"

namespace {

enum class OptionId {
    PREFIX, EXTENSION, FIRST, LAST, OUTPUT, SSN, SAMPLING, FIRST_CHANNEL, CHANNELS, DELETE,
    KEYWORDS, QUIET, CHECK, HELP, VERSION,
};

struct OptionSpec {
    OptionId id;
    const char* name;
    char shortName;    // 0: none
    bool takesValue;
    bool isAnswer;     // replaces the dialogue
};

constexpr OptionSpec OPTIONS[] = {
    {OptionId::PREFIX, "prefix", 'p', true, true},
    {OptionId::EXTENSION, "extension", 'e', true, true},
    {OptionId::FIRST, "first", 0, true, true},
    {OptionId::LAST, "last", 0, true, true},
    {OptionId::OUTPUT, "output", 'o', true, true},
    {OptionId::SSN, "ssn", 0, true, true},
    {OptionId::SAMPLING, "sampling", 0, true, true},
    {OptionId::FIRST_CHANNEL, "first-channel", 0, true, true},
    {OptionId::CHANNELS, "channels", 0, true, true},
    {OptionId::DELETE, "delete", 0, false, true},
    {OptionId::KEYWORDS, "keywords", 'k', true, false},
    {OptionId::QUIET, "quiet", 'q', false, false},
    {OptionId::CHECK, "check", 0, false, false},
    {OptionId::HELP, "help", 'h', false, false},
    {OptionId::VERSION, "version", 0, false, false},
};

constexpr std::size_t OPTION_COUNT = sizeof OPTIONS / sizeof OPTIONS[0];

const OptionSpec* findLong(std::string_view name) {
    for (const OptionSpec& option : OPTIONS)
        if (name == option.name) return &option;
    return nullptr;
}

const OptionSpec* findShort(char name) {
    for (const OptionSpec& option : OPTIONS)
        if (option.shortName != 0 && option.shortName == name) return &option;
    return nullptr;
}

std::string quoted(std::string_view value) { return "\"" + std::string(value) + "\""; }

std::string optionName(const OptionSpec& option) { return std::string("--") + option.name; }

// All digits after one optional sign, within the signed 16-bit range.
std::optional<std::string> numberError(std::string_view text, std::int16_t& value) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return quoted(text) + " is not a whole number";
    long magnitude = 0;
    for (const char c : digits) {
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > 32768) break;
    }
    const long signedValue = negative ? -magnitude : magnitude;
    if (signedValue < -32768 || signedValue > 32767) return quoted(text) + " lies outside -32768 to 32767";
    value = static_cast<std::int16_t>(signedValue);
    return std::nullopt;
}

struct Given {
    bool seen[OPTION_COUNT] = {};
    std::string_view values[OPTION_COUNT];
    bool anyAnswer = false;

    bool has(OptionId id) const { return seen[static_cast<std::size_t>(id)]; }
    std::string_view value(OptionId id) const { return values[static_cast<std::size_t>(id)]; }
};

// The checks of the values, each naming its option; empty when all pass.
std::string checkValues(const Given& given, RunSettings& settings) {
    const auto fail = [](OptionId id, const std::string& reason) {
        return optionName(OPTIONS[static_cast<std::size_t>(id)]) + ": " + reason;
    };
    struct NumberOption {
        OptionId id;
        std::int16_t* field;
    };
    std::int16_t first = 0;
    std::int16_t last = 0;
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
        if (const auto error = numberError(given.value(number.id), *number.field)) return fail(number.id, *error);
    }
    if (given.has(OptionId::SAMPLING) && settings.resampleFactor != 1 && settings.resampleFactor != 2 &&
        settings.resampleFactor != 4)
        return fail(OptionId::SAMPLING, quoted(given.value(OptionId::SAMPLING)) + " is not 1, 2 or 4");

    if (given.has(OptionId::EXTENSION)) {
        const std::string_view extension = given.value(OptionId::EXTENSION);
        if (extension.size() > 4)
            return fail(OptionId::EXTENSION, quoted(extension) + " has more than 4 characters with its period");
        if (!extension.empty() && extension[0] != '.')
            return fail(OptionId::EXTENSION, quoted(extension) + " does not begin with a period");
        settings.extension = std::string(extension);
    }

    if (given.has(OptionId::FIRST) != given.has(OptionId::LAST)) {
        return given.has(OptionId::FIRST) ? fail(OptionId::LAST, "needed with --first")
                                          : fail(OptionId::FIRST, "needed with --last");
    }
    if (given.has(OptionId::FIRST)) {
        const std::string_view firstText = given.value(OptionId::FIRST);
        const std::string_view lastText = given.value(OptionId::LAST);
        if (firstText.size() != lastText.size())
            return fail(OptionId::LAST, quoted(lastText) + " is not as wide as --first " + quoted(firstText) +
                                            " (write the leading zeros)");
        if (last < first)
            return fail(OptionId::LAST, quoted(lastText) + " is below --first " + quoted(firstText) +
                                            " (numbers ascend)");
        settings.startText = std::string(firstText);
        settings.endText = std::string(lastText);
        settings.startNumber = first;
        settings.endNumber = last;
    }

    if (given.has(OptionId::PREFIX)) settings.prefix = std::string(given.value(OptionId::PREFIX));
    else if (given.anyAnswer) return fail(OptionId::PREFIX, "needed when the answers are given as options");

    if (given.has(OptionId::OUTPUT)) {
        if (given.value(OptionId::OUTPUT).empty()) return fail(OptionId::OUTPUT, "an empty file name");
        settings.outputName = std::string(given.value(OptionId::OUTPUT));
    } else if (given.anyAnswer && !given.has(OptionId::CHECK)) {
        return fail(OptionId::OUTPUT, "needed when the answers are given as options (except with --check)");
    }

    if (given.has(OptionId::DELETE)) settings.deleteAnswer = "y";
    if (given.has(OptionId::KEYWORDS)) {
        if (given.value(OptionId::KEYWORDS).empty()) return fail(OptionId::KEYWORDS, "an empty file name");
        settings.keywordFile = std::string(given.value(OptionId::KEYWORDS));
    }
    settings.quiet = given.has(OptionId::QUIET);
    settings.check = given.has(OptionId::CHECK);
    settings.answersFromOptions = given.anyAnswer;
    return {};
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv, RunSettings& settings) {
    CommandLine result;
    const auto usageError = [&result](const std::string& line) {
        result.action = CommandLineAction::USAGE_ERROR;
        result.error = "seg2tav: " + line;
        return result;
    };
    Given given;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const OptionSpec* option = nullptr;
        std::optional<std::string_view> inlineValue;
        if (argument.size() > 2 && argument.substr(0, 2) == "--") {
            const std::size_t equals = argument.find('=');
            option = findLong(argument.substr(2, equals == std::string_view::npos ? std::string_view::npos : equals - 2));
            if (equals != std::string_view::npos) inlineValue = argument.substr(equals + 1);
            if (option == nullptr) return usageError("unknown option " + std::string(argument.substr(0, equals)));
        } else if (argument.size() == 2 && argument[0] == '-' && argument[1] != '-') {
            option = findShort(argument[1]);
            if (option == nullptr) return usageError("unknown option " + std::string(argument));
        } else {
            return usageError("unexpected argument " + quoted(argument) + " (every value follows its option)");
        }
        const std::string name = optionName(*option);
        if (option->id == OptionId::HELP) {
            result.action = CommandLineAction::HELP;
            return result;
        }
        if (option->id == OptionId::VERSION) {
            result.action = CommandLineAction::VERSION;
            return result;
        }
        const auto index = static_cast<std::size_t>(option - OPTIONS);
        if (given.seen[index]) return usageError(name + ": given twice");
        std::string_view value;
        if (option->takesValue) {
            if (inlineValue) value = *inlineValue;
            else if (i + 1 < argc) value = argv[++i];
            else return usageError(name + ": a value is needed");
        } else if (inlineValue) {
            return usageError(name + ": takes no value");
        }
        given.seen[index] = true;
        given.values[index] = platform::withoutPastedQuotes(value);
        given.anyAnswer = given.anyAnswer || option->isAnswer;
    }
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
