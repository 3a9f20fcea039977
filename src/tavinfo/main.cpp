#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tavinfo/program.h"

int main(int argc, char** argv) {
    // A closed standard descriptor would be taken by the picture's temporary
    // file, and the program's lines would land in it.
    if (!platform::keepStandardStreamsOpen()) return tavinfo::EXIT_BAD_FILE;
    platform::prepareConsole();
    // A failed allocation unwinds to here: the picture's temporary file has
    // been removed on the way by its owner.
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        return tavinfo::runTavinfo(args, std::cout, std::cerr);
    } catch (const std::bad_alloc&) {
        std::cerr << "tavinfo: out of memory\n";
        return tavinfo::EXIT_BAD_FILE;
    }
}
