#pragma once
// The whole tavinfo command, callable in-process.
#include <ostream>
#include <string>
#include <vector>

namespace tavinfo {

constexpr int EXIT_OK = 0;
constexpr int EXIT_BAD_FILE = 1;  // does not walk cleanly, cannot be read or written
constexpr int EXIT_USAGE = 2;

// args excludes the program name. Returns the exit status.
int runTavinfo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tavinfo
