// Level and length operations on mono buffers, and the seeded noise source.
#include "make_demo_session/audio.h"

#include <algorithm>
#include <cmath>

namespace velmor::demo {

std::uint64_t Rng::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// 24 random bits map exactly onto a float mantissa, so the values are exact and portable.
float Rng::unit() { return static_cast<float>(next() >> 40) / 16777216.0f; }

float Rng::bipolar() { return unit() * 2.0f - 1.0f; }

std::int64_t frames_for(double seconds, int sample_rate) { return std::llround(seconds * sample_rate); }

float peak_of(std::span<const MonoAudio> channels) {
    float peak = 0.0f;
    for (const MonoAudio& channel : channels)
        for (float s : channel.samples) peak = std::max(peak, std::fabs(s));
    return peak;
}

void scale_to_peak(std::span<MonoAudio> channels, float peak) {
    const float current = peak_of(channels);
    if (current <= 0.0f) return;
    const float gain = peak / current;
    for (MonoAudio& channel : channels)
        for (float& s : channel.samples) s *= gain;
}

void pad(MonoAudio& audio, std::int64_t lead, std::int64_t tail) {
    audio.samples.insert(audio.samples.begin(), static_cast<std::size_t>(lead), 0.0f);
    audio.samples.insert(audio.samples.end(), static_cast<std::size_t>(tail), 0.0f);
}

void add_noise(MonoAudio& audio, float level, std::uint64_t seed) {
    Rng rng(seed);
    for (float& s : audio.samples) s += level * rng.bipolar();
}

}  // namespace velmor::demo
