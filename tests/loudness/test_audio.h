// Audio fixtures for the loudness tests: generated signals, written with the shared fixture
// writer into a temporary folder, and small helpers to describe them.
#pragma once

#include <QTemporaryDir>
#include <cstdint>
#include <string>
#include <vector>

#include "audio_fixture.h"

namespace velmor::test {

inline constexpr int kRate = 48000;

// peak * sin(2 pi f t + phase), `seconds` long.
std::vector<float> sine(double freq_hz, double peak, double seconds, int rate = kRate,
                        double phase_rad = 0.0);
// Gaussian white noise of the given RMS, seeded.
std::vector<float> white_noise(double rms, double seconds, std::uint32_t seed, int rate = kRate);
// Pink noise (-3 dB per octave, Voss-McCartney), scaled to the given RMS, seeded.
std::vector<float> pink_noise(double rms, double seconds, std::uint32_t seed, int rate = kRate);
// Peak level in dBFS to amplitude.
double db_to_amplitude(double db);

// A temporary folder; path(name) gives a file inside it.
class AudioDir {
public:
    std::string path(const std::string& name) const {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }

private:
    QTemporaryDir dir_;
};

}  // namespace velmor::test
