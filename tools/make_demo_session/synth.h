// Synthesised music and effects for the demo session: sustained chords, door knocks (impacts),
// a wind gust (a noise burst) and a 5.1 rain bed. Every generator is seeded, so the same call
// gives the same samples on every run.
#pragma once

#include <array>
#include <vector>

#include "make_demo_session/audio.h"

namespace velmor::demo {

// Four sustained chords (Am F C G) filling `seconds`, as a left and a right channel with a
// slight detune between them for width. Peak about -9 dBFS.
std::array<MonoAudio, 2> sustained_chords(int sample_rate, double seconds);

// `count` knocks on a wooden door, a third of a second apart, then silence up to `seconds`.
// Peak about -3 dBFS.
MonoAudio door_knocks(int sample_rate, double seconds, int count);

// Filtered noise that swells and dies away over `seconds`. Peak about -8 dBFS.
MonoAudio wind_gust(int sample_rate, double seconds);

// Rain in six channels in the order L C R Ls Rs LFE: hiss and drops on the five full-range
// channels (quieter in the centre) and a low rumble on the LFE. Peak about -6 dBFS.
std::vector<MonoAudio> rain_5_1(int sample_rate, double seconds);

}  // namespace velmor::demo
