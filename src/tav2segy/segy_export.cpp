#include "tav2segy/segy_export.h"

#include <istream>
#include <memory>
#include <span>

#include "segy/output_target.h"
#include "tav2segy/binary_header.h"
#include "tav2segy/export_plan.h"
#include "tav2segy/input_open.h"
#include "tav2segy/segy_writer.h"
#include "tav2segy/textual_header.h"
#include "tavfile/tav_walk.h"

namespace tav2segy {

namespace {

// Holds a reference, so the handle must outlive it; create it only once the open has succeeded. It
// then covers every later return.
struct HandleCloser {
    platform::FileHandle& file;
    ~HandleCloser() { platform::closeFile(file); }
};

void reportStopped(const segy::OutputTarget& target, std::ostream& err) {
    err << "tav2segy: stopped by signal " << platform::stopRequestSignal(platform::pendingStopRequest()) << "; "
        << (target.direct ? target.path + " is incomplete" : target.path + " left as it was") << target.leftBehind
        << std::endl;
    platform::endByStopRequest(platform::pendingStopRequest());
}

}  // namespace

int exportTavFile(const std::string& in, const std::string& out, const ExportOptions& options, std::ostream& err) {
    platform::FileHandle inFile;
    platform::FileStatus inStatus;
    std::string inError;
    if (!openInput(in, inFile, inStatus, inError)) {
        err << "tav2segy: " << inError << '\n';
        return EXIT_BAD_FILE;
    }
    const HandleCloser closeIn{inFile};

    // The first walk checks the whole file and plans the export, reading
    // only the headers.
    PositionedReader reader(inFile);
    std::istream stream(&reader);
    auto plan = std::make_unique<ExportPlan>();
    const tavfile::WalkResult walk = tavfile::walkTavFile(
        stream,
        [&](const tavfile::TavRecord& record) {
            ++plan->inRecords;
            if (selected(options, record.number, record.words)) noteRecord(*plan, record, options.map);
            return tavfile::Visit::CONTINUE;
        },
        tavfile::WalkSamples::SKIP);
    if (!walk.clean()) {
        err << "tav2segy: " << in << ": " << tavfile::describeFault(walk) << '\n';
        return EXIT_BAD_FILE;
    }
    if (plan->records == 0) {
        err << "tav2segy: " << in << ": " << (plan->inRecords == 0 ? "holds no records" : "no records are selected")
            << '\n';
        return EXIT_BAD_FILE;
    }
    if (plan->firstBadInterval != 0) {
        err << "tav2segy: " << in << ": record " << plan->firstBadInterval << " has sample interval "
            << plan->badInterval
            << " us, which cannot be right: the 16-bit word 59 may have wrapped, and SEG-Y rev 1 holds at most"
               " 32767 us\n";
        return EXIT_BAD_FILE;
    }
    if (plan->maxSamples == 0) {
        err << "tav2segy: " << in << ": every exported record holds 0 samples\n";
        return EXIT_BAD_FILE;
    }
    if (plan->firstOtherInterval != 0) {
        err << "tav2segy: " << in << ": record " << plan->firstOtherInterval << " has sample interval "
            << plan->otherInterval << " us, record " << plan->firstRecord << " " << plan->interval
            << " us; a SEG-Y file has one interval\n";
        return EXIT_BAD_FILE;
    }
    if (plan->firstOtherCount != 0 && !options.pad) {
        err << "tav2segy: " << in << ": record " << plan->firstOtherCount << " has " << plan->otherCount
            << " samples, record " << plan->firstRecord << " " << plan->samples
            << "; --pad pads shorter traces with zeros to the longest\n";
        return EXIT_BAD_FILE;
    }
    if (platform::pendingStopRequest() != platform::StopRequest::NONE) platform::endByStopRequest(platform::pendingStopRequest());

    segy::OutputTarget target;
    std::string error;
    const std::span<const platform::FileStatus> inputs{&inStatus, 1};
    const segy::OpenOutcome opened = out == "-" ? segy::openStandardOutput(inputs, target, error)
                                                : segy::openOutput(out, inputs, target, error);
    if (opened != segy::OpenOutcome::OPENED) {
        err << "tav2segy: " << error << '\n';
        return opened == segy::OpenOutcome::USAGE ? EXIT_USAGE : EXIT_BAD_FILE;
    }

    auto exporter = std::make_unique<Exporter>(options, *plan);
    if (options.format == OutputFormat::SEGY) {
        exporter->startSegy(textualHeader(in, options, *plan).data(), binaryHeader(options, *plan).data());
    }
    if (!exporter->copyRecords(inFile, target.file, error)) {
        const std::string& leftBehind = segy::abandonOutput(target);
        if (platform::pendingStopRequest() != platform::StopRequest::NONE) reportStopped(target, err);
        err << "tav2segy: " << (target.direct ? target.path : out) << ": " << error
            << (target.direct ? "" : "; " + target.path + " left as it was") << leftBehind << '\n';
        return EXIT_BAD_FILE;
    }
    if (!segy::commitOutput(target, error)) {
        if (platform::pendingStopRequest() != platform::StopRequest::NONE) reportStopped(target, err);
        err << "tav2segy: " << error << '\n';
        return EXIT_BAD_FILE;
    }
    if (exporter->nonFiniteCount != 0) {
        err << "tav2segy: warning: " << exporter->nonFiniteCount
            << " infinite or NaN samples written as the largest IBM value with their sign (NaN as 0), the first in"
               " record "
            << exporter->firstNonFiniteRecord << '\n';
    }
    return EXIT_OK;
}

}  // namespace tav2segy
