// Signal generators for the loudness tests.
#include "test_audio.h"

#include <cmath>
#include <numbers>
#include <random>

namespace velmor::test {

std::vector<float> sine(double freq_hz, double peak, double seconds, int rate, double phase_rad) {
    // Rounded rather than cut off, so a product that lands just below a whole number does not lose
    // a sample.
    const auto n = static_cast<std::size_t>(std::llround(seconds * rate));
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = float(peak * std::sin(2.0 * std::numbers::pi * freq_hz * double(i) / rate + phase_rad));
    return out;
}

std::vector<float> white_noise(double rms, double seconds, std::uint32_t seed, int rate) {
    std::mt19937 gen(seed);
    // With a mean of zero the standard deviation is the RMS. The drawn samples are not rescaled,
    // so their own RMS is only close to it, unlike that of pink_noise.
    std::normal_distribution<double> dist(0.0, rms);
    std::vector<float> out(static_cast<std::size_t>(std::llround(seconds * rate)));
    for (float& x : out) x = float(dist(gen));
    return out;
}

std::vector<float> pink_noise(double rms, double seconds, std::uint32_t seed, int rate) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    constexpr int kRows = 16;
    double rows[kRows] = {};
    double running = 0.0;
    std::vector<double> raw(static_cast<std::size_t>(std::llround(seconds * rate)));
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Row k changes every 2^k samples: the sum falls 3 dB per octave.
        const int k = i == 0 ? 0 : std::min(kRows - 1, int(__builtin_ctzll(i)));
        // The row is the number of trailing zero bits of i: i = 12 (binary 1100) redraws row 2.
        // Index 0 is set apart because the builtin is undefined for 0. Swapping the old value for
        // the new one keeps `running` the sum of the rows without adding up all 16.
        running -= rows[k];
        rows[k] = dist(gen);
        running += rows[k];
        // This extra draw is new for each sample and stays out of `running`.
        raw[i] = running + dist(gen);
    }
    // The mean is taken out before the power is summed, so that the scale sets the RMS of the
    // signal alone, without an offset.
    double mean = 0.0, ms = 0.0;
    for (double x : raw) mean += x;
    mean /= double(raw.size());
    for (double& x : raw) {
        x -= mean;
        ms += x * x;
    }
    const double scale = rms / std::sqrt(ms / double(raw.size()));
    std::vector<float> out(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) out[i] = float(raw[i] * scale);
    return out;
}

double db_to_amplitude(double db) { return std::pow(10.0, db / 20.0); }

}  // namespace velmor::test
