// Loading the speech-detection library with dlopen and driving one detection instance.
#include "di_loudness/libdi.h"

#include <dlfcn.h>

#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "platform/resources.h"

namespace velmor {

namespace {

// Held while loading, so only one thread fills the function table. g_loaded stays null until all
// three pointers are set; a reader that sees it non-null needs no lock.
std::mutex g_load_mutex;
std::atomic<const LibDi*> g_loaded{nullptr};
std::atomic<std::size_t> g_load_count{0};

template <typename F>
F symbol(void* handle, const char* name) {
    void* address = dlsym(handle, name);
    if (address == nullptr) throw Error(std::string("libdi.dylib has no function ") + name);
    return reinterpret_cast<F>(address);
}

}  // namespace

std::string _find_libdi() { return _resource_path("libdi.dylib").toStdString(); }

const LibDi& _get_lib() {
    if (const LibDi* lib = g_loaded.load(std::memory_order_acquire)) return *lib;
    std::lock_guard<std::mutex> lock(g_load_mutex);
    // A thread that waited for the lock may find the load already done. The mutex gives the
    // ordering here, so a relaxed read is enough.
    if (const LibDi* lib = g_loaded.load(std::memory_order_relaxed)) return *lib;

    const std::string path = _find_libdi();
    if (!QFileInfo(QString::fromStdString(path)).isFile())
        throw LibdiNotFound("libdi.dylib not found at " + path);
    // RTLD_NOW makes an unresolved function reference fail here instead of at a later call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        throw Error("libdi.dylib could not be loaded: " + std::string(why != nullptr ? why : path));
    }
    // Kept for the rest of the process: instances may live on any thread until it ends.
    static LibDi lib;
    try {
        lib.di_query_mem_size = symbol<decltype(lib.di_query_mem_size)>(handle, "di_query_mem_size");
        lib.di_init = symbol<decltype(lib.di_init)>(handle, "di_init");
        lib.di_process = symbol<decltype(lib.di_process)>(handle, "di_process");
    } catch (...) {
        // g_loaded is still null, so the next call starts over and overwrites whatever pointers
        // were set.
        dlclose(handle);
        throw;
    }
    g_load_count.fetch_add(1, std::memory_order_relaxed);
    g_loaded.store(&lib, std::memory_order_release);
    return lib;
}

std::size_t _libdi_load_count() { return g_load_count.load(); }

// At 48000 Hz: 2.048 x 48000 / 19200 = 5.12, so 6 frames.
std::size_t _latency_frames(int sample_rate) {
    return static_cast<std::size_t>(
        std::ceil(LIBDI_LATENCY_S * sample_rate / static_cast<double>(FRAME_SIZE)));
}

DI::DI(int sample_rate) : lib_(&_get_lib()), sample_rate_(sample_rate) {
    const auto rate = static_cast<unsigned>(sample_rate);
    const auto frame = static_cast<unsigned>(FRAME_SIZE);
    size_ = lib_->di_query_mem_size(rate, frame);
    // Rounded up to whole max_align_t cells, which also aligns the state: with 16-byte cells, 100
    // bytes take 7. A size of 0 still gets one cell.
    const std::size_t cells =
        std::max<std::size_t>(1, (size_ + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
    mem_.reset(new std::max_align_t[cells]());
    if (lib_->di_init(mem_.get(), size_, rate, frame) < 0) throw Error("di_init failed");
}

int DI::_process_frame(const float* samples, std::size_t count) {
    const float* frame = samples;
    if (count < FRAME_SIZE) {
        // Refilled each time, so no samples of an earlier short frame remain in the tail.
        padded_.assign(FRAME_SIZE, 0.0f);
        std::copy(samples, samples + count, padded_.begin());
        frame = padded_.data();
    }
    return lib_->di_process(mem_.get(), frame, static_cast<unsigned>(FRAME_SIZE));
}

std::vector<bool> DI::classify(const std::vector<float>& audio) {
    // Rounded up: 20000 samples make 2 blocks, the second with 800 samples.
    const std::size_t n = (audio.size() + FRAME_SIZE - 1) / FRAME_SIZE;
    std::vector<bool> flags;
    auto take = [&flags](int code) {
        // INVALID adds no flag, so decisions line up with blocks by order of arrival, not by call.
        if (code != INVALID) flags.push_back(code == SPEECH);
    };
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t begin = i * FRAME_SIZE;
        take(_process_frame(audio.data() + begin, std::min(FRAME_SIZE, audio.size() - begin)));
    }
    const std::vector<float> silence(FRAME_SIZE, 0.0f);
    const std::size_t flush = _latency_frames(sample_rate_);
    // Up to one frame more than the latency (7 at 48000 Hz), ending early once every block has its
    // flag.
    for (std::size_t i = 0; i <= flush; ++i) {
        take(_process_frame(silence.data(), FRAME_SIZE));
        if (flags.size() >= n) break;
    }
    // The first silent frame is fed even when all n flags are in, and can add one too many.
    if (flags.size() > n) flags.resize(n);
    return flags;
}

}  // namespace velmor
