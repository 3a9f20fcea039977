#include "run/dialogue.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "cli/number_text.h"
#include "core/program_stop.h"
#include "run/command_line.h"
#include "run/program.h"

namespace run {

namespace {

// A stop caught while the dialogue waits ends the run as the request would
// (its owner then removes the output the dialogue made).
void stopIfRequested(core::Console& console) {
    const platform::StopRequest request = platform::pendingStopRequest();
    if (request != platform::StopRequest::NONE) core::endProgramByStopRequest(console, request);
}

void readAnswer(core::Console& console, std::string& answer) {
    const bool answered = console.readLine(answer);
    stopIfRequested(console);
    if (answered) return;
    console.message("The answers ended before the dialogue was complete; nothing was converted.\n");
    core::endProgram(console, 1);
}

void printBanner(core::Console& console) {
    console.print("                   MORVATEX  V3.4 - MSDOS\n");
    console.print("                  Seismic Data Conversion Utility\n");
    console.print("                  seg2tav " SEG2TAV_VERSION " - SEG-2 to TAV SEG-Y, little-endian\n");
    console.print("         WELCOME OPERATOR TO THE  SEG-2 -> TAV FLOATING POINT PRE-PROCESSOR\n");
    console.print("\nThis program converts the SEG-2 data files to TAV SEG-Y file format\n");
    console.print("\nThis version also allows the user to resample the data.");
    console.print("\n\nProgram assumes there are 1 or more files to convert");
    console.print("\nwith similar names containing ASCENDING numbers, i.e.");
    console.print("\n SEG00001.DAT , SEG00002.DAT , ... SEG00099.DAT ");
    console.print("\n\nPress RETURN when ready to proceed, CTRL C to abort");
}

// The steps normally run in this order. A rejected answer repeats its own step or goes back to
// PREFIX, and only CONFIRMATION can leave the loop.
enum class Step { PREFIX, EXTENSION, NUMBERS, CONFIRMATION };

// Steps 2 to 5: the names of the input files, until the operator confirms them.
void askFileNames(core::Console& console, core::RunSettings& settings, std::string& answer) {
    Step step = Step::PREFIX;
    for (;;) {
        switch (step) {
            case Step::PREFIX:
                console.print("\n\nEnter the  PREFIX  name of the files, (i.e. SEG) -> ");
                readAnswer(console, settings.prefix);
                step = Step::EXTENSION;
                break;
            case Step::EXTENSION:
                console.print("\nPlease enter the EXTENSION of the files if present. i.e. .DAT ");
                console.print("\nInclude the  .  (PERIOD) in name!  -> ");
                readAnswer(console, settings.extension);
                if (settings.extension.size() > 4) {
                    console.print("\nEXTENSION CAN'T BE MORE THAN 3 LETTERS");
                    step = Step::PREFIX;
                } else if (!settings.extension.empty() && settings.extension[0] != '.') {
                    console.print("\nFirst character of an EXTENSION must be a  period (.)\n");
                } else {
                    step = Step::NUMBERS;
                }
                break;
            case Step::NUMBERS:
                console.print("\nNext enter the file numbers for the records to be");
                console.print("\nchanged. For instance, if there are to be 3 files");
                console.print("\nconverted named  SEG00014, SEG00015 , AND SEG00016, the first");
                console.print("\nnumber you should enter is   00014 , then when asked for ending");
                console.print("\nenter 00016.\n  REMEMBER TO ENTER LEADING 0's  i.e. 00014 not 14");
                console.print("\n\nPlease enter STARTING number,  ENTER LEADING 0's! ");
                readAnswer(console, settings.startText);
                console.print("\nPlease enter ENDING number,  ENTER LEADING 0's! ");
                readAnswer(console, settings.endText);
                if (settings.startText.size() != settings.endText.size()) {
                    console.print("\n\n             Invalid numbers try again\n");
                    break;
                }
                settings.startNumber = cli::readInteger16(settings.startText);
                settings.endNumber = cli::readInteger16(settings.endText);
                if (settings.endNumber < settings.startNumber) {
                    console.print("\n\n          Only ASSENDING file numbers!\n");
                    break;
                }
                step = Step::CONFIRMATION;
                break;
            case Step::CONFIRMATION:
                console.print("\nYou have chosen files :\n\n");
                console.print("%s%s%s", settings.prefix.c_str(), settings.startText.c_str(), settings.extension.c_str());
                console.print("   through   %s%s%s\n\n", settings.prefix.c_str(), settings.endText.c_str(),
                              settings.extension.c_str());
                console.print("Is this correct? (y/n) -> ");
                readAnswer(console, answer);
                if (!answer.empty() && (answer[0] == 'n' || answer[0] == 'N')) {
                    step = Step::PREFIX;
                    break;
                }
                return;
        }
    }
}

// The cast to 16 unsigned bits comes first so that a negative word is not sign-extended: -21931
// prints as 0xAA55, not 0xFFFFAA55. The result is 6 characters and a terminator, which fits the 8
// bytes.
std::string hex16(std::int16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(static_cast<std::uint16_t>(value)));
    return text;
}

}  // namespace

