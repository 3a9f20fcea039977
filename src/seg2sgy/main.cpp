#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "seg2sgy/options.h"
#include "seg2sgy/plan_workers.h"
#include "seg2sgy/program.h"

int main(int argc, char** argv) {
    // A closed standard descriptor would be taken by OUT's temporary file,
    // and the run's lines would land in it.
    if (!platform::keepStandardStreamsOpen()) return seg2sgy::EXIT_REFUSED;
    platform::prepareConsole();
    // SIGINT, SIGTERM and SIGHUP (CTRL C, CTRL BREAK and closing the console
    // on Windows) set a flag that the passes poll; no restart, so a blocked
    // write returns. SIGXFSZ is ignored: a file-size limit is a failed write.
    platform::StopHandling stops;
    platform::catchStopRequests(stops, false, false);
    platform::ignoreFileSizeSignal();
    // A failure before OUT is opened (of memory, say, on a plan worker, which
    // hands it here) is one line and a refusal: nothing has been written.
    // The write pass catches its own, to abandon OUT.
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        return seg2sgy::runSeg2sgy(args, std::cout, std::cerr);
    } catch (...) {
        std::cerr << "seg2sgy: " << seg2sgy::failureText(std::current_exception()) << '\n';
        return seg2sgy::EXIT_REFUSED;
    }
}
