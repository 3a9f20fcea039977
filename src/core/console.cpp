#include "core/console.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace core {

namespace {

// Only the first failure's number is kept, while a lost reader is noted whenever it shows up. An
// errno of 0 is stored as EIO, since 0 in outputError means no failure.
void noteOutputFailure(Console& console) {
    // Windows' C library says EINVAL for a pipe without a reader: named as Linux names it.
    const int failure = platform::failedWriteLostReader(errno) ? EPIPE : errno;
    if (failure == EPIPE) console.outputReaderGone = true;
    if (console.outputError == 0) console.outputError = failure != 0 ? failure : EIO;
}

void printFormatted(Console& console, const char* format, va_list args) {
    char small[512];
    // The first pass uses up the copy, so args is still unread for a second pass into the larger
    // buffer.
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    // An empty text must leave midLine alone, and has no last character to look at below.
    if (length <= 0) return;
    const char* text = small;
    std::vector<char> large;
    // The closing zero needs a place too: 511 characters fit, 512 go to the vector.
    if (static_cast<std::size_t>(length) >= sizeof small) {
        large.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(large.data(), large.size(), format, args);
        text = large.data();
    }
    errno = 0;
    if (std::fwrite(text, 1, static_cast<std::size_t>(length), console.out) != static_cast<std::size_t>(length))
        noteOutputFailure(console);
    console.printedBytes += length;
    // Text mode on Windows writes each line feed as CR LF.
    if (platform::WINDOWS) console.printedBytes += std::count(text, text + length, '\n');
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
    flush();
}

bool Console::readLine(std::string& line) {
    flush();
    line.clear();
    int c = 0;
    bool gotAny = false;
    // A Windows console is read as UTF-16, so that typed names keep their letters.
    switch (platform::readConsoleLine(in, line)) {
        case platform::ConsoleRead::END:
            return false;
        case platform::ConsoleRead::LINE:
            if (!line.empty() && line.back() == '\n') line.pop_back();
            if (!line.empty() && line.back() == '\r') line.pop_back();
            line = std::string(platform::withoutPastedQuotes(line));
            midLine = false;
            return true;
        case platform::ConsoleRead::NOT_CONSOLE:
            break;
    }
    std::size_t taken = 0;
    // A peeked byte goes through unsigned char, or 0xFF could come out as -1 and pass for EOF.
    auto next = [&]() { return taken < peeked.size() ? static_cast<unsigned char>(peeked[taken++]) : std::fgetc(in); };
    while ((c = next()) != EOF) {
        gotAny = true;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    peeked.erase(0, taken);
    if (!line.empty() && line.back() == '\r' && c == '\n') line.pop_back();
    line = std::string(platform::withoutPastedQuotes(line));
    // The operator's line feed (echoed by a terminal) puts the cursor at a line start.
    if (gotAny) midLine = false;
    return gotAny;
}

bool Console::answersAreUtf16() {
    if (platform::isTerminal(in)) return false;
    const auto startsWith = [this](const char* mark) {
        const std::size_t length = std::strlen(mark);
        // Reads on only while the bytes so far agree with the mark: answers starting with y cost
        // one byte, which stays in peeked for readLine.
        while (peeked.size() < length && peeked.compare(0, peeked.size(), mark, peeked.size()) == 0) {
            const int c = std::fgetc(in);
            if (c == EOF) break;
            peeked.push_back(static_cast<char>(c));
        }
        return peeked.compare(0, length, mark) == 0;
    };
    if (startsWith("\xEF\xBB\xBF")) {
        peeked.erase(0, 3);
        return false;
    }
    return startsWith("\xFF\xFE") || startsWith("\xFE\xFF");
}

void Console::flush() {
    errno = 0;
    if (std::fflush(out) != 0) noteOutputFailure(*this);
}

bool Console::readerGone() const { return outputReaderGone; }

bool Console::reportOutputFailure() {
    // A failure seen only in the stream's flag has no errno left, so EIO stands for it.
    if (outputError == 0 && std::ferror(out)) outputError = EIO;
    if (outputError == 0) return false;
    std::fprintf(errors, "seg2tav: the console output could not be written (%s); its messages are lost.\n",
                 std::strerror(outputError));
    std::fflush(errors);
    return true;
}

}  // namespace core