std::string describeOutputRefusal(const std::string& name, const output::OutputCheck& check) {
    const std::string record = "record " + std::to_string(check.record);
    const std::string at = " at byte " + std::to_string(check.recordOffset);
    if (check.fault == output::OutputFault::UNREADABLE)
        return name + " could not be read to check that it is whole TAV records" +
               (check.record > 0 ? " (" + record + at + ")" : std::string()) + ": " + check.error.text +
               "; nothing was written.";
    std::string text = name + " is not a whole TAV file: ";
    switch (check.fault) {
        case output::OutputFault::CUT_SHORT:
            text += record + at + " is cut short: the file ends at byte " + std::to_string(check.fileBytes);
            break;
        case output::OutputFault::NOT_TAV:
            return text + "record 1 is not a TAV record: word 60 is " + hex16(check.word) +
                   ", not the float mark 0x55AA; nothing was written.";
        case output::OutputFault::MISSING_FLOAT_MARK:
            text += record + at + " has " + hex16(check.word) + " in word 60, not the float mark 0x55AA";
            break;
        case output::OutputFault::NEGATIVE_SAMPLE_COUNT:
            text += record + at + " has a negative sample count, " + std::to_string(check.word) + " in word 58";
            break;
        case output::OutputFault::NONE:
        case output::OutputFault::UNREADABLE:
            break;
    }
    if (check.wholeRecords == 0) {
        text += " (no whole record)";
    } else {
        text += " (" + std::to_string(check.wholeRecords) + (check.wholeRecords == 1 ? " whole record ends" : " whole records end") +
                " at byte " + std::to_string(check.wholeEnd) + ", ";
        text += check.lastShotEnd > 0 ? "the last whole shot at byte " + std::to_string(check.lastShotEnd) : "no whole shot";
        text += ")";
    }
    return text + "; nothing was written.";
}

void refuseConsoleAsOutput(Program& program) {
    const std::string& name = program.settings.outputName;
    platform::FileStatus output;
    if (name.empty() || platform::pathStatus(name, output) || output.type != platform::FileType::REGULAR) return;
    const auto isOutput = [&output](platform::FileHandle stream) {
        platform::FileStatus status;
        return !platform::fileStatus(stream, status) && status.identity == output.identity;
    };
    const bool outIsOutput = isOutput(platform::standardOutputHandle());
    const bool errIsOutput = isOutput(platform::standardErrorHandle());
    if (!outIsOutput && !errIsOutput) return;
    // The dialogue's own text went into the output before its name was
    // known: taken out again when nobody else has written there since.
    if (outIsOutput && program.standardOutputStart >= 0) {
        program.console.flush();
        platform::FileStatus now;
        if (program.console.outputError == 0 && !platform::fileStatus(platform::standardOutputHandle(), now) &&
            now.size == program.standardOutputStart + program.console.printedBytes)
            platform::truncateFile(platform::standardOutputHandle(), program.standardOutputStart);
    }
    // The line goes where it does not land among the records.
    std::FILE* to = !errIsOutput ? program.console.errors : !outIsOutput ? program.console.out : nullptr;
    if (to != nullptr) {
        const char* what = !outIsOutput  ? "standard error is"
                           : !errIsOutput ? "standard output is"
                                          : "standard output and standard error are";
        std::fprintf(to, "seg2tav: %s the output file %s; nothing was converted.\n", what, name.c_str());
        std::fflush(to);
    }
    core::endProgram(program.console, 1);
}

