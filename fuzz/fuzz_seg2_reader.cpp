// Arbitrary bytes as one SEG-2 file through the reader that reports, as the
// exporter and the inspector use it: the file block, every trace block, and
// every trace's samples streamed in pieces, as doubles and as floats.
// Besides the sanitizers it checks what the reader promises: nothing it
// reports empty, no more missing samples than asked for, and the same
// values whichever piece size reads them.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "seg2/input_file.h"
#include "seg2/seg2_reader.h"

namespace {

// Samples read per trace at most: a count the file cannot hold is still
// read past its end, but not for ever.
constexpr std::uint32_t MAX_SAMPLES_READ = 1 << 17;
constexpr std::uint32_t PIECE = 4099;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_seg2_reader: %s\n", what);
    std::abort();
}

int inputFd() {
    static const int fd = memfd_create("seg2-reader-input", MFD_CLOEXEC);
    if (fd < 0) fail("memfd_create failed");
    return fd;
}

void replaceContents(int fd, const std::uint8_t* data, std::size_t size) {
    if (ftruncate(fd, 0) != 0) fail("ftruncate failed");
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (written <= 0) fail("pwrite failed");
        done += static_cast<std::size_t>(written);
    }
}

void checkAnomalies(const std::vector<seg2::Seg2Anomaly>& anomalies, int trace) {
    for (const seg2::Seg2Anomaly& anomaly : anomalies) {
        if (anomaly.detail.empty()) fail("an anomaly without its text");
        if (anomaly.trace != trace) fail("an anomaly names the wrong trace");
    }
}

bool sameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

void readTrace(seg2::InputFile& input, const seg2::Seg2File& file, std::size_t index) {
    const seg2::Seg2Trace trace = seg2::readSeg2Trace(input, file, index);
    checkAnomalies(trace.anomalies, static_cast<int>(index));
    if (trace.samplesInFile > trace.sampleCount) fail("more samples in the file than in the trace");
    const std::uint32_t count = std::min(trace.sampleCount, std::min(trace.samplesInFile + 9, MAX_SAMPLES_READ));

    std::vector<double> whole(count);
    const seg2::Seg2SampleResult all = seg2::readSeg2SampleRange(input, file, trace, 0, count, whole.data());
    if (all.missingSamples > count) fail("more samples missing than asked for");
    if (!trace.isTraceBlock && all.missingSamples != count) fail("a dead trace gave samples");

    std::vector<double> piece(PIECE);
    std::vector<float> floats(PIECE);
    std::uint32_t missing = 0;
    for (std::uint32_t first = 0; first < count; first += PIECE) {
        const std::uint32_t n = std::min(PIECE, count - first);
        missing += seg2::readSeg2SampleRange(input, file, trace, first, n, piece.data()).missingSamples;
        seg2::readSeg2SampleRange(input, file, trace, first, n, floats.data());
        for (std::uint32_t i = 0; i < n; ++i) {
            if (!sameValue(piece[i], whole[first + i])) fail("a piece read differs from the whole trace");
            const double asFloat = floats[i];
            if (trace.formatCode != 2 && trace.formatCode != 5 && !sameValue(asFloat, piece[i]))
                fail("a float differs from its exact value");
        }
    }
    if (missing != all.missingSamples) fail("pieces count other missing samples than the whole");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = inputFd();
    replaceContents(fd, data, size);
    seg2::InputFile input;
    if (seg2::openInputFile(input, "/proc/self/fd/" + std::to_string(fd)) != seg2::OpenResult::OPENED) fail("cannot open the input");
    const seg2::Seg2File file = seg2::readSeg2File(input);
    checkAnomalies(file.anomalies, -1);
    if (!file.isSeg2 && file.anomalies.empty()) fail("a file refused without a word");
    if (file.tracePointers.size() > file.traceCount) fail("more pointers than traces");
    for (std::size_t t = 0; t < file.tracePointers.size(); ++t) readTrace(input, file, t);
    seg2::closeInputFile(input);
    return 0;
}
