// Signal generators and file helpers for the loudness tests.
#include "test_audio.h"

#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>

namespace velmor::test {

std::vector<float> sine(double freq_hz, double peak, double seconds, int rate, double phase_rad) {
    const auto n = static_cast<std::size_t>(std::llround(seconds * rate));
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = float(peak * std::sin(2.0 * std::numbers::pi * freq_hz * double(i) / rate + phase_rad));
    return out;
}

std::vector<float> white_noise(double rms, double seconds, std::uint32_t seed, int rate) {
    std::mt19937 gen(seed);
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
        running -= rows[k];
        rows[k] = dist(gen);
        running += rows[k];
        raw[i] = running + dist(gen);
    }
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

void write_audio(const std::string& path, const std::vector<std::vector<float>>& channels, int rate,
                 int format) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = int(channels.size());
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    const std::size_t frames = channels.empty() ? 0 : channels[0].size();
    std::vector<float> interleaved(frames * channels.size());
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels.size(); ++c)
            interleaved[i * channels.size() + c] = channels[c][i];
    // Full-scale samples are written as they are (PCM clips at +1.0 to the largest code).
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    sf_writef_float(f, interleaved.data(), sf_count_t(frames));
    sf_close(f);
}

std::vector<std::vector<float>> read_audio(const std::string& path, int* rate) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) throw std::runtime_error("cannot read " + path);
    std::vector<float> interleaved(std::size_t(info.frames) * info.channels);
    sf_readf_float(f, interleaved.data(), info.frames);
    sf_close(f);
    std::vector<std::vector<float>> out(info.channels, std::vector<float>(info.frames));
    for (sf_count_t i = 0; i < info.frames; ++i)
        for (int c = 0; c < info.channels; ++c) out[c][i] = interleaved[i * info.channels + c];
    if (rate) *rate = info.samplerate;
    return out;
}

}  // namespace velmor::test
