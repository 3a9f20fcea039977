#pragma once
// A usage error: thrown where an option or operand is found wrong, caught
// once by the program, which says the line with its name and hint around it
// and ends with its usage status.
#include <string>

namespace cli {

struct UsageError {
    std::string text;
};

// The one form of every program's usage error: its name, what was wrong and
// the pointer to its help, on one line (without the line's end).
inline std::string usageErrorLine(const std::string& program, const std::string& text) {
    return program + ": " + text + "; try '" + program + " --help'";
}

}  // namespace cli
