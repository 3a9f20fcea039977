#include <iostream>
#include <string>
#include <vector>

#include "seg2sgy/command_line.h"
#include "seg2sgy/segy_room.h"

int main(int argc, char** argv) {
    platform::prepareConsole();
    segy::installSignalHandling();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return seg2sgy::runSeg2sgy(args, std::cout, std::cerr);
}
