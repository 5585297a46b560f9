// Benchmark material and memory probe.
#include "bench_audio.h"

#include <sndfile.h>

#include <QFile>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

namespace velmor::bench {

void write_noise_file(const std::string& path, double seconds, std::uint32_t seed, bool sixteen_bit) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | (sixteen_bit ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24);
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    std::mt19937 gen(seed);
    std::normal_distribution<float> white(0.0f, 1.0f);
    const auto total = static_cast<std::int64_t>(seconds * 48000);
    std::vector<float> piece(48000);
    float lp = 0.0f;
    for (std::int64_t at = 0; at < total; at += std::int64_t(piece.size())) {
        const std::size_t n = std::size_t(std::min<std::int64_t>(std::int64_t(piece.size()), total - at));
        // A level that swings by +-6 dB over half a minute, so loudness range is not zero.
        const float level = 0.1f * std::pow(10.0f, 0.3f * std::sin(float(at) / 48000.0f / 5.0f));
        for (std::size_t i = 0; i < n; ++i) {
            lp = 0.8f * lp + 0.2f * white(gen);
            piece[i] = level * lp * 2.0f;
        }
        if (sf_writef_float(f, piece.data(), sf_count_t(n)) != sf_count_t(n)) {
            sf_close(f);
            throw std::runtime_error("cannot write " + path);
        }
    }
    sf_close(f);
}

std::uint64_t peak_rss_bytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toULongLong() * 1024;
    return 0;
}

}  // namespace velmor::bench
