#include "tavpick/program.h"

#include <cerrno>
#include <optional>
#include <sstream>

#include "cli/output_check.h"
#include "cli/usage_error.h"
#include "seg2sgy/text_file.h"
#include "tavpick/inputs.h"
#include "tavpick/options.h"
#include "tavpick/pick_files.h"
#include "tavpick/picker.h"
#include "tavpick/picks_output.h"
#include "tavpick/pictures.h"
#include "tavpick/run_lines.h"

#ifndef SEG2TAV_VERSION
#define SEG2TAV_VERSION "unknown"
#endif

namespace tavpick {

namespace {

// What a run holds from the first gather read to the last picture drawn.
struct Run {
    const RunOptions& options;
    std::ostream& out;
    std::ostream& err;
    std::ostream& report;  // the run's lines: standard error, standard output with --check
    InputPlan plan;
    Survey survey;
    bool damaged = false;  // some input could not be read
    // The gather --plot draws, its samples kept, and where its traces lie
    // in the survey.
    std::optional<Gather> plotted;
    std::size_t plottedFirst = 0;

    Run(const RunOptions& runOptions, std::ostream& output, std::ostream& errors)
        : options(runOptions), out(output), err(errors), report(runOptions.check ? output : errors) {}
    std::string picksName() const { return options.check ? std::string() : options.out.value_or(""); }
};

bool chosenForPlot(const Run& run, const Gather& gather) {
    if (!run.options.plot || run.plotted || gather.traces.empty()) return false;
    return !run.options.record || gather.traces.front().record == *run.options.record;
}

// Every gather read, picked (or its traces kept for the given picks) and
// its samples let go, but for the one --plot draws.
void readAndPick(Run& run) {
    for (std::size_t index = 0; index < run.plan.gathers.size(); ++index) {
        stopWhenAsked(run.picksName(), run.err);
        Gather gather;
        const GatherRead read = readGather(run.plan, index, gather, run.err);
        if (read != GatherRead::OK) run.damaged = true;
        std::vector<TracePick> picks;
        if (run.options.givenPicks) {
            picks.resize(gather.traces.size());
            for (std::size_t t = 0; t < gather.traces.size(); ++t)
                picks[t].reason = gather.traces[t].dead != NoPick::NONE ? gather.traces[t].dead : NoPick::NOT_GIVEN;
        } else {
            picks = pickGather(gather, run.options.picker);
        }
        const std::size_t first = run.survey.traces.size();
        run.survey.traces.insert(run.survey.traces.end(), gather.traces.begin(), gather.traces.end());
        run.survey.picks.insert(run.survey.picks.end(), picks.begin(), picks.end());
        if (chosenForPlot(run, gather)) {
            run.plottedFirst = first;
            run.plotted = std::move(gather);
        }
    }
}

// A pick file read whole; false with its line told.
bool readPickFile(const std::string& path, std::vector<GivenPick>& given, std::ostream& err) {
    std::string error;
    const std::optional<std::string> text = seg2sgy::readTextFile(path, error);
    if (!text) {
        err << "tavpick: " << error << '\n';
        return false;
    }
    if (!readPicks(path, *text, given, error)) {
        err << "tavpick: " << error << '\n';
        return false;
    }
    return true;
}

// The picks of path joined to survey's traces; false when they cannot be read.
bool joinPickFile(const std::string& path, Survey& survey, std::ostream& err) {
    std::vector<GivenPick> given;
    if (!readPickFile(path, given, err)) return false;
    const std::vector<GivenPick> unjoined = joinPicks(survey, given);
    if (!unjoined.empty()) err << unjoinedLine(unjoined) << '\n';
    return true;
}

// --compare: the other set joined to a copy of the traces, then the table.
bool comparePickFile(Run& run) {
    Survey other;
    other.files = run.survey.files;
    other.units = run.survey.units;
    other.traces = run.survey.traces;
    other.picks.assign(run.survey.traces.size(), TracePick{std::nullopt, NoPick::NOT_GIVEN});
    if (!joinPickFile(*run.options.compare, other, run.err)) return false;
    std::ostringstream ignored;
    const Comparison comparison = comparePicks(run.survey, other, run.options.check ? ignored : run.out);
    printComparison(comparison, *run.options.compare, run.out);
    return true;
}

// The picks PICKS would hold; nullopt when the format cannot hold them.
std::optional<std::string> picksText(const Run& run) {
    std::ostringstream text;
    std::string error, note;
    if (!writePicks(run.survey, run.options.format, run.options.write, text, error, note)) {
        run.err << "tavpick: cannot write " << formatName(run.options.format) << " picks: " << error
                << (run.options.check ? "" : "; " + picksPath(run.options) + " left as it was") << '\n';
        return std::nullopt;
    }
    if (!note.empty() && !run.options.quiet) run.report << "tavpick: " << note << '\n';
    return text.str();
}

int drawPictures(Run& run) {
    const RunOptions& options = run.options;
    PictureSettings settings;
    std::string error;
    if (options.plot) {
        stopWhenAsked("", run.err);
        const Gather& gather = *run.plotted;
        const std::vector<TracePick> picks(run.survey.picks.begin() + static_cast<std::ptrdiff_t>(run.plottedFirst),
                                           run.survey.picks.begin() +
                                               static_cast<std::ptrdiff_t>(run.plottedFirst + gather.traces.size()));
        if (!drawGatherPicks(gather, picks, plotTitle(run.survey, gather), settings, *options.plot, error)) {
            run.err << "tavpick: " << error << '\n';
            return EXIT_REFUSED;
        }
        if (!options.quiet) run.err << "tavpick: drew " << *options.plot << '\n';
    }
    if (options.traveltimes) {
        stopWhenAsked("", run.err);
        if (!drawTravelTimes(run.survey, settings, *options.traveltimes, error)) {
            run.err << "tavpick: " << error << '\n';
            return EXIT_REFUSED;
        }
        if (!options.quiet) run.err << "tavpick: drew " << *options.traveltimes << '\n';
    }
    return EXIT_OK;
}

// The checks every run makes once the picks are known: their count, the
// gather to draw, reciprocity and --compare. A status when the run ends here.
std::optional<int> reviewStage(Run& run) {
    const RunOptions& options = run.options;
    const TraceCounts counts = countPicks(run.survey);
    if (!options.quiet || counts.picked == 0) run.report << countsLine(counts, options.givenPicks.has_value()) << '\n';
    if (counts.picked == 0) {
        run.err << "tavpick: not one trace has a pick"
                << (options.out && !options.check ? "; " + picksPath(options) + " left as it was" : "") << '\n';
        return EXIT_REFUSED;
    }
    if (options.plot && !run.plotted) {
        run.err << "tavpick: --plot: no gather of field record " << options.record.value_or(0) << " among the inputs"
                << (options.out && !options.check ? "; " + picksPath(options) + " left as it was" : "") << '\n';
        return EXIT_REFUSED;
    }
    const Reciprocity reciprocity = checkReciprocity(run.survey);
    if (!options.quiet || pairsOver(reciprocity, options.reciprocityLimit))
        printReciprocity(run.survey, reciprocity, options.reciprocityLimit, run.report);
    if (options.compare && !comparePickFile(run)) return EXIT_REFUSED;
    return std::nullopt;
}

int finish(Run& run, int status) {
    if (status == EXIT_OK && run.damaged) status = EXIT_DAMAGED;
    return cli::outputChecked(status, EXIT_REFUSED, "tavpick", run.out, run.err);
}

int runStages(Run& run) {
    const RunOptions& options = run.options;
    if (!planInputs(options.inputs, run.plan, run.err)) return EXIT_REFUSED;
    run.survey.files = options.inputs.files;
    run.survey.units = run.plan.units;
    run.damaged = run.plan.damaged;
    if (options.check) printPlan(run.plan, options, run.out);
    readAndPick(run);
    if (options.givenPicks) {
        if (!joinPickFile(*options.givenPicks, run.survey, run.err)) return EXIT_REFUSED;
    } else {
        reviewPicks(run.survey, options.picker);
    }
    if (const std::optional<int> ended = reviewStage(run)) return *ended;
    std::optional<std::string> text;
    if (options.out && !(text = picksText(run))) return EXIT_REFUSED;
    if (options.check) {
        printWouldWrite(options, run.out);
        return EXIT_OK;
    }
    if (options.out) {
        const std::vector<platform::FileStatus> inputs = inputStatuses(options);
        if (const int written = writePicksText(*options.out, *text, inputs, run.err); written != EXIT_OK) return written;
        if (!options.quiet) run.err << "tavpick: wrote " << picksPath(options) << " as " << formatName(options.format) << '\n';
    }
    return drawPictures(run);
}

}  // namespace

int runTavpick(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CommandAnswer command;
    try {
        command = readCommandLine(args);
    } catch (const cli::UsageError& usage) {
        err << cli::usageErrorLine("tavpick", usage.text) << '\n';
        return EXIT_USAGE;
    }
    errno = 0;
    if (command.answer != Answer::RUN) {
        if (command.answer == Answer::HELP) out << helpText();
        else out << "tavpick (seg2tav) " << SEG2TAV_VERSION << '\n';
        return cli::outputChecked(EXIT_OK, EXIT_REFUSED, "tavpick", out, err);
    }
    Run run(command.options, out, err);
    return finish(run, runStages(run));
}

}  // namespace tavpick
