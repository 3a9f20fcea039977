#include <iostream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tavpick/program.h"

int main(int argc, char** argv) {
    if (!platform::keepStandardStreamsOpen()) return tavpick::EXIT_REFUSED;
    platform::prepareConsole();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return tavpick::runTavpick(args, std::cout, std::cerr);
}
