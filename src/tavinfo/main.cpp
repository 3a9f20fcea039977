#include <iostream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tavinfo/program.h"

int main(int argc, char** argv) {
    platform::prepareConsole();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return tavinfo::runTavinfo(args, std::cout, std::cerr);
}
