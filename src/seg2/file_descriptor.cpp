/*
 * Reads the front of a SEG-2 file for the conversion: block id, trace count, trace pointers and
 * the list of descriptor strings. readFileDescriptor measures and rewinds the file, checks the
 * head, fills the pointer table and then has readStringList pass each string to the interpreter. A
 * wrong id, too few pointers or a bad string length ends the run through endProgram, while a file
 * that stops inside its pointers or a string sets fileIncomplete and the work goes on.
 */
#include "seg2/file_descriptor.h"

#include <new>

#include "common/little_endian.h"
#include "core/conversion_state.h"
#include "core/descriptor_string.h"
#include "core/program_stop.h"
#include "keywords/descriptor_interpreter.h"
#include "seg2/input_file.h"

StringListEnd readStringList(InputFile& input, DescriptorString& descriptor, const KeywordTable& keywords,
                             TraceHeader& header, Console& console, KeywordTally* tally) {
    for (;;) {
        if (atEndOfInput(input)) return StringListEnd::END_OF_FILE;
        // The length counts its own two bytes: 12 leaves 10 bytes of text, and 2 leaves an empty
        // string that is still interpreted. As it is taken as signed, a stored length above 32767
        // turns negative and ends the list as bad.
        const auto length = static_cast<std::int16_t>(readInput16(input));
        if (length == 0) return StringListEnd::TERMINATED;
        if (length < 0 || length == 1) return StringListEnd::BAD_LENGTH;
        descriptor.bytes.resize(static_cast<std::size_t>(length - 2));
        const bool whole = readInput(input, descriptor.bytes.data(), descriptor.bytes.size()) == descriptor.bytes.size();
        interpretDescriptorString(descriptor, keywords, header, console, tally);
        if (!whole) return StringListEnd::CUT_SHORT;
    }
}

namespace {

bool makePointerTable(TracePointerTable& pointers, std::int16_t traceCount) {
    // A table of the right size is kept with its old entries; the caller overwrites the first N.
    if (pointers.made && pointers.count == traceCount) return true;
    pointers.entries = std::vector<std::uint32_t>();
    // Cleared before the checks, so that a refused count or a failed allocation leaves the table
    // marked as not made.
    pointers.made = false;
    if (traceCount < 0 || traceCount > MAX_TRACE_COUNT) return false;
    try {
        pointers.entries.assign(static_cast<std::size_t>(traceCount) + 2, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    pointers.count = traceCount;
    pointers.made = true;
    return true;
}

}  // namespace

void readFileDescriptor(ConversionState& state, InputFile& input, TracePointerTable& pointers,
                        DescriptorString& descriptor, const KeywordTable& keywords, TraceHeader& header,
                        Console& console, KeywordTally* tally) {
    measureInputFile(input);

    unsigned char head[32];
    // Bytes that are not there read as 0, so an empty file gives id 0 and stops below as not
    // SEG-2.
    readInput(input, head, 2);
    const std::uint16_t blockId = le::get16(head);
    if (blockId == FILE_BLOCK_ID_REVERSED) {
        console.print("Byte reversed data not allowed now\n");
        endProgram(console, 1);
    }
    if (blockId != FILE_BLOCK_ID) {
        console.print("\nNot SEG-2 data/Bad File Descriptor block can not continue\n");
        endProgram(console, 1);
    }

    readInput(input, head + 2, 6);
    const std::int16_t revision = le::getSigned16(head + 2);
    const std::int16_t pointerBlockSize = le::getSigned16(head + 4);
    const std::int16_t traceCount = le::getSigned16(head + 6);
    state.traceCount = traceCount;

    if (!makePointerTable(pointers, traceCount)) {
        console.print("Unable to allocate memory for tracepointer buffer\n");
        endProgram(console, STATUS_MINUS_ONE);
    }

    console.print("Data revision number =  %d\n", revision);
    console.print("Number of traces =  %d\n", traceCount);

    readInput(input, head + 8, 24);  // terminators and reserved bytes: not used

    // A sub-block of 96 bytes has room for 24 pointers, so a count of 25 traces stops the run
    // here.
    const int pointerCount = pointerBlockSize / 4;
    if (pointerCount < traceCount) {
        console.print("Number of traces greater than number of trace pointers.\n");
        console.print("Number of pointers = %d.\n", pointerCount);
        console.print("Due to this processing must stop.\n");
        endProgram(console, 1);
    }

    for (int i = 0; i < traceCount; ++i) pointers.entries[static_cast<std::size_t>(i)] = readInput32(input);
    // The head or the pointers lie partly past the end: the file is not whole.
    if (input.length < 32 + 4 * static_cast<std::int64_t>(traceCount < 0 ? 0 : traceCount)) state.fileIncomplete = true;

    // The strings follow the whole sub-block, not the last pointer in use: with 24 traces and a
    // 400-byte sub-block they start at byte 432, though the pointers end at 128.
    seekInput(input, 32 + (pointerBlockSize < 0 ? 0 : pointerBlockSize));

    const StringListEnd end = readStringList(input, descriptor, keywords, header, console, tally);
    if (end == StringListEnd::BAD_LENGTH) {
        console.print("Bad ASCII string length in file descriptor block\n");
        endProgram(console, STATUS_MINUS_ONE);
    }
    if (end == StringListEnd::CUT_SHORT) state.fileIncomplete = true;
}
