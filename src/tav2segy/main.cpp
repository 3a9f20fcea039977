#include <iostream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tav2segy/program.h"

int main(int argc, char** argv) {
    platform::prepareConsole();
    // SIGINT, SIGTERM and SIGHUP (CTRL C, CTRL BREAK and closing the console
    // on Windows) set a flag that the write loop polls, unless ignored at the
    // start; no restart, so a blocked write returns and the loop sees it. A
    // broken pipe still ends the program at once; SIGXFSZ is ignored, so a
    // file-size limit is a failed write like a full disk.
    platform::StopHandling stops;
    platform::catchStopRequests(stops, false, false);
    platform::ignoreFileSizeSignal();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return tav2segy::runTav2segy(args, std::cout, std::cerr);
}
