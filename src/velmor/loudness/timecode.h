// Session timecode of a clip's start from its timeline position in samples.
#pragma once

#include <cstdint>
#include <string>

namespace velmor {

// "HH:MM:SS:FF" of `samples` after the session start `session_start_tc` ("HH:MM:SS:FF", ";"
// allowed; an unreadable one counts as 00:00:00:00). Frames count at fps rounded to an integer
// (ties to even; below 1 gives 24), so drop-frame is counted as non-drop; the clip's offset in
// frames uses the exact fps. Hours do not wrap at 24. `sample_rate` must be above 0.
std::string _samples_to_tc(std::int64_t samples, int sample_rate, double fps,
                           const std::string& session_start_tc = "00:00:00:00");

}  // namespace velmor
