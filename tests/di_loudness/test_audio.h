// Sound material for the dialog-gated loudness tests, made in the test: spoken sentences from
// espeak-ng (resampled to 48 kHz by sox without dither, so repeatable), white and pink noise,
// synthesised sustained chords, plucked notes and drums, and tones. Files are written with the
// shared fixture writer (audio_fixture.h).
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "audio_fixture.h"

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

// Plucked notes without voice: `notes_per_second` strikes of random pentatonic notes (110-880
// Hz) with harmonics, each dying away within about half a second, over `seconds`.
// Peak-normalised to `peak`; the same seed gives the same notes.
std::vector<float> plucked_notes(double notes_per_second, double seconds, double peak, std::uint32_t seed);

// A drum-like pattern at `bpm`: a pitched kick on beats 1 and 3, a noise snare on 2 and 4, and a
// short bright noise hi-hat on every eighth note. Peak-normalised to `peak`.
std::vector<float> drum_pattern(double bpm, double seconds, double peak, std::uint32_t seed);

// `x` repeated (or cut) to `frames` samples.
std::vector<float> tiled(const std::vector<float>& x, std::size_t frames);

std::vector<float> sine(std::size_t frames, double frequency_hz, double amplitude);

// Scales `x` so that its root mean square is `rms`.
void set_rms(std::vector<float>& x, double rms);
double rms_of(const float* x, std::size_t n);

}  // namespace velmor::test
