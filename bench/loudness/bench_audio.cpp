// Benchmark material and memory probe.
#include "bench_audio.h"

#include <sndfile.h>

#include <QFile>
#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <vector>

namespace velmor::bench {

namespace {

// Writes `seconds` at 48 kHz, one second at a time: `fill(piece, n, at)` makes the n samples that
// start at sample `at`.
void write_mono_file(const std::string& path, double seconds, int pcm_format,
                     const std::function<void(float*, std::size_t, std::int64_t)>& fill) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | pcm_format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    const auto total = static_cast<std::int64_t>(seconds * 48000);
    std::vector<float> piece(48000);
    for (std::int64_t at = 0; at < total; at += std::int64_t(piece.size())) {
        const std::size_t n = std::size_t(std::min<std::int64_t>(std::int64_t(piece.size()), total - at));
        fill(piece.data(), n, at);
        if (sf_writef_float(f, piece.data(), sf_count_t(n)) != sf_count_t(n)) {
            sf_close(f);
            throw std::runtime_error("cannot write " + path);
        }
    }
    sf_close(f);
}

}  // namespace

void write_noise_file(const std::string& path, double seconds, std::uint32_t seed, bool sixteen_bit) {
    std::mt19937 gen(seed);
    std::normal_distribution<float> white(0.0f, 1.0f);
    float lp = 0.0f;
    write_mono_file(path, seconds, sixteen_bit ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24,
                    [&](float* piece, std::size_t n, std::int64_t at) {
                        // A level that swings by +-6 dB over half a minute, so loudness range is not
                        // zero.
                        const float level =
                            0.1f * std::pow(10.0f, 0.3f * std::sin(float(at) / 48000.0f / 5.0f));
                        for (std::size_t i = 0; i < n; ++i) {
                            lp = 0.8f * lp + 0.2f * white(gen);
                            piece[i] = level * lp * 2.0f;
                        }
                    });
}

void write_pink_noise_file(const std::string& path, double seconds, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<float> white(0.0f, 1.0f);
    // Paul Kellet's three-pole approximation of a -3 dB/octave slope (within 0.5 dB from 9 Hz up);
    // for unit white noise its output has an RMS of about 2.98.
    constexpr float kToMinus20Db = 0.1f / 2.98f;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    write_mono_file(path, seconds, SF_FORMAT_PCM_24, [&](float* piece, std::size_t n, std::int64_t) {
        for (std::size_t i = 0; i < n; ++i) {
            const float w = white(gen);
            b0 = 0.99765f * b0 + w * 0.0990460f;
            b1 = 0.96300f * b1 + w * 0.2965164f;
            b2 = 0.57000f * b2 + w * 1.0526913f;
            piece[i] = kToMinus20Db * (b0 + b1 + b2 + w * 0.1848f);
        }
    });
}

std::uint64_t peak_rss_bytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toULongLong() * 1024;
    return 0;
}

}  // namespace velmor::bench
