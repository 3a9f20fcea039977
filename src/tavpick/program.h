#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace tavpick {

constexpr int EXIT_OK = 0;
constexpr int EXIT_REFUSED = 1;  // refused, failed or not one pick made: PICKS as it was
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_DAMAGED = 3;  // written, but some input unreadable

int runTavpick(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tavpick
