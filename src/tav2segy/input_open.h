#pragma once
// Opening IN for an export.
#include <string>

#include "platform/platform.h"

namespace tav2segy {

// Opens IN for reading without blocking on a FIFO or a device, refuses
// anything but a regular file, and takes a shared lock on it, refused while
// a conversion holds its exclusive one. False with error set to the line to
// show; the file is then closed.
bool openInput(const std::string& in, platform::FileHandle& file, platform::FileStatus& status, std::string& error);

}  // namespace tav2segy
