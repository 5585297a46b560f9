// Plain mono audio buffers and the few level and length operations the demo's clips need,
// plus a seeded noise source so every run writes the same samples.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace velmor::demo {

// One channel of audio: samples as floats with full scale at 1.0, at `sample_rate` Hz.
struct MonoAudio {
    int sample_rate = 48000;
    std::vector<float> samples;

    std::int64_t frames() const { return static_cast<std::int64_t>(samples.size()); }
};

// splitmix64: the same sequence on every platform and every run (std::*_distribution is not).
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // Uniform in [-1, 1).
    float bipolar();
    // Uniform in [0, 1).
    float unit();

private:
    std::uint64_t state_;
};

// Number of frames in `seconds` at `sample_rate`, rounded to the nearest frame.
std::int64_t frames_for(double seconds, int sample_rate);

// Largest |sample| over all the buffers.
float peak_of(std::span<const MonoAudio> channels);

// Scales all buffers by one common factor so that their joint peak is `peak` (linear, 0..1).
// Silent buffers are left as they are.
void scale_to_peak(std::span<MonoAudio> channels, float peak);

// Puts `lead` frames of silence before and `tail` frames after the samples.
void pad(MonoAudio& audio, std::int64_t lead, std::int64_t tail);

// Adds uniform noise of amplitude `level` (linear) to every sample: the room tone under a line.
void add_noise(MonoAudio& audio, float level, std::uint64_t seed);

}  // namespace velmor::demo
