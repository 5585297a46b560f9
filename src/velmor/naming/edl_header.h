// The few session values the loudness report needs from the head of an exported session text:
// sample rate, frame rate and start timecode. Reading stops at the first track block.
#pragma once

#include <string>
#include <string_view>

#include "common/session_header.h"

namespace velmor {

// Never fails: an unreadable file gives the defaults, undecodable bytes are replaced, values
// that cannot be read keep their defaults.
SessionHeader _parse_edl_header(const std::string& filepath);

// The same over text already in memory.
SessionHeader _parse_edl_header_text(std::string_view text);

}  // namespace velmor
