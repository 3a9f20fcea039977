#pragma once
// The console seam: line input and printf-style output over two streams,
// so a test can run the whole dialogue in-process on memory streams.
#include <cstdio>
#include <string>

// mingw's printf is its C99 one (__USE_MINGW_ANSI_STDIO): checked as GNU's.
#if defined(__MINGW32__)
#define SEG2TAV_PRINTF_LIKE(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#elif defined(__GNUC__)
#define SEG2TAV_PRINTF_LIKE(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define SEG2TAV_PRINTF_LIKE(fmt, args)
#endif

namespace core {

struct Console {
    std::FILE* in = stdin;
    std::FILE* out = stdout;
    std::FILE* errors = stderr;  // the console's own failure, and a hint past a stop
    bool midLine = false;  // the last character printed was not a line feed
    int outputError = 0;   // errno of the first failed write of out; the run goes on
    bool outputReaderGone = false;  // a write of out found its pipe's reader gone
    // The bytes `out` has taken, as a file receives them (CR LF on Windows).
    long long printedBytes = 0;
    // "No match found" lines asked for in the current input file: past a
    // limit they are only counted, so a hostile file cannot flood the console.
    long long unmatchedStrings = 0;

    // Prints a text exactly as formatted.
    void print(const char* format, ...) SEG2TAV_PRINTF_LIKE(2, 3);
    // Prints one of the converter's own one-line messages, on a fresh line,
    // and writes the console out, so that a reader sees it when it happens.
    void message(const char* format, ...) SEG2TAV_PRINTF_LIKE(2, 3);
    // Bytes taken from `in` to look at its start, read again by readLine.
    std::string peeked;

    // Reads one answer without its line end (LF or CR LF). Flushes the output
    // first. False when the input has ended and no character came.
    bool readLine(std::string& line);
    // Looks at the start of answers that come from a file or a pipe (a
    // terminal is not waited on): a UTF-8 byte order mark is dropped; true
    // when they begin with a UTF-16 one, which no answer can be read from.
    bool answersAreUtf16();
    void flush();
    // The console is a pipe whose reader has gone: the run stops.
    bool readerGone() const;
    // After the last flush: when output failed, says so on `errors`; true then.
    bool reportOutputFailure();
};

}  // namespace core
