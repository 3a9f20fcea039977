// Preloaded into a run: at exit, copies the process's own /proc/self/io (its
// rchar: bytes asked of read calls) to $REPORT_IO_FILE.
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

struct ReportAtExit {
    ~ReportAtExit() {
        const char* to = std::getenv("REPORT_IO_FILE");
        if (!to) return;
        std::ifstream in("/proc/self/io");
        std::ofstream out(to, std::ios::trunc);
        for (std::string line; std::getline(in, line);) out << line << '\n';
    }
} reportAtExit;

}  // namespace
