#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "run/command_line.h"
#include "run/interruption.h"
#include "run/program.h"

int main(int argc, char** argv) {
    // A standard descriptor left closed would go to the output file, and the
    // console text would land among the records: hold each on /dev/null.
    for (int descriptor = 0; descriptor <= 2; ++descriptor)
        if (fcntl(descriptor, F_GETFD) < 0 && errno == EBADF && open("/dev/null", O_RDWR) != descriptor) return 1;
    // A file-size limit is then a failed write, with its cut and message,
    // rather than a death in the middle of a record.
    std::signal(SIGXFSZ, SIG_IGN);
    auto program = std::make_unique<Program>();
    const CommandLine commandLine = parseCommandLine(argc, argv, program->settings);
    switch (commandLine.action) {
        case CommandLineAction::HELP:
            std::fputs(usageText(), stdout);
            return 0;
        case CommandLineAction::VERSION:
            std::printf("seg2tav %s\n", SEG2TAV_VERSION);
            return 0;
        case CommandLineAction::USAGE_ERROR:
            std::fprintf(stderr, "%s\n", commandLine.error.c_str());
            return STATUS_USAGE;
        case CommandLineAction::RUN:
            break;
    }
    // Progress is printed per trace: a large buffer keeps it off the critical
    // path; the console flushes before every read and every stop.
    // The buffer belongs to stdout from here to the end of the process.
    constexpr std::size_t OUTPUT_BUFFER_BYTES = 1 << 16;
    std::setvbuf(stdout, static_cast<char*>(std::malloc(OUTPUT_BUFFER_BYTES)), _IOFBF, OUTPUT_BUFFER_BYTES);

    program->keywordSearch = keywordSearchFromEnvironment();
    const int status = runProgram(*program);
    if (program->endingSignal != 0) endBySignal(program->endingSignal);
    return status;
}
