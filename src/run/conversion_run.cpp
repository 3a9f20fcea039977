#include "run/conversion_run.h"

#include <cstdio>
#include <string>

#include "core/program_stop.h"
#include "output/trace_writer.h"
#include "run/dialogue.h"
#include "run/interruption.h"
#include "run/program.h"
#include "seg2/sample_decoding.h"

namespace {

// Written into a kept string, so the run makes no allocation per file (the
// number itself is short enough to need none).
void assignInputFileName(std::string& name, const RunSettings& settings, std::int16_t fileNumber) {
    name.assign(settings.prefix);
    if (!settings.startText.empty()) {
        const std::string number = std::to_string(fileNumber);
        if (number.size() < settings.endText.size()) name.append(settings.endText.size() - number.size(), '0');
        name.append(number);
    }
    name.append(settings.extension);
}

}  // namespace

std::string inputFileName(const RunSettings& settings, std::int16_t fileNumber) {
    std::string name;
    assignInputFileName(name, settings, fileNumber);
    return name;
}

namespace {

void convertTrace(Program& program) {
    ConversionState& state = program.state;
    const TraceOutcome outcome = readTraceDescriptor(state, program.input, program.trace, program.pointers, program.buffers, program.descriptor,
                                                     program.keywords, program.header, program.console);
    if (outcome == ABANDON_FILE) {
        state.fileAbandoned = true;
        return;
    }
    const std::uint32_t sampleCount = program.trace.sampleCount;
    if (outcome == GOOD_TRACE) {
        // At 1:1 the samples are decoded where their record is gathered.
        float* place = program.settings.resampleFactor == 1 ? samplePlace(program.output, sampleCount, program.console) : nullptr;
        const DecodeResult decoded = decodeSamples(program.input, program.trace.formatCode, sampleCount, program.buffers, place);
        if (decoded.overflowed) state.overflowWarning = 1;
        if (decoded.missingSamples > 0)
            program.console.message("Trace %d of %s: %u of its %u samples lie past the end of the file; written as 0.0\n",
                                    state.traceIndex + 1, state.inputFileName.c_str(), decoded.missingSamples,
                                    sampleCount);
    } else {
        markDeadTrace(program.header, state.traceIndex);
        zeroDeadTrace(sampleCount, program.buffers, program.console);
        ++program.summary.deadTraces;
    }
    finishTraceHeader(program.header, state, program.settings);
    writeTrace(program.header, program.buffers, sampleCount, program.settings.resampleFactor, state, program.output,
               program.console);
    ++program.summary.recordsWritten;
}

// Whether every record written so far is on the disk under the output's
// name, so that an input can go; otherwise the input is kept, with one line.
bool recordsAreDurable(Program& program) {
    const char* name = program.state.inputFileName.c_str();
    switch (syncOutput(program.output)) {
        case SyncResult::FAILED:
            writeFailureStop(program.output, program.console);
        case SyncResult::NOT_SYNCABLE:
            program.console.message("Keeping %s: the output is not a file that can be synced.\n", name);
            return false;
        case SyncResult::SYNCED:
            break;
    }
    if (!syncOutputDirectory(program.output)) {
        program.console.message("Keeping %s: the output's directory could not be synced.\n", name);
        return false;
    }
    return true;
}

// A caught signal ends the run here: the pending records written, one line
// saying where, then the stop that makes the program end by the signal.
[[noreturn]] void stopForInterruption(Program& program, bool midFile) {
    const int signal = pendingInterruption();
    writePendingRecords(program.output, program.console);
    const ConversionState& state = program.state;
    if (midFile)
        program.console.message("Interrupted by %s at trace %d of %d of %s: %lld records written; %s kept.\n",
                                signalName(signal), state.traceIndex + 1, state.traceCount, state.inputFileName.c_str(),
                                program.summary.recordsWritten, state.inputFileName.c_str());
    else
        program.console.message("Interrupted by %s after %s: %lld records written.\n", signalName(signal),
                                state.inputFileName.c_str(), program.summary.recordsWritten);
    endProgramBySignal(program.console, signal);
}

// Close, optional deletion, the end-of-file header reset and the warning.
void finishFile(Program& program) {
    ConversionState& state = program.state;
    Console& console = program.console;
    const bool converted = !state.fileAbandoned && !program.input.cutShort;
    closeInputFile(program.input);
    bool deleted = false;
    if (program.settings.deleteInputs()) {
        if (!converted) {
            console.message("Keeping %s: it was not converted in full.\n", state.inputFileName.c_str());
        } else if (recordsAreDurable(program)) {
            console.print("Deleting %s\n", state.inputFileName.c_str());
            deleted = std::remove(state.inputFileName.c_str()) == 0;
            if (!deleted) console.print("   DELETE FAILED ON %s!\n", state.inputFileName.c_str());
        }
    }
    if (!deleted) ++program.summary.filesKept;
    clearLastTraceFlag(program.header);
    if (state.overflowWarning == 1) {
        console.print("\aWARNING  Data value under/overflow in file %s\n", state.inputFileName.c_str());
        state.overflowWarning = 0;
    }
}

}  // namespace

