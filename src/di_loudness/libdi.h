// The binding to the speech-detection library "libdi.dylib" (that file name on every platform),
// loaded at run time from the resource folder, once per process even when threads race to it.
// DI is one detection instance for one mono 48 kHz signal: the library keeps its whole state in
// memory this object owns, so instances on different threads are independent.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "common/error.h"

namespace velmor {

inline constexpr std::size_t FRAME_SIZE = 19200;  // samples: one 400 ms block at 48 kHz
inline constexpr int INVALID = -1;                // no decision delivered with this call
inline constexpr int OTHER = 0;                   // not speech
inline constexpr int SPEECH = 1;                  // speech
inline constexpr double LIBDI_LATENCY_S = 2.048;   // decisions arrive this late

// The library file is not in the resource folder.
class LibdiNotFound : public Error {
public:
    using Error::Error;
};

struct LibDi {
    std::size_t (*di_query_mem_size)(unsigned sample_rate, unsigned frame_size);
    int (*di_init)(void* mem, std::size_t size, unsigned sample_rate, unsigned frame_size);
    int (*di_process)(void* mem, const float* samples, unsigned count);
};

// Full path of "libdi.dylib" in the resource folder (whether or not it exists).
std::string _find_libdi();

// The loaded library; loads it on the first call (under a once-guard) and keeps it for the rest
// of the process. Throws LibdiNotFound("libdi.dylib not found at <path>") when the file is
// missing and Error when it cannot be loaded or lacks a function; a failed load is tried again
// on the next call.
const LibDi& _get_lib();

// How many times the library has been loaded in this process (0 or 1).
std::size_t _libdi_load_count();

// Frames of silence that flush the library's latency at `sample_rate`: ceil(2.048 s x rate / 19200).
std::size_t _latency_frames(int sample_rate);

class DI {
public:
    // Throws what _get_lib throws, and Error("di_init failed") when the library refuses.
    explicit DI(int sample_rate = 48000);

    // One frame: `count` samples, zero-extended to 19200 when fewer (only the first 19200 are
    // used). Returns the library's code: INVALID, OTHER or SPEECH.
    int _process_frame(const float* samples, std::size_t count);

    // One flag per 19200-sample block of `audio` (the last possibly partial), true for speech,
    // after flushing the library's latency; fewer when the library withheld decisions.
    std::vector<bool> classify(const std::vector<float>& audio);

    int sample_rate() const { return sample_rate_; }

private:
    const LibDi* lib_;
    int sample_rate_;
    std::size_t size_;
    std::unique_ptr<std::max_align_t[]> mem_;  // the library's state, zero-filled
    std::vector<float> padded_;                // a short frame extended with zeros
};

}  // namespace velmor
