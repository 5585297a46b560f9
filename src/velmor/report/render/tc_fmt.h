// Timecode labels of the clip graph's time axis: a position on the axis (seconds from the clip
// start) shown as the file's own recording time of day, "HH:MM:SS:FF".
#pragma once

#include <string>

#include "velmor/loudness/loudness_result.h"

namespace velmor {

// What the labels of one clip's graph count from and in.
struct TimecodeBase {
    double origin_s = 0.0;  // bwf_time_ref / sample_rate, or 0 without a time reference
    double fps = 24.0;      // frames per second of the labels
};

// The base of `result`'s labels: a missing sample rate counts as 48 kHz, a missing frame rate as 24.
TimecodeBase timecode_base(const LoudnessResult& result);

// "HH:MM:SS:FF" for position `x` seconds (a negative position counts as 0). Frames are rounded
// halves to even, and a fractional rate counts whole frames of its nearest integer rate
// (29.97 counts 30 frames a second). Hours are not wrapped at 24.
std::string _tc_fmt(double x, const TimecodeBase& base);

}  // namespace velmor
