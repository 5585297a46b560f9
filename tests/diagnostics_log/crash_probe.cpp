// A child process for the crash hook's signal path. Its malloc, calloc, realloc and free are
// glibc's own behind one non-recursive lock, as glibc guards an arena, and the crash modes fail
// inside malloc while that lock is held: a crash hook that allocates then waits for ever, as it
// would after a real crash inside malloc. Modes:
//   segv-in-malloc   an invalid memory write inside malloc
//   abort-in-malloc  abort() inside malloc (what glibc does when it finds its heap corrupted)
//   segv-after-trim  logs one entry that trims an oversized log (the file is replaced), then an
//                    invalid memory write outside malloc
#include <pthread.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diagnostics_log/crash_handler.h"
#include "diagnostics_log/diagnostics_log.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* old, std::size_t size);
void __libc_free(void* block);
}

namespace {

pthread_mutex_t g_heap_lock = PTHREAD_MUTEX_INITIALIZER;
enum class Fault { None, Segv, Abort };
volatile Fault g_fault_in_next_malloc = Fault::None;

// Called through a volatile pointer, so the compiler cannot drop the allocation.
void* (*volatile g_allocate)(std::size_t) = &malloc;

// Left out of the undefined-behaviour sanitizer (scripts/ubsan.sh), which would stop the process
// with its own report before the signal reaches the handler under test.
[[noreturn]] __attribute__((no_sanitize("undefined"))) void invalid_write() {
    volatile int* volatile target = nullptr;
    *target = 42;
    std::abort();
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
    pthread_mutex_lock(&g_heap_lock);
    const Fault fault = g_fault_in_next_malloc;
    g_fault_in_next_malloc = Fault::None;
    if (fault == Fault::Segv) invalid_write();
    if (fault == Fault::Abort) std::abort();
    void* block = __libc_malloc(size);
    pthread_mutex_unlock(&g_heap_lock);
    return block;
}

void* calloc(std::size_t count, std::size_t size) {
    pthread_mutex_lock(&g_heap_lock);
    void* block = __libc_calloc(count, size);
    pthread_mutex_unlock(&g_heap_lock);
    return block;
}

void* realloc(void* old, std::size_t size) {
    pthread_mutex_lock(&g_heap_lock);
    void* block = __libc_realloc(old, size);
    pthread_mutex_unlock(&g_heap_lock);
    return block;
}

void free(void* block) {
    pthread_mutex_lock(&g_heap_lock);
    __libc_free(block);
    pthread_mutex_unlock(&g_heap_lock);
}

}  // extern "C"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MODE\n", argv[0]);
        return 2;
    }
    const char* mode = argv[1];
    velmor::install_crash_handler();

    if (std::strcmp(mode, "segv-in-malloc") == 0 || std::strcmp(mode, "abort-in-malloc") == 0) {
        g_fault_in_next_malloc = std::strcmp(mode, "segv-in-malloc") == 0 ? Fault::Segv : Fault::Abort;
        g_allocate(64);
        return 0;
    }
    if (std::strcmp(mode, "segv-after-trim") == 0) {
        velmor::log("entry that trims", "info");
        invalid_write();
    }
    std::fprintf(stderr, "unknown mode %s\n", mode);
    return 2;
}
