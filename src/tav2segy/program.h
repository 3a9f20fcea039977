#pragma once
// The whole tav2segy command, callable in-process.
#include <ostream>
#include <string>
#include <vector>

namespace tav2segy {

// args excludes the program name. Returns the exit status.
int runTav2segy(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tav2segy
