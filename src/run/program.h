#pragma once
// The owner of everything a run keeps: one instance of each record.
#include "core/console.h"
#include "core/conversion_state.h"
#include "core/descriptor_string.h"
#include "core/run_settings.h"
#include "core/trace_buffers.h"
#include "keywords/keyword_file.h"
#include "keywords/keyword_table.h"
#include "keywords/keyword_tally.h"
#include "output/output_file.h"
#include "output/trace_header.h"
#include "convert/file_descriptor.h"
#include "seg2/input_file.h"
#include "convert/trace_descriptor.h"

namespace run {

struct Program {
    core::Console console;
    keywords::KeywordSearch keywordSearch;
    core::RunSettings settings;
    core::ConversionState state;
    seg2::InputFile input;    // the open input file and its length
    convert::TraceValues trace;  // ns and format code of the last good trace
    keywords::KeywordTable keywords;
    std::string keywordFile;  // the full name of the one loaded
    output::TraceHeader header;
    convert::TracePointerTable pointers;
    core::TraceBuffers buffers;
    core::DescriptorString descriptor;
    output::OutputFile output;
    core::RunSummary summary;
    keywords::KeywordTally tally;  // gathered by a check run only
    // The size of the regular file that standard output appended to when the
    // dialogue began; -1 when it is none.
    std::int64_t standardOutputStart = -1;
    // Stop requests are caught from the dialogue's creation of the output on.
    platform::StopHandling stopHandling;
    // Set by runProgram when a stop request (a signal, CTRL C) stopped the run.
    platform::StopRequest endingRequest = platform::StopRequest::NONE;
};

// Runs the dialogue (or takes the answers the command line put into the
// settings) and the conversion; returns the exit status. On every way out the
// pending records are written and the output file is closed.
int runProgram(Program& program);

}  // namespace run
