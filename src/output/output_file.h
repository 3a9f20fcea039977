#pragma once
#include <cstddef>
#include <string>
#include <vector>

// The output file, opened for appending. Each record reaches the file in one
// write as it is made, so a stop leaves every earlier record whole.
struct OutputFile {
    int descriptor = -1;
    std::vector<unsigned char> record;  // the record being written, kept for the next
    long long recordsWritten = 0;
};

bool openOutputFile(OutputFile& output, const std::string& name);
// Writes every byte, continuing partial writes; false on any failure.
bool writeOutput(OutputFile& output, const unsigned char* bytes, std::size_t count);
// Forces the records written so far to the disk; false on failure.
bool syncOutput(OutputFile& output);
// False when the close reports an error.
bool closeOutputFile(OutputFile& output);
// Whether the open output file and the named file are the same file.
bool isOutputFile(const OutputFile& output, int otherDescriptor);
