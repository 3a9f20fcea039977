/*
 * Works out which name an output finally lands at, what its temporary file is called, and which
 * mode, owner and group that file takes over. Paths are handled as plain strings, while file
 * system work goes through the platform layer. No state is kept between calls.
 */
#include "segy/output_path.h"

#include <algorithm>

namespace segy {

namespace {

constexpr std::uint32_t SET_USER_ID = 04000;
constexpr std::uint32_t SET_GROUP_ID = 02000;

bool isAbsolute(const std::string& path) {
    if (!path.empty() && (path.front() == '/' || (platform::WINDOWS && path.front() == '\\'))) return true;
    // A drive prefix such as "C:" counts as absolute, because a directory put in front of it would
    // not form a valid path.
    return platform::WINDOWS && path.size() >= 2 && path[1] == ':';
}

}  // namespace

std::string directoryOf(const std::string& path) { return platform::directoryOf(path); }

std::string baseNameOf(const std::string& path) {
    const auto separator = path.find_last_of(platform::WINDOWS ? "\\/:" : "/");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

bool resolveOutputLinks(const std::string& out, std::string& resolved, std::string& error) {
    std::string path = out;
    // The bound ends link cycles: a chain of 39 links still resolves, a 40th fails.
    for (int hops = 0; hops < 40; ++hops) {
        platform::FileStatus status;
        // A name without a status is accepted as the result, which lets a dangling link name a
        // file yet to be created.
        if (platform::pathStatus(path, status, false) || status.type != platform::FileType::SYMBOLIC_LINK) {
            resolved = path;
            return true;
        }
        std::string target;
        const platform::Error failure = platform::readSymbolicLink(path, target);
        if (failure || target.empty()) {
            error = "cannot read the link " + path + ": " + (failure ? failure.text : std::string("an empty link"));
            return false;
        }
        // A relative target counts from the link's own directory, not the working directory.
        path = isAbsolute(target) ? target : directoryOf(path) + platform::DIRECTORY_SEPARATOR + target;
    }
    error = out + ": too many levels of symbolic links";
    return false;
}

std::string temporaryStemFor(const std::string& base) {
    constexpr std::size_t NAME_BYTES = 255;
    constexpr std::size_t SUFFIX_BYTES = 6;
    // Room for two dots and the suffix leaves 247 bytes: a 300-byte base is cut to 247, and 1 +
    // 247 + 1 + 6 = 255.
    std::size_t keep = std::min(base.size(), NAME_BYTES - SUFFIX_BYTES - 2);
    // UTF-8 continuation bytes are 10xxxxxx: a cut goes before their lead.
    while (keep > 0 && keep < base.size() && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
    return "." + base.substr(0, keep) + ".";
}

platform::Error mayWrite(const std::string& path) { return platform::checkWritable(path); }

platform::Error takeOverMode(platform::FileHandle file, const platform::FileStatus* replaced) {
    if (replaced == nullptr) return platform::setFileMode(file, 0666 & ~platform::creationModeMask());
    std::uint32_t mode = replaced->mode;
    platform::FileStatus own;
    if (const platform::Error error = platform::fileStatus(file, own)) return error;
    // A refused owner change is no error, it only costs the set-user-ID bit: 04755 becomes 0755.
    if (own.owner != replaced->owner && platform::setFileOwner(file, replaced->owner)) mode &= ~SET_USER_ID;
    if (own.group != replaced->group && platform::setFileGroup(file, replaced->group)) mode &= ~SET_GROUP_ID;
    // The mode goes on last, since changing the owner or group can clear set-ID bits.
    return platform::setFileMode(file, mode);
}

platform::Error syncDirectoryOf(const std::string& path) { return platform::syncDirectoryOf(path); }

}  // namespace segy
