// record_copy RECORD_BYTES OUTPUT FILE...: cat >> OUTPUT, but written in
// pieces of RECORD_BYTES, one write each, as the converter writes its
// records. Read in 128 KiB requests as cat reads.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <vector>

namespace {

bool writeAll(int descriptor, const unsigned char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(descriptor, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: record_copy RECORD_BYTES OUTPUT FILE...\n");
        return 2;
    }
    const std::size_t recordBytes = std::strtoul(argv[1], nullptr, 10);
    const int output = ::open(argv[2], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (recordBytes == 0 || output < 0) return 2;
    constexpr std::size_t READ_BYTES = 128 * 1024;
    std::vector<unsigned char> pending(READ_BYTES + recordBytes);
    std::size_t held = 0;
    for (int i = 3; i < argc; ++i) {
        const int input = ::open(argv[i], O_RDONLY | O_CLOEXEC);
        if (input < 0) return 1;
        for (;;) {
            const ssize_t got = ::read(input, pending.data() + held, READ_BYTES);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return 1;
            if (got == 0) break;
            held += static_cast<std::size_t>(got);
            std::size_t start = 0;
            for (; held - start >= recordBytes; start += recordBytes)
                if (!writeAll(output, pending.data() + start, recordBytes)) return 1;
            std::copy(pending.begin() + static_cast<std::ptrdiff_t>(start),
                      pending.begin() + static_cast<std::ptrdiff_t>(held), pending.begin());
            held -= start;
        }
        ::close(input);
    }
    if (held > 0 && !writeAll(output, pending.data(), held)) return 1;
    return ::close(output) == 0 ? 0 : 1;
}
