// The demo's synthesised sounds. Levels and time constants are chosen by ear for a plausible
// short scene; what matters to the program is that each clip has real, varied audio.
#include "make_demo_session/synth.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <span>

namespace velmor::demo {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

double midi_to_hz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

MonoAudio silence(int sample_rate, double seconds) {
    MonoAudio audio;
    audio.sample_rate = sample_rate;
    audio.samples.assign(static_cast<std::size_t>(frames_for(seconds, sample_rate)), 0.0f);
    return audio;
}

// One-pole low-pass: y += a * (x - y), `a` in (0, 1]; smaller is darker.
class OnePole {
public:
    float operator()(float x, float a) { return y_ += a * (x - y_); }

private:
    float y_ = 0.0f;
};

}  // namespace

std::array<MonoAudio, 2> sustained_chords(int sample_rate, double seconds) {
    // A minor, F major, C major, G major, each four notes, voiced around middle C.
    static constexpr int kChords[4][4] = {
        {57, 60, 64, 69}, {53, 57, 60, 65}, {48, 55, 60, 64}, {55, 59, 62, 67}};
    constexpr double kAttack = 0.35;    // seconds
    constexpr double kRelease = 0.6;    // seconds, overlapping the next chord
    constexpr double kDetune = 0.0015;  // relative, left flat and right sharp
    constexpr int kHarmonics = 5;

    std::array<MonoAudio, 2> out = {silence(sample_rate, seconds), silence(sample_rate, seconds)};
    const std::int64_t total = out[0].frames();
    const double segment = seconds / 4.0;
    std::vector<double> envelope;
    for (int c = 0; c < 4; ++c) {
        // The last chord releases inside the clip so the file ends in silence.
        const double hold_end = c == 3 ? seconds - kRelease : (c + 1) * segment;
        const std::int64_t first = frames_for(c * segment, sample_rate);
        const std::int64_t last = std::min(total, frames_for(hold_end + kRelease, sample_rate));
        envelope.assign(static_cast<std::size_t>(last - first), 0.0);
        for (std::size_t i = 0; i < envelope.size(); ++i) {
            const double local = static_cast<double>(i) / sample_rate;
            const double t = local + c * segment;
            envelope[i] = 0.06 * std::min(1.0, local / kAttack);
            if (t > hold_end) envelope[i] *= std::max(0.0, 1.0 - (t - hold_end) / kRelease);
        }
        for (int side = 0; side < 2; ++side) {
            float* dest = out[static_cast<std::size_t>(side)].samples.data() + first;
            const double detune = side == 0 ? 1.0 - kDetune : 1.0 + kDetune;
            for (int note : kChords[c]) {
                for (int k = 1; k <= kHarmonics; ++k) {
                    // A rotating phasor per partial: one complex multiply per sample instead of
                    // a sine of an ever larger argument.
                    const double amplitude = 1.0 / std::pow(k, 1.5);
                    const std::complex<double> step =
                        std::polar(1.0, kTwoPi * midi_to_hz(note) * detune * k / sample_rate);
                    std::complex<double> phasor = std::polar(1.0, 0.7 * k * side);
                    for (std::size_t i = 0; i < envelope.size(); ++i) {
                        dest[i] += static_cast<float>(envelope[i] * amplitude * phasor.imag());
                        phasor *= step;
                    }
                }
            }
        }
    }
    scale_to_peak(out, 0.35f);
    return out;
}

