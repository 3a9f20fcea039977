#pragma once
// The owner of everything a run keeps: one instance of each record.
#include "keywords/keyword_file.h"
#include "keywords/keyword_table.h"
#include "output/output_file.h"
#include "output/trace_header.h"
#include "run/console.h"
#include "run/conversion_state.h"
#include "run/run_settings.h"
#include "seg2/descriptor_string.h"
#include "seg2/file_descriptor.h"
#include "seg2/trace_descriptor.h"

struct Program {
    Console console;
    KeywordSearch keywordSearch;
    RunSettings settings;
    ConversionState state;
    KeywordTable keywords;
    TraceHeader header;
    TracePointerTable pointers;
    TraceBuffers buffers;
    DescriptorString descriptor;
    OutputFile output;
    RunSummary summary;
};

// Runs the dialogue and the conversion; returns the exit status. The output
// file is closed on every way out.
int runProgram(Program& program);
