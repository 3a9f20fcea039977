#include "convert/file_descriptor.h"

#include <new>

#include "core/conversion_state.h"
#include "core/descriptor_string.h"
#include "core/program_stop.h"
#include "keywords/descriptor_interpreter.h"
#include "seg2/block_heads.h"
#include "seg2/input_file.h"
#include "seg2/string_list.h"

namespace convert {

StringListEnd readStringList(seg2::InputFile& input, core::DescriptorString& descriptor, const keywords::KeywordTable& keywords,
                             output::TraceHeader& header, core::Console& console, keywords::KeywordTally* tally) {
    seg2::StringWalk walk = seg2::signedStringWalk(input);
    seg2::StringEntry entry;
    for (;;) {
        switch (seg2::nextStringEntry(input, walk, entry)) {
            case seg2::EntryStep::LIST_END: return StringListEnd::END_OF_FILE;
            case seg2::EntryStep::TERMINATED: return StringListEnd::TERMINATED;
            case seg2::EntryStep::BAD_LENGTH: return StringListEnd::BAD_LENGTH;
            case seg2::EntryStep::ENTRY: break;
        }
        descriptor.bytes.resize(entry.length - 2u);
        const bool whole = seg2::readInput(input, descriptor.bytes.data(), descriptor.bytes.size()) == descriptor.bytes.size();
        keywords::interpretDescriptorString(descriptor, keywords, header, console, tally);
        if (!whole) return StringListEnd::CUT_SHORT;
    }
}

namespace {

bool makePointerTable(TracePointerTable& pointers, std::int16_t traceCount) {
    if (pointers.made && pointers.count == traceCount) return true;
    pointers.entries = std::vector<std::uint32_t>();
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

// The head's fields as the converter takes them: signed 16-bit numbers.
struct FileHead {
    std::int16_t revision = 0;
    std::int16_t pointerBlockSize = 0;  // M
    std::int16_t traceCount = 0;        // N
};

// Its id first: a file in the other byte order, or none, goes no further.
FileHead readFileHead(seg2::InputFile& input, core::Console& console) {
    unsigned char head[seg2::FILE_HEAD_FIELD_BYTES];
    seg2::readInput(input, head, 2);
    const std::uint16_t id = seg2::blockId(head);
    if (id == seg2::FILE_BLOCK_ID_REVERSED) {
        console.print("Byte reversed data not allowed now\n");
        core::endProgram(console, 1);
    }
    if (id != seg2::FILE_BLOCK_ID) {
        console.print("\nNot SEG-2 data/Bad File Descriptor block can not continue\n");
        core::endProgram(console, 1);
    }
    seg2::readInput(input, head + 2, seg2::FILE_HEAD_FIELD_BYTES - 2);
    const seg2::FileBlockHead block = seg2::parseFileBlockHead(head);
    return {static_cast<std::int16_t>(block.revision), static_cast<std::int16_t>(block.pointerBlockSize),
            static_cast<std::int16_t>(block.traceCount)};
}

void readTracePointers(core::ConversionState& state, seg2::InputFile& input, TracePointerTable& pointers, const FileHead& head,
                       core::Console& console) {
    const int pointerCount = head.pointerBlockSize / 4;
    if (pointerCount < head.traceCount) {
        console.print("Number of traces greater than number of trace pointers.\n");
        console.print("Number of pointers = %d.\n", pointerCount);
        console.print("Due to this processing must stop.\n");
        core::endProgram(console, 1);
    }
    for (int i = 0; i < head.traceCount; ++i) pointers.entries[static_cast<std::size_t>(i)] = seg2::readInput32(input);
    // The head or the pointers lie partly past the end: the file is not whole.
    const std::int64_t pointersEnd =
        static_cast<std::int64_t>(seg2::BLOCK_HEAD_BYTES) + 4 * static_cast<std::int64_t>(head.traceCount < 0 ? 0 : head.traceCount);
    if (input.length < pointersEnd) state.fileIncomplete = true;
}

}  // namespace

void readFileDescriptor(core::ConversionState& state, seg2::InputFile& input, TracePointerTable& pointers,
                        core::DescriptorString& descriptor, const keywords::KeywordTable& keywords, output::TraceHeader& header,
                        core::Console& console, keywords::KeywordTally* tally) {
    seg2::measureInputFile(input);
    const FileHead head = readFileHead(input, console);
    state.traceCount = head.traceCount;
    if (!makePointerTable(pointers, head.traceCount)) {
        console.print("Unable to allocate memory for tracepointer buffer\n");
        core::endProgram(console, core::STATUS_MINUS_ONE);
    }
    console.print("Data revision number =  %d\n", head.revision);
    console.print("Number of traces =  %d\n", head.traceCount);

    unsigned char unused[seg2::BLOCK_HEAD_BYTES - seg2::FILE_HEAD_FIELD_BYTES];
    seg2::readInput(input, unused, sizeof unused);  // terminators and reserved bytes: not used
    readTracePointers(state, input, pointers, head, console);

    const auto stringsStart = static_cast<std::int64_t>(seg2::BLOCK_HEAD_BYTES) + (head.pointerBlockSize < 0 ? 0 : head.pointerBlockSize);
    seg2::seekInput(input, stringsStart);
    const StringListEnd end = readStringList(input, descriptor, keywords, header, console, tally);
    if (end == StringListEnd::BAD_LENGTH) {
        console.print("Bad ASCII string length in file descriptor block\n");
        core::endProgram(console, core::STATUS_MINUS_ONE);
    }
    if (end == StringListEnd::CUT_SHORT) state.fileIncomplete = true;
}

}  // namespace convert
