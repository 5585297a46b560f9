// The session header record: the few values at the head of an exported session text that the
// loudness report needs (sample rate, frame rate, start timecode). The naming parser reads it,
// the loudness worker computes the clips' start timecodes from it.
#pragma once

#include <cstdint>
#include <string>

namespace velmor {

struct SessionHeader {
    std::int64_t sample_rate = 48000;      // Hz
    double fps = 24.0;                     // frames per second; 23.976 is stored as 24000/1001
    std::string start_tc = "00:00:00:00";  // as written in the file

    bool operator==(const SessionHeader&) const = default;
};

}  // namespace velmor
