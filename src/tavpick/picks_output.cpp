#include "tavpick/picks_output.h"

#include "seg2sgy/plan_workers.h"
#include "segy/output_target.h"
#include "tavpick/program.h"

namespace tavpick {

namespace {

[[noreturn]] void stopped(const segy::OutputTarget& target, std::ostream& err) {
    const platform::StopRequest request = platform::pendingStopRequest();
    err << "tavpick: stopped by signal " << platform::stopRequestSignal(request) << "; "
        << (target.direct ? target.path + " is incomplete" : target.path + " left as it was") << target.leftBehind
        << std::endl;
    platform::endByStopRequest(request);
}

bool stopPending() { return platform::pendingStopRequest() != platform::StopRequest::NONE; }

int failed(segy::OutputTarget& target, const std::string& out, const std::string& why, std::ostream& err) {
    const std::string& leftBehind = segy::abandonOutput(target);
    if (stopPending()) stopped(target, err);
    err << "tavpick: " << why << (target.direct ? "" : "; " + out + " left as it was") << leftBehind << '\n';
    return EXIT_REFUSED;
}

int writeOpened(segy::OutputTarget& target, const std::string& out, const std::string& text, std::ostream& err) {
    const platform::WriteResult written = platform::writeAll(target.file, text.data(), text.size(), true);
    if (written.error) return failed(target, out, "cannot write " + target.path + ": " + written.error.text, err);
    std::string error;
    if (!segy::commitOutput(target, error)) {
        if (stopPending()) stopped(target, err);
        err << "tavpick: " << error << '\n';
        return EXIT_REFUSED;
    }
    return EXIT_OK;
}

}  // namespace

void stopBeforeWriting(const std::string& out, std::ostream& err) {
    const platform::StopRequest request = platform::pendingStopRequest();
    err << "tavpick: stopped by signal " << platform::stopRequestSignal(request);
    if (!out.empty()) err << "; " << (out == "-" ? std::string("standard output") : out) << " left as it was";
    err << std::endl;
    platform::endByStopRequest(request);
}

void stopWhenAsked(const std::string& out, std::ostream& err) {
    if (stopPending()) stopBeforeWriting(out, err);
}

int writePicksText(const std::string& out, const std::string& text, std::span<const platform::FileStatus> inputs,
                   std::ostream& err) {
    stopWhenAsked(out, err);
    segy::OutputTarget target;
    std::string error;
    const segy::OpenOutcome opened = out == "-" ? segy::openStandardOutput(inputs, target, error)
                                                : segy::openOutput(out, inputs, target, error);
    if (opened != segy::OpenOutcome::OPENED) {
        err << "tavpick: " << error << '\n';
        return opened == segy::OpenOutcome::USAGE ? EXIT_USAGE : EXIT_REFUSED;
    }
    target.holds = "the new picks";
    // A failure here, even of memory, abandons PICKS as any other.
    try {
        return writeOpened(target, out, text, err);
    } catch (...) {
        return failed(target, out, seg2sgy::failureText(std::current_exception()), err);
    }
}

}  // namespace tavpick
