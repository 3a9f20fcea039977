/*
 * Handles the file system side of writing an output file: finding the path behind symbolic links,
 * asking for write permission, giving a file the mode and owner of the one it replaces, and
 * syncing a directory. The functions share no state.
 */
#include "tavfile/output_path.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tavfile {

// "a" gives ".", "/a" gives "/" and "d/a" gives "d", so the result is never empty.
std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool resolveOutputLinks(const std::string& out, std::string& resolved, std::string& error) {
    std::string path = out;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status;
        // A path that cannot be looked up ends the search too, so a link to a missing file
        // resolves to that file's name.
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            resolved = path;
            return true;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length <= 0) {
            error = "cannot read the link " + path + ": " + std::string(length < 0 ? std::strerror(errno) : "an empty link");
            return false;
        }
        target.resize(static_cast<std::size_t>(length));
        // A relative target counts from the link's own directory: "d/a" pointing to "b" becomes
        // "d/b".
        path = target.front() == '/' ? target : directoryOf(path) + "/" + target;
    }
    error = out + ": too many levels of symbolic links";
    return false;
}

bool mayWrite(const std::string& path) { return access(path.c_str(), W_OK) == 0; }

bool takeOverMode(int fd, const struct stat* replaced) {
    if (replaced == nullptr) {
        // The mask can only be read by setting it, hence the second call.
        const mode_t mask = umask(0);
        umask(mask);
        return fchmod(fd, 0666 & ~mask) == 0;
    }
    mode_t mode = replaced->st_mode & 07777;
    struct stat own;
    if (fstat(fd, &own) != 0) return false;
    // Without the old owner, the set-user-ID bit would lend out another user's rights, so it is
    // dropped; the group is treated alike. The mode is set last because fchown may clear these
    // bits.
    if (own.st_uid != replaced->st_uid && fchown(fd, replaced->st_uid, static_cast<gid_t>(-1)) != 0) mode &= ~S_ISUID;
    if (own.st_gid != replaced->st_gid && fchown(fd, static_cast<uid_t>(-1), replaced->st_gid) != 0) mode &= ~S_ISGID;
    return fchmod(fd, mode) == 0;
}

bool syncDirectory(const std::string& directory) {
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    // close may change errno, and the caller needs the reason fsync gave.
    const int reason = errno;
    close(fd);
    errno = reason;
    return synced;
}

}  // namespace tavfile
