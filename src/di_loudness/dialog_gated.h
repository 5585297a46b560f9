// Dialog-gated integrated loudness: the loudness of only the 400 ms blocks in which someone
// speaks, K-weighted with BS.1770 channel weights, with the speech decision of the speech-
// detection library ("libdi.dylib" in the resource folder, loaded at run time) in place of
// BS.1770's loudness gates.
//
// DialogGatedMeter is the streaming form the measurement worker feeds block by block, so memory
// stays bounded whatever the clip length; measure_dialog_gated_lufs reads files (or takes
// channels already in memory) and runs the same meter.
#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "di_loudness/channel_roles.h"
#include "di_loudness/libdi.h"

namespace velmor {

struct DialogGatedResult {
    double lufs;              // NaN when it cannot be measured
    std::string description;  // "DI on L, R | 42/100 blocks speech (42%)" or why there is no value
};

// One channel as handed over: its Pro Tools role ("L", "C", "Ls", ...), its samples (full scale
// 1.0) and its sample rate in Hz.
struct DialogChannel {
    std::string role;
    std::vector<float> samples;
    int sample_rate = 48000;
};

// What a clip's record shows when the measurement raised instead of giving a value: "libdi.dylib
// not found" when the library is missing, else the failure's own message.
inline constexpr const char* LIBDI_NOT_FOUND_INFO = "libdi.dylib not found";
std::string dialog_info_for_failure(const std::exception& failure);

// Streaming dialog-gated loudness of one clip. Holds no channel whole: per 400 ms block it keeps
// the running K-weighted sums and one 19200-sample detection frame per detector, plus the few
// block powers whose speech decisions the library has not delivered yet (2.048 s worth).
class DialogGatedMeter {
public:
    // `roles`: one per channel, in the order add_frames hands the channels over; `sample_rate` is
    // the clip's rate in Hz. When no value can come (no channels, a rate other than 48000, no
    // dialogue channel with a weight) the meter only remembers why and finish() says so. Else it
    // opens one detector for the (L + R) / 2 average when the detection channels are exactly L
    // and R, or one per detection channel. Throws LibdiNotFound ("libdi.dylib not found at
    // <path>") or velmor::Error ("di_init failed") when the library cannot be used.
    DialogGatedMeter(std::vector<std::string> roles, int sample_rate);
    ~DialogGatedMeter();
    DialogGatedMeter(const DialogGatedMeter&) = delete;
    DialogGatedMeter& operator=(const DialogGatedMeter&) = delete;

    // Planar samples (full scale 1.0): channels[c][0..frames). Any frame count per call, 0
    // included. Channels whose role has weight 0 are never read and may be null.
    void add_frames(const float* const* channels, std::size_t frames);

    // Ends the stream (flushes the detectors' latency) and gives the value in LUFS (NaN when
    // there is none) and its description. Later calls give the same result; add_frames after it
    // throws velmor::Error.
    DialogGatedResult finish();

    // False when the result is already known without any samples (see the constructor): callers
    // may then skip reading the audio.
    bool needs_samples() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The whole measurement for one clip from its files (one interleaved file or several channel
// files, read in pieces with libsndfile), or from `preloaded` channels when given. Channels are
// cut to the shortest detection or loudness channel. Throws what the meter throws, and
// velmor::Error when a file cannot be read.
DialogGatedResult measure_dialog_gated_lufs(
    const std::vector<std::string>& files,
    const std::optional<std::vector<DialogChannel>>& preloaded = std::nullopt);

}  // namespace velmor
