// The ideal copy a converter is measured against: every input read once
// into one 1 MiB buffer, BYTES bytes written in 1 MiB writes, then one fsync.
// With --writeback, every 8 MiB written are handed to the device as the copy
// goes (on a thread, as seg2sgy does), for a like-for-like figure.
//   ideal_copy [--writeback] OUT BYTES INPUT...
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    const bool writeback = argc > 1 && std::strcmp(argv[1], "--writeback") == 0;
    if (writeback) {
        ++argv;
        --argc;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: ideal_copy [--writeback] OUT BYTES INPUT...\n");
        return 2;
    }
    constexpr std::size_t CHUNK = std::size_t{1} << 20;
    std::vector<char> buffer(CHUNK);
    const long long total = std::atoll(argv[2]);
    const int out = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) return 1;
    long long written = 0;
    std::size_t filled = 0;
    std::mutex lock;
    std::condition_variable changed;
    long long wanted = 0, started = 0;
    bool done = false;
    std::thread starter;
    if (writeback) {
        starter = std::thread([&] {
            std::unique_lock held(lock);
            for (;;) {
                changed.wait(held, [&] { return done || wanted > started; });
                if (done) return;
                const long long from = started, to = wanted;
                held.unlock();
                sync_file_range(out, from, to - from, SYNC_FILE_RANGE_WRITE);
                held.lock();
                started = to;
            }
        });
    }
    const auto flush = [&](std::size_t bytes) {
        std::size_t done = 0;
        while (done < bytes) {
            const ssize_t put = write(out, buffer.data() + done, bytes - done);
            if (put <= 0) std::exit(1);
            done += static_cast<std::size_t>(put);
        }
        written += static_cast<long long>(bytes);
        if (writeback && written - wanted >= (8ll << 20)) {
            {
                const std::lock_guard held(lock);
                wanted = written;
            }
            changed.notify_all();
        }
    };
    for (int i = 3; i < argc; ++i) {
        const int in = open(argv[i], O_RDONLY);
        if (in < 0) return 1;
        for (;;) {
            const ssize_t got = read(in, buffer.data() + filled, CHUNK - filled);
            if (got < 0) return 1;
            if (got == 0) break;
            filled += static_cast<std::size_t>(got);
            if (filled == CHUNK) {
                if (written < total) flush(static_cast<std::size_t>(std::min<long long>(CHUNK, total - written)));
                filled = 0;
            }
        }
        close(in);
    }
    while (written < total) flush(static_cast<std::size_t>(std::min<long long>(CHUNK, total - written)));
    if (writeback) {
        {
            const std::lock_guard held(lock);
            done = true;
        }
        changed.notify_all();
        starter.join();
    }
    if (fsync(out) != 0) return 1;
    return close(out) == 0 ? 0 : 1;
}
