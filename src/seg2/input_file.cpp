#include "seg2/input_file.h"

#include <sys/stat.h>

#include <cstring>

#include "common/little_endian.h"

OpenResult openInputFile(InputFile& file, const std::string& name) {
    file = InputFile{};
    std::FILE* stream = std::fopen(name.c_str(), "rb");
    if (stream == nullptr) return OpenResult::CANNOT_OPEN;
    // A directory or a device opens on this system but holds no SEG-2 file.
    struct stat status {};
    if (fstat(fileno(stream), &status) != 0 || !S_ISREG(status.st_mode)) {
        std::fclose(stream);
        return OpenResult::CANNOT_OPEN;
    }
    file.stream = stream;
    return OpenResult::OPENED;
}

void closeInputFile(InputFile& file) {
    if (file.stream != nullptr) std::fclose(file.stream);
    file.stream = nullptr;
}

void measureInputFile(InputFile& file) {
    std::fseek(file.stream, 0, SEEK_END);
    file.length = ftello(file.stream);
    if (file.length < 0) file.length = 0;
    std::fseek(file.stream, 0, SEEK_SET);
}

void seekInput(InputFile& file, std::int64_t offset) { fseeko(file.stream, offset, SEEK_SET); }

std::int64_t inputPosition(InputFile& file) { return ftello(file.stream); }

bool atEndOfInput(InputFile& file) { return inputPosition(file) >= file.length; }

std::size_t readInput(InputFile& file, void* destination, std::size_t count) {
    std::size_t got = std::fread(destination, 1, count, file.stream);
    if (got < count) {
        std::memset(static_cast<unsigned char*>(destination) + got, 0, count - got);
        file.cutShort = true;
        std::clearerr(file.stream);
    }
    return got;
}

std::uint16_t readInput16(InputFile& file) {
    unsigned char bytes[2];
    readInput(file, bytes, sizeof bytes);
    return le::get16(bytes);
}

std::uint32_t readInput32(InputFile& file) {
    unsigned char bytes[4];
    readInput(file, bytes, sizeof bytes);
    return le::get32(bytes);
}
