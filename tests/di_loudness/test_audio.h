// Sound material for the dialog-gated loudness tests, made in the test: spoken sentences from
// espeak-ng (resampled to 48 kHz by sox without dither, so repeatable), white and pink noise,
// synthesised sustained chords, tones, and WAV files written with libsndfile.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmor::test {

inline constexpr int kRate = 48000;

// One sentence spoken by espeak-ng with `voice` (e.g. "en", "en-us+f3"), 48 kHz mono, full
// scale 1.0. Throws std::runtime_error when a tool is missing or fails.
std::vector<float> speak(const QString& text, const QString& voice, const QString& scratch_dir);

std::vector<float> white_noise(std::size_t frames, double rms, std::uint32_t seed);
std::vector<float> pink_noise(std::size_t frames, double rms, std::uint32_t seed);

enum class ChordVoice { Organ, Strings, Piano };

// A progression of four held chords (C, Am, F, G), each `seconds_per_chord` long, the notes of a
// chord sounding together with harmonics; Strings adds a 5.5 Hz vibrato, Piano decays slowly
// after each strike. Peak-normalised to `peak`.
std::vector<float> sustained_chords(ChordVoice voice, double seconds_per_chord, double peak);

std::vector<float> sine(std::size_t frames, double frequency_hz, double amplitude);

// Scales `x` so that its root mean square is `rms`.
void set_rms(std::vector<float>& x, double rms);
double rms_of(const float* x, std::size_t n);

// Writes planar channels (equal lengths) as a 32-bit float WAV file. Throws on failure.
void write_wav(const std::string& path, const std::vector<std::vector<float>>& channels, int sample_rate);

}  // namespace velmor::test
