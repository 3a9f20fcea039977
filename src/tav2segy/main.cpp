#include <iostream>
#include <string>
#include <vector>

#include "tav2segy/command_line.h"
#include "segy/output_target.h"

int main(int argc, char** argv) {
    platform::prepareConsole();
    segy::installSignalHandling();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return tav2segy::runTav2segy(args, std::cout, std::cerr);
}
