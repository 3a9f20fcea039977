#pragma once
// Where a companion's output file lands and what a replacement of it keeps:
// tav2segy, seg2sgy and tavinfo --plot write OUT through a temporary file
// renamed over it, and all three treat OUT alike.
#include <string>

#include "platform/platform.h"

namespace segy {

// Follows symbolic links, a dangling one too, to the name the data lands
// at, so a new file appears where the link points. False with error set.
bool resolveOutputLinks(const std::string& out, std::string& resolved, std::string& error);

// The directory a file name lies in ("." for a bare name).
std::string directoryOf(const std::string& path);
// The last part of a file name, after its directory.
std::string baseNameOf(const std::string& path);

// The stem of the temporary file that replaces a file of this base name:
// "." + base + ".", the base cut (at a character's start) where the name
// with its six-character suffix would pass the 255 bytes a name may have.
// The suffix keeps the name unique.
std::string temporaryStemFor(const std::string& base);

// Whether an existing OUT may be written by the user running the program,
// as cp would write it; the reason when not.
platform::Error mayWrite(const std::string& path);

// Gives a temporary file what the file it replaces had: its permissions and,
// where the user may keep them, its owner and group (a set-ID bit only with
// the owner or group it was given for). A new file (replaced null) gets 0666
// less the umask.
platform::Error takeOverMode(platform::FileHandle file, const platform::FileStatus* replaced);

// Makes a rename of the file `path` durable (its directory's sync).
platform::Error syncDirectoryOf(const std::string& path);

}  // namespace segy
