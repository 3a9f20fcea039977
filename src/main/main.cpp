#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "run/interruption.h"
#include "run/program.h"

namespace {

const char* const USAGE =
    "Usage: seg2tav\n"
    "Converts a numbered series of SEG-2 files (SEG00001.DAT, SEG00002.DAT, ...)\n"
    "into one TAV SEG-Y file of 32-bit float records, appended to the file named.\n"
    "It takes no arguments: it asks, one line each, for the PREFIX, the EXTENSION,\n"
    "the STARTING and ENDING numbers (with their leading zeros), a confirmation,\n"
    "the output file, the starting source sequence number, the resampling\n"
    "(1, 2 or 4), a first channel number and a channel count (0: as recorded) and\n"
    "whether to delete the inputs (y/n). Answers may be piped in: seg2tav < answers\n"
    "The keyword file tavKEYWO.RD is looked for in the current directory, then in\n"
    "each directory of PATH (the exact name first, then other letter cases).\n"
    "Exit status: 0 a complete run; 1 bad input data, a failed write, no keyword\n"
    "file, an output file that cannot be opened, or answers that end early;\n"
    "255 a bad trace pointer, a bad string length in a file descriptor block,\n"
    "or memory short; 2 an unknown argument.\n";

}  // namespace

int main(int argc, char** argv) {
    // A standard descriptor left closed would go to the output file, and the
    // console text would land among the records: hold each on /dev/null.
    for (int descriptor = 0; descriptor <= 2; ++descriptor)
        if (fcntl(descriptor, F_GETFD) < 0 && errno == EBADF && open("/dev/null", O_RDWR) != descriptor) return 1;
    if (argc > 1) {
        if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (std::strcmp(argv[1], "--version") == 0) {
            std::printf("seg2tav %s\n", SEG2TAV_VERSION);
            return 0;
        }
        std::fprintf(stderr, "seg2tav: unknown argument %s\n%s", argv[1], USAGE);
        return 2;
    }
    // Progress is printed per trace: a large buffer keeps it off the critical
    // path; the console flushes before every read and every stop.
    // The buffer belongs to stdout from here to the end of the process.
    constexpr std::size_t OUTPUT_BUFFER_BYTES = 1 << 16;
    std::setvbuf(stdout, static_cast<char*>(std::malloc(OUTPUT_BUFFER_BYTES)), _IOFBF, OUTPUT_BUFFER_BYTES);

    auto program = std::make_unique<Program>();
    program->keywordSearch = keywordSearchFromEnvironment();
    const int status = runProgram(*program);
    if (program->endingSignal != 0) endBySignal(program->endingSignal);
    return status;
}
