#pragma once
// Opening IN for an export.
#include <string>
#include <sys/stat.h>

namespace tav2segy {

// Opens IN for reading without blocking on a FIFO or a device, refuses
// anything but a regular file, and takes a shared lock on it, refused while
// a conversion holds its exclusive one. Returns the descriptor, or -1 with
// error set to the line to show.
int openInput(const std::string& in, struct stat& status, std::string& error);

}  // namespace tav2segy
