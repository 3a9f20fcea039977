#include "run/conversion_run.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "convert/file_descriptor.h"
#include "convert/trace_descriptor.h"
#include "convert/trace_samples.h"
#include "core/program_stop.h"
#include "keywords/descriptor_interpreter.h"
#include "output/trace_writer.h"
#include "platform/platform.h"
#include "run/dialogue.h"
#include "run/program.h"
#include "seg2/input_file.h"

namespace run {

namespace {

// Written into a kept string, so the run makes no allocation per file (the
// number itself is short enough to need none).
void assignInputFileName(std::string& name, const core::RunSettings& settings, std::int16_t fileNumber) {
    name.assign(settings.prefix);
    if (!settings.startText.empty()) {
        const std::string number = std::to_string(fileNumber);
        if (number.size() < settings.endText.size()) name.append(settings.endText.size() - number.size(), '0');
        name.append(number);
    }
    name.append(settings.extension);
}

}  // namespace

std::string inputFileName(const core::RunSettings& settings, std::int16_t fileNumber) {
    std::string name;
    assignInputFileName(name, settings, fileNumber);
    return name;
}

namespace {

bool stopRequested() { return platform::pendingStopRequest() != platform::StopRequest::NONE; }

keywords::KeywordTally* checkTally(Program& program) { return program.settings.check ? &program.tally : nullptr; }

// Told once each time one is met; what it kept back reads as 0.
void reportReadError(Program& program) {
    seg2::InputFile& input = program.input;
    if (!input.readError) return;
    program.state.fileIncomplete = true;
    program.summary.readsFailed = true;
    program.console.message("Read error in %s: %s; what could not be read is taken as 0.\n",
                            program.state.inputFileName.c_str(), input.readError.text.c_str());
    input.readError = {};
}

void convertTrace(Program& program) {
    core::ConversionState& state = program.state;
    const convert::TraceOutcome outcome = convert::readTraceDescriptor(state, program.input, program.trace, program.pointers, program.buffers, program.descriptor,
                                                                       program.keywords, program.header, program.console, checkTally(program));
    reportReadError(program);
    if (outcome == convert::ABANDON_FILE) {
        state.fileAbandoned = true;
        return;
    }
    const std::uint32_t sampleCount = program.trace.sampleCount;
    if (outcome == convert::GOOD_TRACE) {
        // At 1:1 the samples are decoded where their record is gathered.
        float* place = program.settings.resampleFactor == 1 && !program.settings.check
                           ? output::samplePlace(program.output, sampleCount, program.console)
                           : nullptr;
        const seg2::DecodeResult decoded = convert::decodeSamples(program.input, program.trace.formatCode, sampleCount, program.buffers, place);
        // Infinity in place of the recorded value: the input must stay.
        if (decoded.overflowed) {
            state.overflowWarning = 1;
            state.fileIncomplete = true;
        }
        if (decoded.missingSamples > 0) {
            state.fileIncomplete = true;
            if (!program.input.readError)
                program.console.message("Trace %d of %s: %u of its %u samples lie past the end of the file; written as 0.0\n",
                                        state.traceIndex + 1, state.inputFileName.c_str(), decoded.missingSamples,
                                        sampleCount);
        }
        reportReadError(program);
    } else {
        output::markDeadTrace(program.header, state.traceIndex);
        convert::zeroDeadTrace(sampleCount, program.buffers, program.console);
        ++program.summary.deadTraces;
    }
    output::finishTraceHeader(program.header, state, program.settings);
    if (program.settings.check) {
        // What writing does to the state, without the record.
        if (state.deadTrace != 0) {
            state.deadTrace = 0;
            output::clearDeadMark(program.header);
        }
    } else {
        output::writeTrace(program.header, program.buffers, sampleCount, program.settings.resampleFactor, state, program.output,
                           program.console);
    }
    ++program.summary.recordsWritten;
}

// Whether every record written so far is on the disk under the output's
// name, so that an input can go; otherwise the input is kept, with one line.
bool recordsAreDurable(Program& program) {
    const char* name = program.state.inputFileName.c_str();
    switch (output::syncOutput(program.output)) {
        case output::SyncResult::FAILED:
            output::writeFailureStop(program.output, program.console);
        case output::SyncResult::NOT_SYNCABLE:
            program.console.message("Keeping %s: the output is not a file that can be synced.\n", name);
            return false;
        case output::SyncResult::SYNCED:
            break;
    }
    if (!output::syncOutputDirectory(program.output)) {
        program.console.message("Keeping %s: the output's directory could not be synced.\n", name);
        return false;
    }
    // Synced records under another name, or under none, are no reason to let an input go.
    if (!output::outputStillNamed(program.output)) {
        program.console.message("%s was renamed or removed during the run: its records are no longer under that "
                                "name; %s and the inputs after it are kept.\n",
                                program.settings.outputName.c_str(), name);
        core::endProgram(program.console, 1);
    }
    return true;
}

// A caught stop request ends the run here, then the stop makes the program
// end as the request would have. Between files the pending records are written; inside a file
// its records are cut away (a device or a pipe keeps what it was sent), so
// that converting the kept file again gives each trace once.
[[noreturn]] void stopForInterruption(Program& program, bool midFile) {
    const platform::StopRequest request = platform::pendingStopRequest();
    const char* requestName = platform::stopRequestName(request);
    const core::ConversionState& state = program.state;
    output::OutputFile& output = program.output;
    if (!midFile || program.settings.check) {
        output::writePendingRecords(output, program.console);
        if (midFile)
            program.console.message("Interrupted by %s at trace %d of %d of %s: %lld records written; %s kept.\n",
                                    requestName, state.traceIndex + 1, state.traceCount,
                                    state.inputFileName.c_str(), program.summary.recordsWritten,
                                    state.inputFileName.c_str());
        else
            program.console.message("Interrupted by %s after %s: %lld records written.\n", requestName,
                                    state.inputFileName.c_str(), program.summary.recordsWritten);
        core::endProgramByStopRequest(program.console, request);
    }
    if (!output.regular) output::writePendingRecords(output, program.console);
    const long long made = output.inputRecordsMade;
    const output::InputCut cut = output::cutInputRecords(output);
    const bool removed = cut == output::InputCut::CUT || cut == output::InputCut::NOTHING_WRITTEN;
    const long long kept = program.summary.recordsWritten - (removed ? made : 0);
    program.console.message("Interrupted by %s at trace %d of %d of %s: %lld records written; %s\n", requestName,
                            state.traceIndex + 1, state.traceCount, state.inputFileName.c_str(), kept,
                            output::describeInputCut(output, cut, made).c_str());
    core::endProgramByStopRequest(program.console, request);
}

// The input converted in full goes: only the file read, never one that has
// taken its name since (it is checked again after it is moved aside).
bool deleteInput(Program& program) {
    core::Console& console = program.console;
    const char* name = program.state.inputFileName.c_str();
    if (seg2::inputReplaced(program.input, program.state.inputFileName)) {
        console.message("%s was replaced while it was converted; kept\n", name);
        return false;
    }
    console.print("Deleting %s\n", name);
    const platform::Deletion deletion = platform::deleteOpenedFile(program.input.file, program.state.inputFileName);
    if (deletion.outcome == platform::DeletionOutcome::DELETED) return true;
    if (!deletion.anotherFile) console.print("   DELETE FAILED ON %s!\n", name);
    if (deletion.outcome != platform::DeletionOutcome::LEFT_ASIDE) {
        if (deletion.anotherFile) console.message("%s was replaced while it was converted; kept\n", name);
        return false;
    }
    // The file moved aside could not go back: said, so that it is found.
    const char* why = deletion.error.kind == platform::ErrorKind::EXISTS ? "another file has taken its name since"
                                                                         : deletion.error.text.c_str();
    if (deletion.anotherFile)
        console.message("%s was replaced while it was converted; kept as %s: %s\n", name, deletion.asideName.c_str(), why);
    else
        console.message("%s is kept as %s: %s\n", name, deletion.asideName.c_str(), why);
    return false;
}

// Optional deletion, close, the end-of-file header reset and the warning.
void finishFile(Program& program) {
    core::ConversionState& state = program.state;
    core::Console& console = program.console;
    const bool converted = !state.fileIncomplete;
    bool deleted = false;
    if (program.settings.deleteInputs()) {
        if (!converted) {
            console.message("Keeping %s: it was not converted in full.\n", state.inputFileName.c_str());
        } else if (program.settings.check) {
            deleted = true;  // counted as a conversion would; nothing goes
        } else if (!recordsAreDurable(program)) {
            // kept, with its line
        } else {
            deleted = deleteInput(program);
        }
    }
    seg2::closeInputFile(program.input);
    if (!deleted) ++program.summary.filesKept;
    output::clearLastTraceFlag(program.header);
    if (state.overflowWarning == 1) {
        console.print("\aWARNING  Data value under/overflow in file %s\n", state.inputFileName.c_str());
        state.overflowWarning = 0;
    }
}

// The console's pipe was closed and SIGPIPE was ignored at the start, so
// only the write's EPIPE tells; when it is caught, SIGPIPE is the stop.
bool consoleReaderGone(const Program& program) {
    return program.console.readerGone() && platform::pendingStopRequest() == platform::StopRequest::NONE;
}

// As after an interrupt, the file being converted is kept, so its records
// leave the output; nobody is left to read a line about it.
[[noreturn]] void stopForLostConsole(Program& program) {
    if (!program.settings.check) {
        if (!program.output.regular) output::writePendingRecords(program.output, program.console);
        output::cutInputRecords(program.output);
    }
    core::endProgram(program.console, 1);
}

// A check run has no output open: the name is compared instead.
bool namesOutputFile(const Program& program) {
    if (!program.settings.check) return output::isOutputFile(program.output, program.input.file);
    platform::FileStatus output, input;
    return !program.settings.outputName.empty() && !platform::pathStatus(program.settings.outputName, output) &&
           !platform::fileStatus(program.input.file, input) && output.identity == input.identity;
}

// Calls restarted from here. A stop the dialogue caught ends the run now; one
// that comes while the handling changes is held back until it is caught.
void catchStopsForTheConversion(Program& program) {
    platform::StopHandling& handling = program.stopHandling;
    const platform::StopMask mask = platform::blockStopRequests();
    const platform::StopRequest caught = platform::pendingStopRequest();
    platform::releaseStopRequests(handling);
    platform::catchStopRequests(handling, true);
    platform::unblockStopRequests(mask);
    if (caught != platform::StopRequest::NONE) core::endProgramByStopRequest(program.console, caught);
}

}  // namespace

void convertFile(Program& program) {
    core::ConversionState& state = program.state;
    convert::readFileDescriptor(state, program.input, program.pointers, program.descriptor, program.keywords, program.header, program.console,
                                checkTally(program));
    reportReadError(program);
    for (state.traceIndex = 0; state.traceIndex < state.traceCount; ++state.traceIndex) {
        if (!program.settings.quiet) program.console.print("trace-%d-  ", state.traceIndex + 1);
        convertTrace(program);
        if (state.fileAbandoned) return;
        if (stopRequested()) stopForInterruption(program, true);
        if (consoleReaderGone(program)) stopForLostConsole(program);
    }
}

void convertRun(Program& program) {
    core::ConversionState& state = program.state;
    core::Console& console = program.console;
    state.overflowWarning = 0;
    for (int number = program.settings.startNumber; number <= program.settings.endNumber; ++number) {
        if (number > program.settings.startNumber && stopRequested()) stopForInterruption(program, false);
        state.currentFileNumber = static_cast<std::int16_t>(number);
        assignInputFileName(state.inputFileName, program.settings, state.currentFileNumber);
        console.print("\nWorking on %s\n", state.inputFileName.c_str());
        // Per file, not per trace: a pipe reader follows the run, and a
        // closed pipe stops it within this file.
        console.flush();
        if (consoleReaderGone(program)) core::endProgram(console, 1);
        if (seg2::openInputFile(program.input, state.inputFileName, program.settings.deleteInputs() && !program.settings.check) !=
            seg2::OpenResult::OPENED) {
            console.print("\n*** SYSTEM REPORTS ERROR OPENING FILE %s***\n", state.inputFileName.c_str());
            console.print("Skipping to next file number.\n");
            ++program.summary.filesSkipped;
            continue;
        }
        if (namesOutputFile(program)) {
            console.message("Skipping %s: it is the output file.\n", state.inputFileName.c_str());
            seg2::closeInputFile(program.input);
            ++program.summary.filesSkipped;
            continue;
        }
        state.fileAbandoned = false;
        state.fileIncomplete = false;
        console.unmatchedStrings = 0;
        output::beginInputRecords(program.output, state.inputFileName);
        try {
            convertFile(program);
        } catch (const core::ProgramStop&) {
            // Zeros a read error left can be what the stop's message blames.
            reportReadError(program);
            throw;
        }
        if (console.unmatchedStrings > keywords::MAX_NO_MATCH_LINES)
            console.message("%lld more descriptor strings of %s matched no keyword; their lines were not printed.\n",
                            console.unmatchedStrings - keywords::MAX_NO_MATCH_LINES, state.inputFileName.c_str());
        ++program.summary.filesConverted;
        output::writePendingRecords(program.output, console);
        finishFile(program);
        output::endInputRecords(program.output);
    }
    if (stopRequested()) stopForInterruption(program, false);
}

int runProgram(Program& program) {
    int status = 0;
    platform::StopHandling& stopHandling = program.stopHandling;
    try {
        if (program.settings.answersFromOptions) {
            // Nothing is created before the keyword file is known to load.
            refuseConsoleAsOutput(program);
            loadRunKeywords(program);
            openRunOutput(program);
            program.state.ssn = program.settings.startSsn;
        } else {
            askRunSettings(program);
        }
        catchStopsForTheConversion(program);
        convertRun(program);
        output::writePendingRecords(program.output, program.console);
        if (!program.settings.check && !output::outputStillNamed(program.output)) {
            program.console.message("%s was renamed or removed during the run: its records are no longer under that "
                                    "name.\n",
                                    program.settings.outputName.c_str());
            core::endProgram(program.console, 1);
        }
        removeUnusedOutput(program.output);
        if (!output::closeOutputFile(program.output)) output::writeFailureStop(program.output, program.console);
        const core::RunSummary& summary = program.summary;
        if (program.settings.check) {
            keywords::printKeywordTally(program.tally, program.keywords, program.console, program.keywordFile);
            program.console.message("Check complete: a conversion would convert %d files, skip %d and keep %d, and "
                                    "write %lld records (%lld dead traces). Nothing was written or deleted.\n",
                                    summary.filesConverted, summary.filesSkipped, summary.filesKept,
                                    summary.recordsWritten, summary.deadTraces);
        } else {
            program.console.message("Run complete: %d files converted, %d skipped, %d kept; %lld records written (%lld dead traces).\n",
                                    summary.filesConverted, summary.filesSkipped, summary.filesKept,
                                    summary.recordsWritten, summary.deadTraces);
        }
        if (summary.readsFailed) status = core::STATUS_READS_FAILED;
        // Not one input was there to read: nothing was converted.
        if (summary.filesConverted == 0) status = 1;
    } catch (const core::ProgramStop& stop) {
        status = stop.status;
        program.endingRequest = stop.request;
        // The records made before the stop are kept; a failure here wins.
        try {
            output::writePendingRecords(program.output, program.console);
        } catch (const core::ProgramStop& failed) {
            status = failed.status;
            program.endingRequest = platform::StopRequest::NONE;
        }
    }
    // However the run ended, an output it made and wrote nothing into goes.
    removeUnusedOutput(program.output);
    output::closeOutputFile(program.output);
    seg2::closeInputFile(program.input);
    program.console.flush();
    platform::releaseStopRequests(stopHandling);
    // The data came first; but a run whose messages were lost is no success
    // (a status 3 stays: the failed reads matter more).
    if (program.console.reportOutputFailure() && status == 0) status = 1;
    return status;
}

}  // namespace run
