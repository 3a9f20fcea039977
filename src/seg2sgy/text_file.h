#pragma once
// The text files a run reads beside its SEG-2 files: the keyword map, the
// station tables, and any that come later. One reader, so that each is read
// by the same rules.
#include <optional>
#include <string>

namespace seg2sgy {

// The whole file as text. A UTF-8 byte order mark at its start is dropped
// (an editor may save one); a directory, UTF-16 text (which no line of it
// could be read from) and a file that cannot be read give nullopt, with
// error set to the one line to show.
std::optional<std::string> readTextFile(const std::string& path, std::string& error);

}  // namespace seg2sgy
