// The three exported functions of the stand-in speech-detection library ("libdi.dylib"): the
// host asks how much state memory one instance needs, prepares an instance in memory it owns,
// then hands over one 19200-sample frame of 48 kHz mono audio per call. Decisions arrive 2.048 s
// late (from the seventh frame on), one per frame and in frame order; -1 means "no decision with
// this call". All state sits in the host's memory, so instances are independent and thread-safe.
#include <cstddef>
#include <cstdint>

#include "speech_detector.h"

#define DI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

di_standin::DetectorState* state_in(void* mem) {
    if (mem == nullptr || reinterpret_cast<std::uintptr_t>(mem) % alignof(di_standin::DetectorState) != 0)
        return nullptr;
    auto* state = static_cast<di_standin::DetectorState*>(mem);
    return state->magic == di_standin::kStateMagic ? state : nullptr;
}

bool supported(unsigned sample_rate, unsigned frame_size) {
    return sample_rate == di_standin::kSampleRate && frame_size == di_standin::kFrameSize;
}

}  // namespace

// Bytes of state memory for one instance; 0 for a rate or frame size it cannot serve.
DI_EXPORT std::size_t di_query_mem_size(unsigned sample_rate, unsigned frame_size) {
    return supported(sample_rate, frame_size) ? di_standin::state_bytes() : 0;
}

// 0 on success; -1 for an unsupported rate or frame size, -2 for missing, misaligned or too
// little memory.
DI_EXPORT int di_init(void* mem, std::size_t size, unsigned sample_rate, unsigned frame_size) {
    if (!supported(sample_rate, frame_size)) return -1;
    if (mem == nullptr || size < di_standin::state_bytes() ||
        reinterpret_cast<std::uintptr_t>(mem) % alignof(di_standin::DetectorState) != 0)
        return -2;
    di_standin::detector_init(*static_cast<di_standin::DetectorState*>(mem));
    return 0;
}

// One frame of exactly 19200 samples. -1 while no decision is due, and also (consuming nothing)
// for memory that di_init did not prepare, null samples or another count; else 1 for speech and
// 0 for not speech, for the oldest frame not yet decided.
DI_EXPORT int di_process(void* mem, const float* samples, unsigned count) {
    di_standin::DetectorState* state = state_in(mem);
    if (state == nullptr || samples == nullptr || count != di_standin::kFrameSize) return -1;
    return di_standin::detector_process(*state, samples);
}
