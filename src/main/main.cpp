#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/console.h"
#include "platform/platform.h"
#include "run/command_line.h"
#include "run/program.h"

namespace seg2tav {
namespace {

// After errno = 0 and the text: standard output is what failed, so the line
// goes to standard error.
int finishStandardOutput(const char* what) {
    const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout);
    if (!failed) return 0;
    std::fprintf(stderr, "seg2tav: %s could not be written (%s).\n", what, std::strerror(errno != 0 ? errno : EIO));
    return 1;
}

// A console window of the program's own (started from Explorer) closes with
// it: the last lines stay up until RETURN. A CTRL C stop never comes here.
int ending(bool windowClosesWithProgram, int status) {
    if (windowClosesWithProgram) {
        core::Console console;
        console.message("Press RETURN to close this window.");
        std::string line;
        console.readLine(line);
    }
    return status;
}

}  // namespace
}  // namespace seg2tav

int main(int argc, char** argv) {
    // A standard descriptor left closed would go to the output file, and the
    // console text would land among the records: hold each on the null device.
    if (!platform::keepStandardStreamsOpen()) return 1;
    const bool windowClosesWithProgram = platform::consoleClosesWithProgram();
    // A file-size limit is then a failed write, with its cut and message,
    // rather than a death in the middle of a record.
    platform::ignoreFileSizeSignal();
    // Names and answers in UTF-8 at a Windows console.
    platform::prepareConsole();
    // Until the conversion starts, CTRL C ends the program there and then.
    platform::endAtOnceOnStopRequests();
    auto program = std::make_unique<run::Program>();
    const run::CommandLine commandLine = run::parseCommandLine(argc, argv, program->settings);
    switch (commandLine.action) {
        case run::CommandLineAction::HELP:
            errno = 0;
            std::fputs(run::usageText(), stdout);
            return seg2tav::ending(windowClosesWithProgram, seg2tav::finishStandardOutput("the help"));
        case run::CommandLineAction::VERSION:
            errno = 0;
            std::printf("seg2tav %s\n", SEG2TAV_VERSION);
            return seg2tav::ending(windowClosesWithProgram, seg2tav::finishStandardOutput("the version"));
        case run::CommandLineAction::USAGE_ERROR:
            std::fprintf(stderr, "%s\n", commandLine.error.c_str());
            return seg2tav::ending(windowClosesWithProgram, run::STATUS_USAGE);
        case run::CommandLineAction::RUN:
            break;
    }
    // Progress is printed per trace: a large buffer keeps it off the critical
    // path; the console flushes at every file, message, read and stop.
    // The buffer belongs to stdout from here to the end of the process.
    constexpr std::size_t OUTPUT_BUFFER_BYTES = 1 << 16;
    std::setvbuf(stdout, static_cast<char*>(std::malloc(OUTPUT_BUFFER_BYTES)), _IOFBF, OUTPUT_BUFFER_BYTES);

    program->keywordSearch = keywords::keywordSearchFromEnvironment();
    const int status = run::runProgram(*program);
    if (program->endingRequest != platform::StopRequest::NONE) platform::endByStopRequest(program->endingRequest);
    return seg2tav::ending(windowClosesWithProgram, status);
}
