// Arbitrary bytes as one SEG-2 file through seg2sgy's two passes: the plan
// (every string through the field rules, the --check report) and, when the
// plan accepts the file, the write pass into /dev/null, in the revision,
// format and geometry that the first byte picks. Besides the sanitizers it
// checks that an accepted plan writes, and that a refused one said why.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "seg2sgy/plan.h"
#include "seg2sgy/write_pass.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_seg2sgy: %s\n", what);
    std::abort();
}

int inputFd() {
    static const int fd = memfd_create("seg2sgy-input", MFD_CLOEXEC);
    if (fd < 0) fail("memfd_create failed");
    return fd;
}

void replaceContents(int fd, const std::uint8_t* data, std::size_t size) {
    if (ftruncate(fd, 0) != 0) fail("ftruncate failed");
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (written <= 0) fail("pwrite failed");
        done += static_cast<std::size_t>(written);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t choice = data[0];
    const int fd = inputFd();
    replaceContents(fd, data + 1, size - 1);

    seg2sgy::Options options;
    options.files = {"/proc/self/fd/" + std::to_string(fd)};
    options.out = "/dev/null";
    options.quiet = true;
    options.revision = (choice & 1) != 0 ? 2 : 1;
    options.pad = (choice & 2) != 0;
    options.floats = (choice & 4) != 0;
    options.ibm = !options.floats && (choice & 8) != 0;
    options.descale = (choice & 16) != 0;
    options.su = (choice & 32) != 0 && !options.ibm && options.revision == 1;
    options.dateOrder = (choice & 64) != 0 ? seg2sgy::DateOrder::DMY : seg2sgy::DateOrder::UNKNOWN;

    std::ostringstream err, out;
    seg2sgy::RunPlan plan;
    const bool planned = seg2sgy::planRun(options, plan, err);
    seg2sgy::printCheck(plan, out);
    if (!planned) {
        if (err.str().empty()) fail("a refused plan told nothing");
        return 0;
    }
    const int status = seg2sgy::writeRun(plan, err);
    if (status != seg2sgy::EXIT_OK && status != seg2sgy::EXIT_DAMAGED) fail("an accepted plan did not write");
    return 0;
}
