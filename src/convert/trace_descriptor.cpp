#include "convert/trace_descriptor.h"

#include <new>

#include "convert/file_descriptor.h"
#include "core/conversion_state.h"
#include "core/descriptor_string.h"
#include "core/program_stop.h"
#include "keywords/descriptor_interpreter.h"
#include "output/trace_header.h"
#include "seg2/block_heads.h"
#include "seg2/input_file.h"

namespace convert {

BufferResult sizeTraceBuffers(core::TraceBuffers& buffers, std::uint32_t sampleCount) {
    if (buffers.made && buffers.count == sampleCount) return BufferResult::READY;
    buffers.raw = std::vector<unsigned char>();
    buffers.samples = std::vector<float>();
    buffers.made = false;
    const std::size_t room = static_cast<std::size_t>(sampleCount) + 10;
    try {
        buffers.raw.assign(room * 8, 0);
    } catch (const std::bad_alloc&) {
        return BufferResult::NO_RAW_BUFFER;
    }
    try {
        buffers.samples.assign(room, 0.0f);
    } catch (const std::bad_alloc&) {
        return BufferResult::NO_FLOAT_BUFFER;
    }
    buffers.count = sampleCount;
    buffers.made = true;
    return BufferResult::READY;
}

namespace {

// The trace's pointer: one into the file, or the run stops.
std::uint32_t tracePointer(const core::ConversionState& state, const seg2::InputFile& input, const TracePointerTable& pointers,
                           core::Console& console) {
    const std::uint32_t pointer = pointers.entries[static_cast<std::size_t>(state.traceIndex)];
    if (static_cast<std::int32_t>(pointer) < 0 || pointer > input.length) {
        console.print("Trace pointer value invalid.\n");
        console.print("Can not continue processing\n");
        core::endProgram(console, core::STATUS_MINUS_ONE);
    }
    return pointer;
}

// A trace found dead: the first one stops the run, as nothing before it
// gives the record's length; any other is written as zeros and its file kept.
void markTraceDead(core::ConversionState& state, core::Console& console) {
    if (state.traceIndex == 0) {
        console.print("First trace is defective, no error recovery possible.\n");
        core::endProgram(console, 1);
    }
    state.deadTrace = -1;
    state.fileIncomplete = true;
}

// False for a dead trace (no trace block id there); the other byte order,
// or a dead first trace, stops the run.
bool isTraceBlock(core::ConversionState& state, std::uint16_t id, core::Console& console) {
    if (id == seg2::TRACE_BLOCK_ID_REVERSED) {
        console.print("Reversed data not allowed at this time\n");
        core::endProgram(console, 1);
    }
    if (id == seg2::TRACE_BLOCK_ID) return true;
    console.print("\nNot SEG-2 data. Marking trace as dead. Block id = %x\n", id);
    markTraceDead(state, console);
    return false;
}

// A block size the file gives that is smaller than the block's own head: the
// block is damaged, and what lies at P + X is its head, not samples. False
// for such a trace, which is then dead; its sample count is not believed.
bool blockHoldsItsHead(core::ConversionState& state, const seg2::InputFile& input, std::uint32_t pointer,
                       const seg2::TraceBlockHead& block, core::Console& console) {
    const bool sizeInFile = static_cast<std::int64_t>(pointer) + 4 <= input.length;
    if (!sizeInFile || block.blockSize >= seg2::BLOCK_HEAD_BYTES) return true;
    console.message("Trace %d of %s: its block size %u is less than the %d bytes of its head; marking the trace as "
                    "dead.\n",
                    state.traceIndex + 1, state.inputFileName.c_str(), static_cast<unsigned>(block.blockSize),
                    static_cast<int>(seg2::BLOCK_HEAD_BYTES));
    markTraceDead(state, console);
    return false;
}

// More samples than the converter handles, or no memory for them, stops the run.
void takeSampleCount(std::uint32_t sampleCount, core::TraceBuffers& buffers, core::Console& console) {
    if (sampleCount > MAX_SAMPLES) {
        console.print("I'm sorry your number of samples is more than I can handle\n");
        console.print("Number of samples = %ld, Max = %d\n", static_cast<long>(static_cast<std::int32_t>(sampleCount)),
                      static_cast<int>(MAX_SAMPLES));
        core::endProgram(console, 1);
    }
    switch (sizeTraceBuffers(buffers, sampleCount)) {
        case BufferResult::READY:
            break;
        case BufferResult::NO_RAW_BUFFER:
            console.print("I'm sorry Not enough memory to allocate input buffer\n");
            core::endProgram(console, core::STATUS_MINUS_ONE);
        case BufferResult::NO_FLOAT_BUFFER:
            console.print("I'm sorry Not enough memory to allocate outbut buffer\n");
            core::endProgram(console, core::STATUS_MINUS_ONE);
    }
}

// The block's strings; a bad length loses those behind it, and the words
// they held.
void readTraceStrings(core::ConversionState& state, seg2::InputFile& input, core::DescriptorString& descriptor,
                      const keywords::KeywordTable& keywords, output::TraceHeader& header, core::Console& console, keywords::KeywordTally* tally) {
    switch (readStringList(input, descriptor, keywords, header, console, tally)) {
        case StringListEnd::BAD_LENGTH:
            console.print("Bad ASCII string length in trace descriptor block\n");
            descriptor.assign("BAD TRACE DESCRIPTOR");
            keywords::interpretDescriptorString(descriptor, keywords, header, console, tally);
            state.fileIncomplete = true;
            break;
        case StringListEnd::CUT_SHORT:
            state.fileIncomplete = true;
            break;
        case StringListEnd::TERMINATED:
        case StringListEnd::END_OF_FILE:
            break;
    }
}

}  // namespace

TraceOutcome readTraceDescriptor(core::ConversionState& state, seg2::InputFile& input, TraceValues& trace,
                                 const TracePointerTable& pointers, core::TraceBuffers& buffers,
                                 core::DescriptorString& descriptor, const keywords::KeywordTable& keywords, output::TraceHeader& header,
                                 core::Console& console, keywords::KeywordTally* tally) {
    const std::uint32_t pointer = tracePointer(state, input, pointers, console);
    seg2::seekInput(input, pointer);
    unsigned char head[seg2::BLOCK_HEAD_BYTES] = {};
    seg2::readInput(input, head, 2);
    if (!isTraceBlock(state, seg2::blockId(head), console)) return DEAD_TRACE;

    const auto headEnd = static_cast<std::int64_t>(pointer) + static_cast<std::int64_t>(seg2::BLOCK_HEAD_BYTES);
    if (headEnd > input.length) state.fileIncomplete = true;  // a head cut short
    // The sample count is judged before the format code is read, so that a
    // stop for it reads no further; the head is parsed again with its code.
    seg2::readInput(input, head + 2, 10);
    seg2::TraceBlockHead block = seg2::parseTraceBlockHead(head, false);
    if (!blockHoldsItsHead(state, input, pointer, block, console)) return DEAD_TRACE;
    takeSampleCount(block.sampleCount, buffers, console);
    trace.sampleCount = block.sampleCount;
    trace.blockSize = block.blockSize;

    seg2::readInput(input, head + 12, seg2::TRACE_HEAD_FIELD_BYTES - 12);
    block = seg2::parseTraceBlockHead(head, false);
    trace.formatCode = block.formatCode;
    if (block.formatCode == 0 || block.formatCode > 5) {
        console.print("Data type %d not available/valid\n", block.formatCode);
        state.fileIncomplete = true;
        return ABANDON_FILE;
    }
    seg2::readInput(input, head + seg2::TRACE_HEAD_FIELD_BYTES, seg2::BLOCK_HEAD_BYTES - seg2::TRACE_HEAD_FIELD_BYTES);  // reserved

    readTraceStrings(state, input, descriptor, keywords, header, console, tally);
    // Whatever the strings wrote there, word 58 says how many samples follow.
    output::setSampleCount(header, block.sampleCount);
    seg2::seekInput(input, static_cast<std::int64_t>(pointer) + block.blockSize);
    return GOOD_TRACE;
}

}  // namespace convert
