#include <iostream>
#include <string>
#include <vector>

#include "tavinfo/command_line.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return tavinfo::runTavinfo(args, std::cout, std::cerr);
}
