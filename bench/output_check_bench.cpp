// The check of an existing output before a run appends to it, on 300 MB
// outputs in the page cache: every header walked, for long records (one
// read a header) and short ones (headers from 16 KiB windows).
// usage: output_check_bench WORK_DIR
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/little_endian.h"
#include "tav/tav_layout.h"
#include "output/output_file.h"

namespace {

constexpr std::int64_t OUTPUT_BYTES = 300'000'000;
constexpr int RUNS = 21;
constexpr double LIMIT_MS = 100.0;

bool makeOutput(const std::string& name, int samples) {
    struct stat status {};
    if (stat(name.c_str(), &status) == 0 && status.st_size > 0) return true;
    const std::size_t recordBytes = tav::HEADER_BYTES + 4 * static_cast<std::size_t>(samples);
    std::vector<unsigned char> shot(24 * recordBytes, 0);
    for (int trace = 0; trace < 24; ++trace) {
        unsigned char* header = shot.data() + trace * recordBytes;
        le::put16(header + 2 * (tav::WORD_SAMPLE_COUNT - 1), static_cast<std::uint16_t>(samples));
        le::put16(header + 2 * (tav::WORD_FLOAT_MARK - 1), static_cast<std::uint16_t>(tav::FLOAT_MARK));
        le::put16(header + 2 * (tav::WORD_LAST_TRACE - 1), trace == 23 ? 1 : 0);
    }
    const std::string partial = name + ".part";
    const int descriptor = open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (descriptor < 0) return false;
    for (std::int64_t written = 0; written + static_cast<std::int64_t>(shot.size()) <= OUTPUT_BYTES;
         written += static_cast<std::int64_t>(shot.size()))
        if (write(descriptor, shot.data(), shot.size()) != static_cast<ssize_t>(shot.size())) return false;
    return close(descriptor) == 0 && rename(partial.c_str(), name.c_str()) == 0;
}

// Median and slowest of RUNS timings of `check`, after one warm-up.
template <typename Check>
void time(const char* what, Check check, bool limited) {
    std::vector<double> ms;
    check();
    for (int run = 0; run < RUNS; ++run) {
        const auto start = std::chrono::steady_clock::now();
        check();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("  %-44s median %8.3f ms, slowest %8.3f ms%s\n", what, ms[ms.size() / 2], ms.back(),
                limited ? (ms[ms.size() / 2] <= LIMIT_MS ? "  (within 100 ms)" : "  (OVER 100 ms)") : "");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WORK_DIR\n", argv[0]);
        return 2;
    }
    bool whole = true;
    for (const int samples : {1000, 100}) {
        const std::string name = std::string(argv[1]) + "/check-300MB-" + std::to_string(samples) + ".tav";
        if (!makeOutput(name, samples)) {
            std::fprintf(stderr, "%s: cannot make %s: %s\n", argv[0], name.c_str(), std::strerror(errno));
            return 1;
        }
        struct stat status {};
        stat(name.c_str(), &status);
        std::printf("Output check before appending, %lld bytes of %d-sample records, in the page cache:\n",
                    static_cast<long long>(status.st_size), samples);
        time("open for appending (lock, every header)", [&] {
            output::OutputFile output;
            whole = output::openOutputFile(output, name) == output::OutputOpen::OPENED && whole;
            output::closeOutputFile(output);
        }, true);
    }
    if (!whole) std::printf("  the output was refused: the benchmark is wrong\n");
    return whole ? 0 : 1;
}
