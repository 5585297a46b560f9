// Session timecode of a clip's start from its timeline position in samples.
#pragma once

#include <cstdint>
#include <string>

namespace velmor {

// Frame rates a timecode is counted at; any other fps (NaN included) counts as absent: 24.
inline constexpr double kMinTimecodeFps = 1.0;
inline constexpr double kMaxTimecodeFps = 1000.0;

// "HH:MM:SS:FF" of `samples` after the session start `session_start_tc` ("HH:MM:SS:FF", ";"
// allowed; an unreadable one, or one too far out to count in 64 bits, counts as 00:00:00:00).
// Frames count at fps rounded to an integer (ties to even), so drop-frame is counted as
// non-drop; the clip's offset in frames uses the exact fps. An fps outside 1 to 1000 counts as
// 24. Hours do not wrap at 24. A `sample_rate` of 0 or less gives the clip no offset; offsets
// and starts are bounded to 10^15 frames, so every input gives a defined result.
std::string _samples_to_tc(std::int64_t samples, int sample_rate, double fps,
                           const std::string& session_start_tc = "00:00:00:00");

}  // namespace velmor
