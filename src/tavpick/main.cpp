#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "seg2sgy/plan_workers.h"
#include "tavpick/program.h"

int main(int argc, char** argv) {
    // A closed standard descriptor would be taken by PICKS's temporary file,
    // and the run's lines would land in it.
    if (!platform::keepStandardStreamsOpen()) return tavpick::EXIT_REFUSED;
    platform::prepareConsole();
    // SIGINT, SIGTERM and SIGHUP (CTRL C, CTRL BREAK and closing the console
    // on Windows) set a flag that the run polls between gathers and before
    // PICKS is put in place; no restart, so a blocked write returns. SIGXFSZ
    // is ignored: a file-size limit is a failed write.
    platform::StopHandling stops;
    platform::catchStopRequests(stops, false, false);
    platform::ignoreFileSizeSignal();
    // A failure anywhere (of memory, say) is one line and a refusal; the
    // write of PICKS catches its own, to abandon its temporary file.
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        return tavpick::runTavpick(args, std::cout, std::cerr);
    } catch (...) {
        std::cerr << "tavpick: " << seg2sgy::failureText(std::current_exception()) << '\n';
        return tavpick::EXIT_REFUSED;
    }
}