void openRunOutput(Program& program) {
    core::Console& console = program.console;
    refuseConsoleAsOutput(program);
    if (program.settings.check) {
        // Refused as a conversion would refuse it.
        program.output.existing = output::checkNamedOutput(program.settings.outputName);
        if (program.output.existing.fault == output::OutputFault::NONE) return;
        console.message("%s\n", describeOutputRefusal(program.settings.outputName, program.output.existing).c_str());
        core::endProgram(console, 1);
    }
    switch (output::openOutputFile(program.output, program.settings.outputName)) {
        case output::OutputOpen::OPENED:
            break;
        case output::OutputOpen::IN_USE:
            console.message("Another program is using %s (a conversion writing it or an export reading it); nothing "
                            "was written.\n",
                            program.settings.outputName.c_str());
            core::endProgram(console, 1);
        case output::OutputOpen::NOT_WHOLE_TAV:
            console.message("%s\n", describeOutputRefusal(program.settings.outputName, program.output.existing).c_str());
            core::endProgram(console, 1);
        case output::OutputOpen::CANNOT_OPEN:
            console.print("**OUTPUT FILE OPEN FAILURE**\n     **ABORTING**\n");
            core::endProgram(console, 1);
    }
}

void loadRunKeywords(Program& program) {
    if (program.settings.keywordFile.empty())
        program.keywordFile = keywords::loadKeywordFile(program.keywords, program.keywordSearch, program.console);
    else
        program.keywordFile = keywords::loadNamedKeywordFile(program.keywords, program.settings.keywordFile, program.console);
}

namespace {

// After the banner, whose last line waits for RETURN, the line starts on its own.
void refuseUtf16Answers(core::Console& console, bool afterBanner) {
    console.flush();
    if (!console.answersAreUtf16()) return;
    if (afterBanner) console.print("\n");
    console.print("Standard input is UTF-16 text: save the answers as UTF-8 or ANSI.\n");
    core::endProgram(console, STATUS_USAGE);
}

}  // namespace

void askRunSettings(Program& program) {
    core::Console& console = program.console;
    core::RunSettings& settings = program.settings;
    std::string answer;
    platform::FileStatus standardOutput;
    if (!platform::fileStatus(platform::standardOutputHandle(), standardOutput) &&
        standardOutput.type == platform::FileType::REGULAR)
        program.standardOutputStart = standardOutput.size - console.printedBytes;

    // Notepad's "Unicode" and PowerShell's redirection save UTF-16: every
    // answer would be read wrong. A file of answers is looked at before the
    // banner; a pipe only after it, as its writer may wait for the banner.
    const bool answersInAFile = platform::isRegularFile(console.in);
    if (answersInAFile) refuseUtf16Answers(console, false);
    printBanner(console);
    if (!answersInAFile) refuseUtf16Answers(console, true);
    readAnswer(console, answer);

    askFileNames(console, settings, answer);

    console.print("\nPlease enter the name of the output file ");
    readAnswer(console, settings.outputName);
    openRunOutput(program);
    // A stop must not end the program with the new output left behind.
    if (program.output.created && platform::STOPS_END_WAITING_READS)
        platform::catchStopRequests(program.stopHandling, false);

    console.print("\nPlease enter the STARTING tav  Source Sequence Number (SSN) ");
    readAnswer(console, answer);
    settings.startSsn = cli::readInteger16(answer);
    program.state.ssn = settings.startSsn;

    loadRunKeywords(program);

    console.print("\nHow would like the data sampled?\n");
    console.print("1 = 1:1 resample  Every data point saved\n");
    console.print("2 = 1:2 resample  Every second data point saved\n");
    console.print("4 = 1:4 resample  Every forth data point saved\n");
    readAnswer(console, answer);
    const std::int16_t factor = cli::readInteger16(answer);
    settings.resampleFactor = (factor == 2 || factor == 4) ? factor : 1;

    console.print("Normally trace channel numbers are defined when the data is recorded.\n");
    console.print("Some acquisition methods may require that these numbers be changed.\n");
    console.print("You may change the starting channel number of each record by entering\n");
    console.print("a non-zero value.  Channel number of first trace (0) - ");
    readAnswer(console, answer);
    settings.firstChannel = cli::readInteger16(answer);

    console.print("Normally the number of channels is defined when the data is recorded.\n");
    console.print("Some acquisition methods may require that this number to be changed.\n");
    console.print("You may change the number or recording channels by entering\n");
    console.print("a non-zero value.  Number of channels reported in converted data(0) - ");
    readAnswer(console, answer);
    settings.channelCount = cli::readInteger16(answer);

    console.print("\n\nDo you want the input files deleted as they are converted? ([n]/y) -> ");
    // No answer at all keeps the inputs.
    if (!console.readLine(settings.deleteAnswer)) settings.deleteAnswer.clear();
    stopIfRequested(console);
}

}  // namespace run
