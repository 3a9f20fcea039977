#pragma once
// The command-line scanning tavinfo and tav2segy share: GNU-style long
// options, "--name=value" or "--name value", and "--" ending the options.
#include <optional>
#include <string>
#include <vector>

namespace tavfile {

// One option: exactly one of flag and value is set. shortName may be null.
struct OptionSpec {
    const char* name;
    const char* shortName;
    bool* flag;
    std::optional<std::string>* value;
};

// Sets the targets of the options in args and collects the other words
// (a lone "-" and all after "--" included) in operands. False with error set
// at the first option that is unknown, given twice, or lacks or wrongly has a
// value.
bool scanOptions(const std::vector<std::string>& args, const std::vector<OptionSpec>& options,
                 std::vector<std::string>& operands, std::string& error);

// A decimal integer from low to high: digits after an optional sign, nothing
// else. nullopt with error naming the option otherwise.
std::optional<long> parseOptionInteger(const std::string& text, const std::string& option, long low, long high,
                                       std::string& error);

}  // namespace tavfile
