#include "core/console.h"

#include <cstdarg>
#include <vector>

namespace {

void printFormatted(Console& console, const char* format, va_list args) {
    char small[512];
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length <= 0) return;
    const char* text = small;
    std::vector<char> large;
    if (static_cast<std::size_t>(length) >= sizeof small) {
        large.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(large.data(), large.size(), format, args);
        text = large.data();
    }
    std::fwrite(text, 1, static_cast<std::size_t>(length), console.out);
    console.midLine = text[length - 1] != '\n';
}

}  // namespace

void Console::print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    printFormatted(*this, format, args);
    va_end(args);
}

void Console::message(const char* format, ...) {
    if (midLine) print("\n");
    va_list args;
    va_start(args, format);
    printFormatted(*this, format, args);
    va_end(args);
}

bool Console::readLine(std::string& line) {
    flush();
    line.clear();
    int c = 0;
    bool gotAny = false;
    while ((c = std::fgetc(in)) != EOF) {
        gotAny = true;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r' && c == '\n') line.pop_back();
    // The operator's line feed (echoed by a terminal) puts the cursor at a line start.
    if (gotAny) midLine = false;
    return gotAny;
}

void Console::flush() { std::fflush(out); }
