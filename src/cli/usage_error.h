#pragma once
// A usage error: thrown where an option or operand is found wrong, caught
// once by the program, which says the line with its name and hint around it
// and ends with its usage status.
#include <string>

namespace cli {

struct UsageError {
    std::string text;
};

}  // namespace cli
