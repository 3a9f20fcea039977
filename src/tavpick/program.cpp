#include "tavpick/program.h"

namespace tavpick {

int runTavpick(const std::vector<std::string>&, std::ostream&, std::ostream& err) {
    err << "tavpick: not built yet\n";
    return EXIT_REFUSED;
}

}  // namespace tavpick
