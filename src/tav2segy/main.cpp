#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tav2segy/program.h"
#include "tav2segy/segy_export.h"

int main(int argc, char** argv) {
    // A closed standard descriptor would be taken by OUT's temporary file,
    // and the program's lines would land in it.
    if (!platform::keepStandardStreamsOpen()) return tav2segy::EXIT_BAD_FILE;
    platform::prepareConsole();
    // SIGINT, SIGTERM and SIGHUP (CTRL C, CTRL BREAK and closing the console
    // on Windows) set a flag that the write loop polls, unless ignored at the
    // start; no restart, so a blocked write returns and the loop sees it. A
    // broken pipe still ends the program at once; SIGXFSZ is ignored, so a
    // file-size limit is a failed write like a full disk.
    platform::StopHandling stops;
    platform::catchStopRequests(stops, false, false);
    platform::ignoreFileSizeSignal();
    // A failed allocation unwinds to here: OUT's temporary file has been
    // removed on the way by its owner, and OUT is as it was.
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        return tav2segy::runTav2segy(args, std::cout, std::cerr);
    } catch (const std::bad_alloc&) {
        std::cerr << "tav2segy: out of memory\n";
        return tav2segy::EXIT_BAD_FILE;
    }
}
