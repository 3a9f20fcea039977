#pragma once
// Opening one SEG-2 input for a pass.
#include <string>

#include "platform/platform.h"
#include "seg2/input_file.h"

namespace seg2sgy {

// Opens path as a regular file for reading into input, measured. False with
// error set to the line to show; the file is then closed.
bool openSeg2Input(const std::string& path, InputFile& input, platform::FileStatus& status, std::string& error);

}  // namespace seg2sgy
