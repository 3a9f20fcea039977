#pragma once
// The whole seg2sgy command, callable in-process.
#include <ostream>
#include <string>
#include <vector>

namespace seg2sgy {

// args excludes the program name. Returns the exit status.
int runSeg2sgy(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace seg2sgy
