#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// An input SEG-2 file. Every byte at or beyond its end reads as 0, and the
// file remembers that a read was cut short, so it is never taken for whole.
struct InputFile {
    std::FILE* stream = nullptr;
    std::int64_t length = 0;
    bool cutShort = false;
};

enum class OpenResult { OPENED, CANNOT_OPEN };

OpenResult openInputFile(InputFile& file, const std::string& name);
void closeInputFile(InputFile& file);
// Measures the file and positions it at byte 0.
void measureInputFile(InputFile& file);
void seekInput(InputFile& file, std::int64_t offset);
std::int64_t inputPosition(InputFile& file);
bool atEndOfInput(InputFile& file);
// Reads count bytes; those beyond the end of the file are zero. Returns how
// many came from the file.
std::size_t readInput(InputFile& file, void* destination, std::size_t count);
std::uint16_t readInput16(InputFile& file);
std::uint32_t readInput32(InputFile& file);
