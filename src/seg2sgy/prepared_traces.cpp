#include "seg2sgy/prepared_traces.h"

#include <utility>

#include "seg2sgy/input_source.h"

namespace seg2sgy {

namespace {

// Enough to keep the sample stream fed; each holds two headers.
constexpr std::size_t RING_ITEMS = 64;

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
    for (; count > 0; --count, head = (head + 1) % ring.size()) {
        if (ring[head].kind == PreparedItem::FILE_OPENED) platform::closeFile(ring[head].file);
    }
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
    const bool wake = putterWaiting && count <= ring.size() / 2;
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
    ring[(head + count) % ring.size()] = std::move(item);
    ++count;
    const bool wake = takerWaiting;
    held.unlock();
    if (wake) changed.notify_all();
    return true;
}

void PreparedTraces::run() {
    InputFile input;
    std::uint64_t sequence = 0;
    for (const FilePlan& file : plan.files) {
        platform::FileStatus status;
        std::string error;
        if (!openSeg2Input(file.path, input, status, error, DESCRIPTOR_WINDOW_BYTES)) {
            put(failure(error));
            return;
        }
        const Seg2File seg2 = readSeg2File(input);
        if (!seg2.isSeg2 || seg2.tracePointers.size() != file.traces.size()) {
            closeInputFile(input);
            put(failure(file.path + " changed while it was converted"));
            return;
        }
        PreparedItem opened;
        opened.kind = PreparedItem::FILE_OPENED;
        opened.file = input.file;
        opened.length = input.length;
        opened.seg2 = seg2;
        if (!put(std::move(opened))) {
            closeInputFile(input);
            return;
        }
        // From here the handle is the taker's: it closes it once the file's
        // last trace is taken, and this thread reads no more of it by then.
        for (std::size_t t = 0; t < file.traces.size(); ++t) {
            const TraceRecord& record = file.traces[t];
            Seg2Trace trace = readSeg2Trace(input, seg2, t);
            const TraceRecord now = recordOf(trace);
            if (now.readable != record.readable ||
                (now.readable && (now.samples != record.samples || now.code != record.code))) {
                put(failure(file.path + " changed while it was converted"));
                return;
            }
            PreparedItem prepared;
            prepared.kind = PreparedItem::TRACE;
            const TraceSource source{file, seg2, trace, t, ++sequence};
            makeTraceHeaders(plan, source, prepared.headers, nullptr, nullptr);
            // The strings are freed here, on the thread that made them.
            trace.strings = {};
            trace.anomalies = {};
            prepared.trace = std::move(trace);
            if (!put(std::move(prepared))) return;
        }
    }
}

}  // namespace seg2sgy
