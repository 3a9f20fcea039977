#include "tav2segy/input_open.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tav2segy {

int openInput(const std::string& in, struct stat& status, std::string& error) {
    // O_NONBLOCK: a FIFO with no writer would block the open.
    const int fd = open(in.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + in + ": " + std::strerror(errno);
        return -1;
    }
    auto refuse = [&](const std::string& why) {
        close(fd);
        error = in + ": " + why;
        return -1;
    };
    if (fstat(fd, &status) != 0) return refuse(std::strerror(errno));
    if (S_ISDIR(status.st_mode)) return refuse("is a directory");
    if (!S_ISREG(status.st_mode)) return refuse("not a regular file");
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return refuse(std::strerror(errno));
    // A file system without locks goes on unlocked, as the converter does.
    if (flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        return refuse("a conversion is still writing it (another program holds its lock); nothing was exported");
    }
    return fd;
}

}  // namespace tav2segy
