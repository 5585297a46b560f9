// The few session values the loudness report needs from the head of an exported session text:
// sample rate, frame rate and start timecode. Reading stops at the first track block.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmor {

struct SessionHeader {
    std::int64_t sample_rate = 48000;      // Hz
    double fps = 24.0;                     // frames per second; 23.976 is stored as 24000/1001
    std::string start_tc = "00:00:00:00";  // as written in the file

    bool operator==(const SessionHeader&) const = default;
};

// Never fails: an unreadable file gives the defaults, undecodable bytes are replaced, values
// that cannot be read keep their defaults.
SessionHeader _parse_edl_header(const std::string& filepath);

// The same over text already in memory.
SessionHeader _parse_edl_header_text(std::string_view text);

}  // namespace velmor
