#pragma once
// The command-line scanning every program uses: GNU-style long options,
// "--name=value" or "--name value", and short ones of their own. The
// scanner says what went wrong; each program words it its own way.
#include <optional>
#include <string>
#include <vector>

namespace cli {

// One option: exactly one of flag and value is set. shortName may be null.
// An option answered at once (seg2tav's --help, --version) ends the scan
// where it stands, the words after it unread.
struct OptionSpec {
    const char* name;
    const char* shortName;
    bool* flag;
    std::optional<std::string>* value;
    bool answeredAtOnce = false;
};

enum class ScanMode {
    // The companions: other words (a lone "-" and all after "--" included)
    // are operands; a short option is looked up by its whole word.
    OPERANDS,
    // seg2tav: every word is "--name", "--name=value", "-c" or an option's
    // value; anything else is an unexpected word.
    OPTIONS_ONLY,
};

enum class ScanFault { NONE, UNKNOWN_OPTION, GIVEN_TWICE, NEEDS_VALUE, TAKES_NO_VALUE, UNEXPECTED_WORD };

struct ScanResult {
    ScanFault fault = ScanFault::NONE;
    std::string word;                    // the word at fault, whole
    std::string name;                    // its option part, before any "=value"
    const OptionSpec* option = nullptr;  // the option at fault, or the one answered at once
};

// Sets the targets of the options in args and collects the operands. Stops
// at the first fault: an option unknown, given twice, or lacking or wrongly
// having a value.
ScanResult scanOptions(const std::vector<std::string>& args, const std::vector<OptionSpec>& options,
                       std::vector<std::string>& operands, ScanMode mode);

// The companions' wording of a fault: "unknown option '--x'", "option '--x'
// given twice", "option '-o' needs a value", "option '--x' takes no value".
std::string companionFaultText(const ScanResult& result);

// scanOptions in OPERANDS mode; false with error in the companions' wording.
bool scanOptions(const std::vector<std::string>& args, const std::vector<OptionSpec>& options,
                 std::vector<std::string>& operands, std::string& error);

// A companion's whole-number option (cli::readWholeNumber) from low to high;
// nullopt with error naming the option otherwise.
std::optional<long> parseOptionInteger(const std::string& text, const std::string& option, long low, long high,
                                       std::string& error);

}  // namespace cli