void convertFile(Program& program) {
    ConversionState& state = program.state;
    readFileDescriptor(state, program.input, program.pointers, program.descriptor, program.keywords, program.header, program.console);
    for (state.traceIndex = 0; state.traceIndex < state.traceCount; ++state.traceIndex) {
        program.console.print("trace-%d-  ", state.traceIndex + 1);
        convertTrace(program);
        if (state.fileAbandoned) return;
        if (pendingInterruption() != 0) stopForInterruption(program, true);
    }
}

void convertRun(Program& program) {
    ConversionState& state = program.state;
    Console& console = program.console;
    state.overflowWarning = 0;
    for (int number = program.settings.startNumber; number <= program.settings.endNumber; ++number) {
        if (number > program.settings.startNumber && pendingInterruption() != 0) stopForInterruption(program, false);
        state.currentFileNumber = static_cast<std::int16_t>(number);
        assignInputFileName(state.inputFileName, program.settings, state.currentFileNumber);
        console.print("\nWorking on %s\n", state.inputFileName.c_str());
        if (openInputFile(program.input, state.inputFileName) != OpenResult::OPENED) {
            console.print("\n*** SYSTEM REPORTS ERROR OPENING FILE %s***\n", state.inputFileName.c_str());
            console.print("Skipping to next file number.\n");
            ++program.summary.filesSkipped;
            continue;
        }
        if (isOutputFile(program.output, program.input.descriptor)) {
            console.message("Skipping %s: it is the output file.\n", state.inputFileName.c_str());
            closeInputFile(program.input);
            ++program.summary.filesSkipped;
            continue;
        }
        state.fileAbandoned = false;
        convertFile(program);
        ++program.summary.filesConverted;
        writePendingRecords(program.output, console);
        finishFile(program);
    }
    if (pendingInterruption() != 0) stopForInterruption(program, false);
}

int runProgram(Program& program) {
    int status = 0;
    InterruptionHandling interruptions;
    try {
        askRunSettings(program);
        catchInterruptions(interruptions);
        convertRun(program);
        writePendingRecords(program.output, program.console);
        if (!closeOutputFile(program.output)) writeFailureStop(program.output, program.console);
        const RunSummary& summary = program.summary;
        program.console.message("Run complete: %d files converted, %d skipped, %d kept; %lld records written (%lld dead traces).\n",
                                summary.filesConverted, summary.filesSkipped, summary.filesKept,
                                summary.recordsWritten, summary.deadTraces);
    } catch (const ProgramStop& stop) {
        status = stop.status;
        program.endingSignal = stop.signal;
        // The records made before the stop are kept; a failure here wins.
        try {
            writePendingRecords(program.output, program.console);
        } catch (const ProgramStop& failed) {
            status = failed.status;
            program.endingSignal = 0;
        }
    }
    closeOutputFile(program.output);
    closeInputFile(program.input);
    program.console.flush();
    restoreInterruptions(interruptions);
    return status;
}
