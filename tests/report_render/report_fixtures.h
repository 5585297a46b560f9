// Loudness records for the report tests and benchmarks: a measured clip with an envelope, a
// short-term series and channel peaks, and an error record.
#pragma once

#include <string>

#include "velmor/loudness/loudness_result.h"

namespace velmor::test {

// A measured record of `seconds` length: sine-like envelope of 2000 points, a short-term point
// every 0.1 s around -23 LUFS (none when with_st is false), true peak -1.5 dBTP at 40 % of the
// clip, two channels.
LoudnessResult measured_clip(const std::string& name, double seconds, bool with_st = true);

LoudnessResult failed_clip(const std::string& name, const std::string& message);

}  // namespace velmor::test
