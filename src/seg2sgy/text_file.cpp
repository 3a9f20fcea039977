#include "seg2sgy/text_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/platform.h"

namespace seg2sgy {

namespace {

constexpr std::string_view UTF8_MARK = "\xEF\xBB\xBF";
constexpr std::string_view UTF16_LE_MARK = "\xFF\xFE";
constexpr std::string_view UTF16_BE_MARK = "\xFE\xFF";

}  // namespace

std::optional<std::string> readTextFile(const std::string& path, std::string& error) {
    // A directory opens as a stream on some systems and reads as empty:
    // an empty map, a table of no rows.
    platform::FileStatus status;
    if (!platform::pathStatus(path, status) && status.type == platform::FileType::DIRECTORY) {
        error = path + ": is a directory";
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    if (file) text << file.rdbuf();
    if (!file || file.bad()) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string read = std::move(text).str();
    const std::string_view start(read);
    if (start.starts_with(UTF16_LE_MARK) || start.starts_with(UTF16_BE_MARK)) {
        error = path + " is UTF-16 text: save it as UTF-8 or ANSI";
        return std::nullopt;
    }
    if (start.starts_with(UTF8_MARK)) read.erase(0, UTF8_MARK.size());
    return read;
}

}  // namespace seg2sgy
