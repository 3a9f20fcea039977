// Preloaded into a run: counts the calls of malloc, calloc and realloc, the
// peak of bytes held and the calls of write (the C library's own stdio
// writes do not pass through the symbol, so these are the output's), and
// writes them at exit to $COUNT_ALLOCATIONS_FILE.
#include <dlfcn.h>
#include <unistd.h>

#include <malloc.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);
}

namespace {

struct Counts {
    unsigned long long calls = 0;
    long long held = 0;
    long long peak = 0;
    unsigned long long writes = 0;
};

// The one tally of the process: a preloaded counter cannot be passed around.
Counts& counts() {
    static Counts tally;
    return tally;
}

void* counted(void* pointer) {
    Counts& tally = counts();
    ++tally.calls;
    if (pointer != nullptr) tally.held += static_cast<long long>(malloc_usable_size(pointer));
    if (tally.held > tally.peak) tally.peak = tally.held;
    return pointer;
}

void released(void* pointer) {
    if (pointer != nullptr) counts().held -= static_cast<long long>(malloc_usable_size(pointer));
}

__attribute__((destructor)) void report() {
    const char* path = std::getenv("COUNT_ALLOCATIONS_FILE");
    if (path == nullptr) return;
    if (std::FILE* file = std::fopen(path, "w")) {
        std::fprintf(file, "%llu %lld %llu\n", counts().calls, counts().peak, counts().writes);
        std::fclose(file);
    }
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) { return counted(__libc_malloc(size)); }

void* calloc(std::size_t count, std::size_t size) { return counted(__libc_calloc(count, size)); }

void* realloc(void* pointer, std::size_t size) {
    released(pointer);
    return counted(__libc_realloc(pointer, size));
}

void free(void* pointer) {
    released(pointer);
    __libc_free(pointer);
}

ssize_t write(int descriptor, const void* bytes, std::size_t count) {
    using Write = ssize_t (*)(int, const void*, std::size_t);
    static const Write real = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
    ++counts().writes;
    return real(descriptor, bytes, count);
}
}
