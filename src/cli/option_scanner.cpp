#include "cli/option_scanner.h"

#include <algorithm>

#include "cli/number_text.h"

namespace cli {

namespace {

const OptionSpec* findOption(const std::vector<OptionSpec>& options, const std::string& name) {
    for (const OptionSpec& option : options) {
        if (name == option.name || (option.shortName != nullptr && name == option.shortName)) return &option;
    }
    return nullptr;
}

enum class WordKind { OPERAND, END_OF_OPTIONS, OPTION, UNEXPECTED };

WordKind kindOf(const std::string& word, ScanMode mode) {
    if (mode == ScanMode::OPTIONS_ONLY) {
        const bool longOption = word.size() > 2 && word.compare(0, 2, "--") == 0;
        const bool shortOption = word.size() == 2 && word[0] == '-' && word[1] != '-';
        return longOption || shortOption ? WordKind::OPTION : WordKind::UNEXPECTED;
    }
    if (word.size() < 2 || word[0] != '-') return WordKind::OPERAND;
    return word == "--" ? WordKind::END_OF_OPTIONS : WordKind::OPTION;
}

ScanResult fault(ScanFault kind, const std::string& word, const std::string& name, const OptionSpec* option) {
    return ScanResult{kind, word, name, option};
}

}  // namespace

ScanResult scanOptions(const std::vector<std::string>& args, const std::vector<OptionSpec>& options,
                       std::vector<std::string>& operands, ScanMode mode) {
    bool optionsEnded = false;
    std::vector<const OptionSpec*> seen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        const WordKind kind = optionsEnded ? WordKind::OPERAND : kindOf(word, mode);
        if (kind == WordKind::OPERAND) {
            operands.push_back(word);
            continue;
        }
        if (kind == WordKind::END_OF_OPTIONS) {
            optionsEnded = true;
            continue;
        }
        if (kind == WordKind::UNEXPECTED) return fault(ScanFault::UNEXPECTED_WORD, word, word, nullptr);
        std::string name = word;
        std::optional<std::string> attached;
        if (const auto equals = word.find('='); word.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = word.substr(0, equals);
            attached = word.substr(equals + 1);
        }
        const OptionSpec* option = findOption(options, name);
        if (option == nullptr) return fault(ScanFault::UNKNOWN_OPTION, word, name, nullptr);
        if (option->answeredAtOnce) return fault(ScanFault::NONE, word, name, option);
        // A second value would silently win over the first.
        if (std::find(seen.begin(), seen.end(), option) != seen.end())
            return fault(ScanFault::GIVEN_TWICE, word, name, option);
        seen.push_back(option);
        if (option->flag != nullptr) {
            if (attached) return fault(ScanFault::TAKES_NO_VALUE, word, name, option);
            *option->flag = true;
        } else if (attached) {
            *option->value = *attached;
        } else if (i + 1 < args.size()) {
            *option->value = args[++i];
        } else {
            return fault(ScanFault::NEEDS_VALUE, word, name, option);
        }
    }
    return {};
}

std::string companionFaultText(const ScanResult& result) {
    switch (result.fault) {
    case ScanFault::NONE: return {};
    case ScanFault::UNKNOWN_OPTION:
    case ScanFault::UNEXPECTED_WORD: return "unknown option '" + result.word + "'";
    case ScanFault::GIVEN_TWICE: return "option '" + std::string(result.option->name) + "' given twice";
    case ScanFault::NEEDS_VALUE: return "option '" + result.name + "' needs a value";
    case ScanFault::TAKES_NO_VALUE: return "option '" + result.name + "' takes no value";
    }
    return {};
}

bool scanOptions(const std::vector<std::string>& args, const std::vector<OptionSpec>& options,
                 std::vector<std::string>& operands, std::string& error) {
    const ScanResult result = scanOptions(args, options, operands, ScanMode::OPERANDS);
    error = companionFaultText(result);
    return result.fault == ScanFault::NONE;
}

std::optional<long> parseOptionInteger(const std::string& text, const std::string& option, long low, long high,
                                       std::string& error) {
    std::int64_t value = 0;
    if (readWholeNumber(text, low, high, value) == WholeNumberFault::NONE) return static_cast<long>(value);
    error = "option '" + option + "' needs a whole number from " + std::to_string(low) + " to " +
            std::to_string(high) + ", not '" + text + "'";
    return std::nullopt;
}

}  // namespace cli
