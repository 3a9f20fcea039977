#include "seg2sgy/prepared_traces.h"

#include <utility>

#include "seg2sgy/input_source.h"
#include "seg2sgy/plan_workers.h"

namespace seg2sgy {

namespace {

// Enough to keep the sample stream fed; each holds two headers.
constexpr std::size_t RING_ITEMS = 64;
// Open files waiting in the ring: files of one trace each would otherwise
// hold half the ring's items open, near a low limit of open files.
constexpr std::size_t FILES_AHEAD = 16;

PreparedItem failure(std::string text) {
    PreparedItem item;
    item.kind = PreparedItem::FAILED;
    item.error = std::move(text);
    return item;
}

}  // namespace

PreparedTraces::PreparedTraces(const RunPlan& runPlan) : plan(runPlan), ring(RING_ITEMS) {
    thread = std::thread([this] { run(); });
}

PreparedTraces::~PreparedTraces() { stop(); }

void PreparedTraces::stop() {
    {
        const std::lock_guard held(lock);
        quit = true;
    }
    changed.notify_all();
    if (thread.joinable()) thread.join();
    for (; count > 0; --count, head = (head + 1) % ring.size()) ring[head] = PreparedItem{};
    filesAhead = 0;
}

// Each side wakes the other only when it waits, and a full ring waits until
// half of it is taken: a wake for every trace would cost more than its headers.
PreparedItem PreparedTraces::take() {
    std::unique_lock held(lock);
    if (count == 0) {
        takerWaiting = true;
        changed.wait(held, [this] { return count > 0; });
        takerWaiting = false;
    }
    PreparedItem item = std::move(ring[head]);
    head = (head + 1) % ring.size();
    --count;
    if (item.kind == PreparedItem::FILE_OPENED) --filesAhead;
    const bool wake = (putterWaiting && count <= ring.size() / 2) || (openerWaiting && filesAhead <= FILES_AHEAD / 2);
    held.unlock();
    if (wake) changed.notify_all();
    return item;
}

bool PreparedTraces::put(PreparedItem item) {
    std::unique_lock held(lock);
    if (!quit && count == ring.size()) {
        putterWaiting = true;
        changed.wait(held, [this] { return quit || count <= ring.size() / 2; });
        putterWaiting = false;
    }
    if (quit) return false;
    if (item.kind == PreparedItem::FILE_OPENED) ++filesAhead;
    ring[(head + count) % ring.size()] = std::move(item);
    ++count;
    const bool wake = takerWaiting;
    held.unlock();
    if (wake) changed.notify_all();
    return true;
}

// Before a file is opened: until few of those ahead are still in the ring.
bool PreparedTraces::roomForFile() {
    std::unique_lock held(lock);
    if (!quit && filesAhead >= FILES_AHEAD) {
        openerWaiting = true;
        changed.wait(held, [this] { return quit || filesAhead <= FILES_AHEAD / 2; });
        openerWaiting = false;
    }
    return !quit;
}

// A failure here, even of memory, ends the pass as a FAILED item: the
// taker abandons OUT and tells it.
void PreparedTraces::run() {
    try {
        seg2::InputFile input;
        std::uint64_t sequence = 0;
        for (const FilePlan& file : plan.files)
            if (!prepareFile(file, input, sequence)) return;
    } catch (...) {
        put(failure(failureText(std::current_exception())));
    }
}

// Opens one file and puts it and its traces; false when the pass ends.
bool PreparedTraces::prepareFile(const FilePlan& file, seg2::InputFile& input, std::uint64_t& sequence) {
    platform::FileStatus status;
    std::string error;
    InputHandle owner;
    if (!roomForFile()) return false;
    if (!openSeg2Input(file.path, input, owner, status, error, DESCRIPTOR_WINDOW_BYTES)) {
        put(failure(error));
        return false;
    }
    const seg2::Seg2File seg2 = seg2::readSeg2File(input);
    if (!seg2.isSeg2 || namedTraces(seg2) != file.traces.size()) {
        owner.close();
        put(failure(file.path + " changed while it was converted"));
        return false;
    }
    PreparedItem opened;
    opened.kind = PreparedItem::FILE_OPENED;
    opened.file = std::move(owner);
    opened.length = input.length;
    opened.seg2 = seg2;
    // Refused, the item closes the file as it goes.
    if (!put(std::move(opened))) return false;
    for (std::size_t t = 0; t < file.traces.size(); ++t) {
        const TraceRecord& record = file.traces[t];
        seg2::Seg2Trace trace = seg2::readSeg2Trace(input, seg2, t);
        const TraceRecord now = recordOf(trace);
        if (now.readable != record.readable ||
            (now.readable && (now.samples != record.samples || now.code != record.code))) {
            put(failure(file.path + " changed while it was converted"));
            return false;
        }
        PreparedItem prepared;
        prepared.kind = PreparedItem::TRACE;
        const TraceSource source{file, seg2, trace, t, ++sequence};
        makeTraceHeaders(plan, source, prepared.headers, nullptr, nullptr);
        // The strings are freed here, on the thread that made them.
        trace.strings = {};
        trace.anomalies = {};
        prepared.trace = std::move(trace);
        if (!put(std::move(prepared))) return false;
    }
    return true;
}

}  // namespace seg2sgy