MonoAudio door_knocks(int sample_rate, double seconds, int count) {
    constexpr double kFirst = 0.15;    // seconds before the first knock
    constexpr double kSpacing = 0.32;  // seconds between knocks
    constexpr double kRing = 0.25;     // seconds each knock is rendered for
    MonoAudio out = silence(sample_rate, seconds);
    Rng rng(0x6B6E6F636BULL);
    for (int k = 0; k < count; ++k) {
        const std::int64_t start = frames_for(kFirst + k * kSpacing, sample_rate);
        const std::int64_t end = std::min(out.frames(), start + frames_for(kRing, sample_rate));
        OnePole lowpass;
        // Each knock a little different, as a hand is.
        const double strength = 0.85 + 0.15 * rng.unit();
        for (std::int64_t n = start; n < end; ++n) {
            const double t = static_cast<double>(n - start) / sample_rate;
            const double body = 0.55 * std::sin(kTwoPi * 95.0 * t) * std::exp(-t / 0.05) +
                                0.35 * std::sin(kTwoPi * 380.0 * t + 0.3) * std::exp(-t / 0.025);
            const double click = 0.6 * lowpass(rng.bipolar(), 0.35f) * std::exp(-t / 0.006);
            out.samples[static_cast<std::size_t>(n)] += static_cast<float>(strength * (body + click));
        }
    }
    scale_to_peak(std::span(&out, 1), 0.7f);
    return out;
}

MonoAudio wind_gust(int sample_rate, double seconds) {
    MonoAudio out = silence(sample_rate, seconds);
    Rng rng(0x77696E64ULL);
    OnePole first;
    OnePole second;
    const double total = static_cast<double>(out.frames());
    for (std::int64_t n = 0; n < out.frames(); ++n) {
        // One slow swell over the whole clip; the filter opens as the gust grows.
        const double gust = 0.5 - 0.5 * std::cos(kTwoPi * n / total);
        const float a = static_cast<float>(0.01 + 0.05 * gust);
        const float noise = second(first(rng.bipolar(), a), a);
        out.samples[static_cast<std::size_t>(n)] = static_cast<float>((0.2 + 0.8 * gust) * noise);
    }
    scale_to_peak(std::span(&out, 1), 0.4f);
    return out;
}

std::vector<MonoAudio> rain_5_1(int sample_rate, double seconds) {
    // Relative level and drops per second of L C R Ls Rs; the LFE is rendered apart.
    struct Bed {
        float level;
        double drops_per_second;
    };
    static constexpr Bed kBeds[5] = {{1.0f, 18.0}, {0.5f, 6.0}, {1.0f, 18.0}, {0.8f, 12.0}, {0.8f, 12.0}};
    constexpr double kDropLength = 0.02;  // seconds

    std::vector<MonoAudio> out(6, silence(sample_rate, seconds));
    const std::int64_t drop_frames = frames_for(kDropLength, sample_rate);
    for (std::size_t ch = 0; ch < 5; ++ch) {
        Rng rng(0x7261696EULL + ch);
        OnePole body;
        std::vector<float>& s = out[ch].samples;
        const double drop_chance = kBeds[ch].drops_per_second / sample_rate;
        for (std::int64_t n = 0; n < out[ch].frames(); ++n) {
            // High-passed hiss: the noise minus its own low-passed part.
            const float x = rng.bipolar();
            s[static_cast<std::size_t>(n)] += 0.12f * kBeds[ch].level * (x - body(x, 0.05f));
            if (rng.unit() < drop_chance) {
                const double freq = 1500.0 + 2500.0 * rng.unit();
                const double amp = kBeds[ch].level * (0.1 + 0.2 * rng.unit());
                const std::int64_t end = std::min(out[ch].frames(), n + drop_frames);
                for (std::int64_t m = n; m < end; ++m) {
                    const double t = static_cast<double>(m - n) / sample_rate;
                    s[static_cast<std::size_t>(m)] +=
                        static_cast<float>(amp * std::sin(kTwoPi * freq * t) * std::exp(-t / 0.004));
                }
            }
        }
    }
    std::vector<float>& lfe = out[5].samples;
    for (std::size_t n = 0; n < lfe.size(); ++n) {
        const double t = static_cast<double>(n) / sample_rate;
        lfe[n] =
            static_cast<float>(0.12 * std::sin(kTwoPi * 40.0 * t) * (0.6 + 0.4 * std::sin(kTwoPi * 0.3 * t)));
    }
    scale_to_peak(out, 0.5f);
    return out;
}

}  // namespace velmor::demo
