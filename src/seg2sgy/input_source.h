#pragma once
// Opening one SEG-2 input for a pass.
#include <string>

#include "platform/platform.h"
#include "seg2/input_file.h"

namespace seg2sgy {

// Opens path as a regular file for reading into input, measured. False with
// error set to the line to show; the file is then closed. The plan pass,
// which reads descriptor blocks only, takes a small window: a large one
// would read every trace's samples along with its block.
constexpr std::size_t DESCRIPTOR_WINDOW_BYTES = 4096;
bool openSeg2Input(const std::string& path, InputFile& input, platform::FileStatus& status, std::string& error,
                   std::size_t windowBytes = INPUT_WINDOW_BYTES);

// Reads an input another pass opened and measured, through the usual window.
void adoptSeg2Input(InputFile& input, platform::FileHandle file, std::int64_t length);

}  // namespace seg2sgy
