#pragma once
// The write pass's second thread. It opens each file, reads every trace's
// descriptor block and makes its headers, a few traces ahead of the thread
// that streams the samples: the string work then costs no time of its own.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "seg2/seg2_reader.h"
#include "seg2sgy/input_source.h"
#include "seg2sgy/plan.h"
#include "seg2sgy/trace_fields.h"

namespace seg2sgy {

struct PreparedItem {
    enum Kind { FILE_OPENED, TRACE, FAILED };
    Kind kind = FAILED;
    // FILE_OPENED: the open input, which the taker then owns, and the
    // file's block. This thread reads the file's descriptors through it
    // until it has put the file's last trace: the taker keeps it at least
    // that long (or stops this thread first).
    InputHandle file;
    std::int64_t length = 0;
    seg2::Seg2File seg2;
    // TRACE: the trace's block without its strings, and its headers.
    seg2::Seg2Trace trace;
    TraceHeaders headers;
    std::string error;  // FAILED: the line to show
};

struct PreparedTraces {
    // Starts the thread over plan's files, in their order.
    explicit PreparedTraces(const RunPlan& plan);
    ~PreparedTraces();
    PreparedTraces(const PreparedTraces&) = delete;
    PreparedTraces& operator=(const PreparedTraces&) = delete;

    // The next item: each file's FILE_OPENED, then its traces; FAILED ends
    // them. Waits until it is ready.
    PreparedItem take();
    // Ends the thread; the inputs not taken close with their items, and the
    // taken ones are then no longer read by it. An exception on the thread
    // comes to the taker as a FAILED item.
    void stop();

private:
    void run();
    bool prepareFile(const FilePlan& file, seg2::InputFile& input, std::uint64_t& sequence);
    bool put(PreparedItem item);
    bool roomForFile();

    const RunPlan& plan;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<PreparedItem> ring;
    std::size_t head = 0, count = 0;
    bool quit = false;
    std::size_t filesAhead = 0;  // FILE_OPENED items in the ring
    bool takerWaiting = false, putterWaiting = false, openerWaiting = false;
    std::thread thread;
};

}  // namespace seg2sgy
