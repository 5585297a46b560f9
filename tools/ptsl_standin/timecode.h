// Sample positions as SMPTE timecode, for exports that ask for timecode instead of samples.
// Pull-down rates (23.976, 29.97, 59.94) count whole frames per timecode second but run
// 1000/1001 slower; "Drop" formats skip frame numbers so the count keeps to the clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmor::standin {

struct TimecodeRate {
    int frames_per_second = 24;  // nominal frames per timecode second: 24, 25, 30, 60, ...
    bool pulled_down = false;    // runs at frames_per_second * 1000 / 1001
    bool drop_frame = false;     // 29.97 / 59.94 drop-frame numbering
};

// From the session's "TIMECODE FORMAT" text: "24 Frame", "23.976 Frame", "29.97 Drop Frame"...
// Nothing when the text names no rate.
std::optional<TimecodeRate> parse_timecode_rate(std::string_view format);

// "HH:MM:SS:FF" (";" also accepted before the frames) to a frame count; nothing when malformed.
std::optional<std::int64_t> timecode_to_frames(std::string_view timecode, const TimecodeRate& rate);

// Frame count to "HH:MM:SS:FF" (drop frame: "HH:MM:SS;FF"), wrapping at 24 hours.
std::string frames_to_timecode(std::int64_t frames, const TimecodeRate& rate);

// Whole frames elapsed in `samples` at `sample_rate` Hz (rounded down).
std::int64_t samples_to_frames(std::int64_t samples, int sample_rate, const TimecodeRate& rate);

}  // namespace velmor::standin
