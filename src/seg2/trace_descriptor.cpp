/*
 * Reads one trace's descriptor block by way of its pointer, sizes the sample buffers, stores the
 * block's values and passes its strings to the header. The fixed 32-byte head is read piecewise,
 * so each value is checked before later bytes matter. A good trace leaves the input at the block's
 * end, ready for its samples; a dead trace or a bad format code returns earlier without that seek.
 * Damage that can be lived with sets fileIncomplete in the shared state, while worse cases print a
 * message and end the program.
 */
#include "seg2/trace_descriptor.h"

#include <new>

#include "common/little_endian.h"
#include "core/conversion_state.h"
#include "core/descriptor_string.h"
#include "core/program_stop.h"
#include "keywords/descriptor_interpreter.h"
#include "output/trace_header.h"
#include "seg2/file_descriptor.h"
#include "seg2/input_file.h"

// Buffers already made for the same count are kept, contents included; a different count, larger
// or smaller, makes new ones.
BufferResult sizeTraceBuffers(TraceBuffers& buffers, std::uint32_t sampleCount) {
    if (buffers.made && buffers.count == sampleCount) return BufferResult::READY;
    // The old storage is released before new storage is asked for, so the two need not fit in
    // memory together. Clearing made means a failed allocation can't pass for usable buffers on
    // the next call.
    buffers.raw = std::vector<unsigned char>();
    buffers.samples = std::vector<float>();
    buffers.made = false;
    // Ten samples are spare. With 8 bytes each, enough for the doubles of code 5, 1000 samples
    // give 8080 raw bytes and 1010 floats.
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

TraceOutcome readTraceDescriptor(ConversionState& state, InputFile& input, TraceValues& trace,
                                 const TracePointerTable& pointers, TraceBuffers& buffers,
                                 DescriptorString& descriptor, const KeywordTable& keywords, TraceHeader& header,
                                 Console& console, KeywordTally* tally) {
    // The caller must keep traceIndex within the pointer entries; it isn't checked here.
    const std::uint32_t pointer = pointers.entries[static_cast<std::size_t>(state.traceIndex)];
    // Seen as signed, pointers from 0x80000000 up are negative and refused too.
    if (static_cast<std::int32_t>(pointer) < 0 || pointer > input.length) {
        console.print("Trace pointer value invalid.\n");
        console.print("Can not continue processing\n");
        endProgram(console, STATUS_MINUS_ONE);
    }

    seekInput(input, pointer);
    unsigned char head[32];
    readInput(input, head, 2);
    const std::uint16_t blockId = le::get16(head);
    if (blockId == TRACE_BLOCK_ID_REVERSED) {
        console.print("Reversed data not allowed at this time\n");
        endProgram(console, 1);
    }
    // Returning here leaves the trace values and buffers of the previous good trace in place. The
    // first trace has no such predecessor, so it ends the program instead.
    if (blockId != TRACE_BLOCK_ID) {
        console.print("\nNot SEG-2 data. Marking trace as dead. Block id = %x\n", blockId);
        if (state.traceIndex == 0) {
            console.print("First trace is defective, no error recovery possible.\n");
            endProgram(console, 1);
        }
        state.deadTrace = -1;
        state.fileIncomplete = true;
        return DEAD_TRACE;
    }

    // The sum is taken in 64 bits so it can't wrap. In a file of 1000 bytes, a pointer of 968
    // passes and 969 marks the file incomplete.
    if (static_cast<std::int64_t>(pointer) + 32 > input.length) state.fileIncomplete = true;  // a head cut short
    readInput(input, head + 2, 10);
    const std::uint16_t blockSize = le::get16(head + 2);
    const std::uint32_t sampleCount = le::get32(head + 8);
    if (sampleCount > MAX_SAMPLES) {
        console.print("I'm sorry your number of samples is more than I can handle\n");
        // The count is shown as signed: 0xFFFFFFFF prints as -1.
        console.print("Number of samples = %ld, Max = %d\n", static_cast<long>(static_cast<std::int32_t>(sampleCount)),
                      static_cast<int>(MAX_SAMPLES));
        endProgram(console, 1);
    }

    switch (sizeTraceBuffers(buffers, sampleCount)) {
        case BufferResult::READY:
            break;
        case BufferResult::NO_RAW_BUFFER:
            console.print("I'm sorry Not enough memory to allocate input buffer\n");
            endProgram(console, STATUS_MINUS_ONE);
        case BufferResult::NO_FLOAT_BUFFER:
            console.print("I'm sorry Not enough memory to allocate outbut buffer\n");
            endProgram(console, STATUS_MINUS_ONE);
    }
    trace.sampleCount = sampleCount;
    trace.blockSize = blockSize;

    readInput(input, head + 12, 1);
    const std::uint8_t formatCode = head[12];
    trace.formatCode = formatCode;
    if (formatCode == 0 || formatCode > 5) {
        console.print("Data type %d not available/valid\n", formatCode);
        state.fileIncomplete = true;
        return ABANDON_FILE;
    }

    readInput(input, head + 13, 19);  // reserved

    switch (readStringList(input, descriptor, keywords, header, console, tally)) {
        case StringListEnd::BAD_LENGTH:
            // The strings behind the bad length, and the words they held, are lost.
            console.print("Bad ASCII string length in trace descriptor block\n");
            descriptor.assign("BAD TRACE DESCRIPTOR");
            interpretDescriptorString(descriptor, keywords, header, console, tally);
            state.fileIncomplete = true;
            break;
        case StringListEnd::CUT_SHORT:
            state.fileIncomplete = true;
            break;
        case StringListEnd::TERMINATED:
        case StringListEnd::END_OF_FILE:
            break;
    }

    // Whatever the strings wrote there, word 58 says how many samples follow.
    setSampleCount(header, sampleCount);

    // The seek goes by the block size, so it doesn't matter where reading the strings stopped.
    seekInput(input, static_cast<std::int64_t>(pointer) + blockSize);
    return GOOD_TRACE;
}
