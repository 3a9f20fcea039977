/*
 * Goes through the command-line words once, left to right, and sorts them into operands and
 * options, writing each result straight into the bool or optional that the OptionSpec points to.
 * It also checks whole numbers given as option values. Errors go back as text for the caller to
 * report, and targets set before an error stay set.
 */
#include "tavfile/option_scanner.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace tavfile {

namespace {

// The pointer leads into options and is the same for the long and the short name, which lets
// scanOptions notice an option given once by each.
const OptionSpec* findOption(const std::vector<OptionSpec>& options, const std::string& name) {
    for (const OptionSpec& option : options) {
        if (name == option.name || (option.shortName != nullptr && name == option.shortName)) return &option;
    }
    return nullptr;
}

}  // namespace

bool scanOptions(const std::vector<std::string>& args, const std::vector<OptionSpec>& options,
                 std::vector<std::string>& operands, std::string& error) {
    bool optionsEnded = false;
    std::vector<const OptionSpec*> seen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> attached;
        // Only a long option can carry its value behind "=". "--clip=3" splits into "--clip" and
        // "3", and "--clip=" gives an empty value that still counts as given. The first "="
        // splits, so the value may hold others.
        if (const auto equals = arg.find('='); arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            attached = arg.substr(equals + 1);
        }
        const OptionSpec* option = findOption(options, name);
        if (option == nullptr) {
            error = "unknown option '" + arg + "'";
            return false;
        }
        // A second value would silently win over the first.
        if (std::find(seen.begin(), seen.end(), option) != seen.end()) {
            error = "option '" + std::string(option->name) + "' given twice";
            return false;
        }
        seen.push_back(option);
        // Without an attached value the next word is taken whatever it looks like, so "--ssn -5"
        // works.
        if (option->flag != nullptr) {
            if (attached) {
                error = "option '" + name + "' takes no value";
                return false;
            }
            *option->flag = true;
        } else if (attached) {
            *option->value = *attached;
        } else if (i + 1 < args.size()) {
            *option->value = args[++i];
        } else {
            error = "option '" + name + "' needs a value";
            return false;
        }
    }
    return true;
}

std::optional<long> parseOptionInteger(const std::string& text, const std::string& option, long low, long high,
                                       std::string& error) {
    // Digits after one optional sign: no blanks, no other base.
    const std::size_t digits = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    // Asking for more characters than the sign refuses both an empty text and a lone "-".
    const bool wellFormed =
        text.size() > digits && text.find_first_not_of("0123456789", digits) == std::string::npos;
    char* end = nullptr;
    // On overflow strtol returns the nearest long, which could lie within low and high. Only errno
    // tells the difference, so it must be cleared first.
    errno = 0;
    const long value = wellFormed ? std::strtol(text.c_str(), &end, 10) : 0;
    if (!wellFormed || errno == ERANGE || value < low || value > high) {
        error = "option '" + option + "' needs a whole number from " + std::to_string(low) + " to " +
                std::to_string(high) + ", not '" + text + "'";
        return std::nullopt;
    }
    return value;
}

}  // namespace tavfile
